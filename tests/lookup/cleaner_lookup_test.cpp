#include "lookup/cleaner_lookup.hpp"

#include "support/lexicon_network.hpp"
#include "support/lookup_cases.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct Cleaned {
    std::string text;
    std::vector<int> positions;
};

Cleaned clean(std::string const& word)
{
    char buffer[nox::afst::CleanerLookup::max_word_bytes];
    std::memcpy(buffer, word.data(), word.size());
    int length = static_cast<int>(word.size());
    std::vector<int> positions = nox::afst::clean_word_tree_consecutive_char(buffer, length);
    EXPECT_EQ(buffer[length], '\0') << word;
    return {std::string(buffer, static_cast<std::size_t>(length)), positions};
}

TEST(CleanerShortening, RunsOfEqualAsciiBytes)
{
    struct Case {
        std::string word;
        std::string cleaned;
        std::vector<int> positions;
    };
    std::vector<Case> const cases = {
        {"", "", {}},
        {"a", "a", {}},
        {"aa", "aa", {}},
        {"aaa", "aa", {0}},
        {"sooooo", "soo", {1}},
        {"heeeelloooo", "heelloo", {1, 5}},
        {"!!!???", "!!??", {0, 2}},
        {"baaabbbcccd", "baabbccd", {1, 3, 5}},
        {"aabb", "aabb", {}},
        // A stretched multi-byte letter is not a run of equal bytes.
        {"\u00E9\u00E9\u00E9", "\u00E9\u00E9\u00E9", {}},
        // Equal bytes inside one four-byte character stay: U+10410 is F0 90 90 90,
        // U+1D75D is F0 9D 9D 9D.
        {"x\U00010410y", "x\U00010410y", {}},
        {"\U0001D75D\U0001D75D", "\U0001D75D\U0001D75D", {}},
        {"ooo\U00010410ooo", "oo\U00010410oo", {0, 6}},
    };
    for (Case const& c : cases) {
        Cleaned const got = clean(c.word);
        EXPECT_EQ(got.text, c.cleaned) << c.word;
        EXPECT_EQ(got.positions, c.positions) << c.word;
    }
}

std::set<std::string> variants(std::string const& word)
{
    char buffer[nox::afst::CleanerLookup::max_word_bytes];
    std::memcpy(buffer, word.data(), word.size());
    int length = static_cast<int>(word.size());
    std::vector<int> const positions = nox::afst::clean_word_tree_consecutive_char(buffer, length);
    std::set<std::string> out;
    nox::afst::generate_permutations(out, buffer, length, positions, 0, 0);
    return out;
}

TEST(CleanerShortening, VariantsCutEverySubsetOfRuns)
{
    EXPECT_EQ(variants("cool"), (std::set<std::string>{"cool"}));
    EXPECT_EQ(variants("sooooo"), (std::set<std::string>{"so", "soo"}));
    EXPECT_EQ(variants("heeeelloooo"), (std::set<std::string>{"heelloo", "helloo", "heello", "hello"}));
    std::set<std::string> const three = variants("aaabbbccc");
    EXPECT_EQ(three.size(), 8u);
    EXPECT_EQ(three.count("abc"), 1u);
    EXPECT_EQ(three.count("aabbcc"), 1u);
    EXPECT_EQ(three.count("abbc"), 1u);
}

TEST(CleanerShortening, AddPropertyMarksEveryReading)
{
    std::vector<std::string> readings = {"so+Adv", "so+Conj"};
    nox::afst::addProperty(readings);
    EXPECT_EQ(readings, (std::vector<std::string>{"so+Adv+cleanup", "so+Conj+cleanup"}));
}

using Strings = std::vector<std::string>;

std::shared_ptr<nox::afst::AFst> stretched_lexicon()
{
    return velmor_test::loaded_lexicon({
        {"so", "so+Adv"},
        {"soo", "soo+Intj"},
        {"cool", "cool+Adj"},
        {"hello", "hello+Intj"},
        {"yes", "yes+Intj"},
        {"abc", "abc+Nn"},
        {"aabbcc", "aabbcc+Nn"},
        {"x\U0001D75Dy", "math+Nn"},
    });
}

TEST(CleanerLookup, LooksUpEveryShortenedVariant)
{
    nox::afst::CleanerLookup lookup(stretched_lexicon(), nox::afst::get_lowercase_converter());
    EXPECT_EQ(lookup.type(), 6);
    std::vector<velmor_test::LookupCase> const cases = {
        // Variants in ascending byte order: "so" before "soo".
        {"sooooo", {"so+Adv+cleanup", "soo+Intj+cleanup"}},
        {"SOOOO", {"so+Adv+cleanup", "soo+Intj+cleanup"}}, // the converter applies to each variant
        {"cooooool", {"cool+Adj+cleanup"}},
        {"heeeelloooo", {"hello+Intj+cleanup"}},
        {"yesss", {"yes+Intj+cleanup"}},
        {"aaabbbccc", {"aabbcc+Nn+cleanup", "abc+Nn+cleanup"}},
        // Four runs: not looked at.
        {"aaabbbcccddd", {}},
        // No run of three: nothing, even for a known word.
        {"cool", {}},
        {"soo", {}},
        // Cleaned text shorter than 3 bytes.
        {"ooo", {}},
        // Equal bytes inside one character are no run, and the character
        // stays intact (U+1D75D is F0 9D 9D 9D; shortened it would be
        // invalid UTF-8).
        {"x\U0001D75Dy", {}},
        {"\U00010410", {}}, // F0 90 90 90
        {"x\U0001D75Dyyy", {"math+Nn+cleanup"}},
        {"\u00E9\u00E9\u00E9", {}},
    };
    velmor_test::expect_readings(lookup, cases);
}

TEST(CleanerLookup, LongWordsAreNotLookedAt)
{
    // 79 bytes are cleaned and looked up; 80 are not looked at.
    velmor_test::NetworkMaker short_maker;
    short_maker.add_entry("aab", "aab+Nn");
    short_maker.add_entry("ab", "ab+Nn");
    nox::afst::CleanerLookup cleaner(std::make_shared<nox::afst::AFst>(short_maker.network()), nullptr);
    EXPECT_EQ(cleaner.up(std::string(78, 'a') + "b"), (Strings{"aab+Nn+cleanup", "ab+Nn+cleanup"}));
    EXPECT_EQ(cleaner.up(std::string(79, 'a') + "b"), Strings{});
}

TEST(CleanerLookup, PrintsOneLinePerReading)
{
    nox::afst::CleanerLookup lookup(stretched_lexicon(), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(lookup.print_results("yesss"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  -g- yes+Intj+cleanup\n");
}

} // namespace
