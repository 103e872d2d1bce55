#include "lookup/cleaner_lookup.hpp"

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
    char buffer[80];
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
    char buffer[80];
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

} // namespace
