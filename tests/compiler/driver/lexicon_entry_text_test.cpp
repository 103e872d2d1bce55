/*
 * Checks the text helpers for lexicon entries and the generator of unique names. The entry tests
 * run tables of texts through the wildcard test and through the detection and stripping of
 * triple-quoted raw entries. The name tests share one UUID check, first on a single name with
 * prefix and suffix, then on names drawn by several threads at once.
 */
#include "compiler/driver/lexicon_entry_text.hpp"
#include "compiler/driver/uniq_name.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler;

namespace {

TEST(LexiconEntryText, WildcardsInBothForms)
{
    struct Case {
        std::string text;
        bool expected;
    };
    // An opening bracket counts even when unclosed, but a lone closing bracket, '^' and '$' do
    // not. Bytes from 0x80 up, negative where char is signed, are plain text.
    std::vector<Case> const cases{
        {"", false},         {"word", false},     {"a.b", true},      {"(ab", true},
        {"a|b", true},       {"ab*", true},       {"a\\b", true},     {"a+", true},
        {"a?", true},        {"[ab", true},       {"{2", true},       {"ab)", false},
        {"ab]", false},      {"ab}", false},      {"^ab$", false},    {"caf\xc3\xa9", false},
        {"\x80\xff", false}, {"new york", false}, {"a-b_c'd", false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(has_wildcards(c.text.c_str()), c.expected) << c.text;
        EXPECT_EQ(has_wildcards(std::string_view(c.text)), c.expected) << c.text;
    }
    // The pointer form stops at the zero byte, the view form reads every byte.
    std::string const hidden("ab\0*", 4);
    EXPECT_FALSE(has_wildcards(hidden.c_str()));
    EXPECT_TRUE(has_wildcards(std::string_view(hidden)));
    // The view ends after 'a', so the '*' behind it must not be read.
    EXPECT_FALSE(has_wildcards(std::string_view("a*b", 1)));
    EXPECT_FALSE(has_wildcards(static_cast<char const*>(nullptr)));
}

TEST(LexiconEntryText, RawEntriesAreTestedAndStripped)
{
    struct Case {
        std::string entry;
        bool raw;
        std::string stripped;
    };
    // Three quotes are enough, as the opening and closing marks may overlap. Stripping drops the
    // first three and then three at the end only if that many remain: four quotes leave one, five
    // leave two, six leave none.
    std::vector<Case> const cases{
        {"", false, ""},
        {R"("")", false, R"("")"},
        {"abc", false, "abc"},
        {R"(""")", true, ""},
        {R"("""")", true, R"(")"},
        {R"(""""")", true, R"("")"},
        {R"("""""")", true, ""},
        {R"("""abc""")", true, "abc"},
        {R"("""a "b" c""")", true, R"(a "b" c)"},
        {R"("""a\tb""")", true, R"(a\tb)"},
        {R"("abc")", false, R"("abc")"},
        {R"("""abc)", false, R"("""abc)"},
        {R"(abc""")", false, R"(abc""")"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(is_raw_lexicon_entry(c.entry), c.raw) << c.entry;
        std::string entry = c.entry;
        // Works in place and leaves an entry that is not raw unchanged, so it can be called
        // without testing first.
        strip_raw_lexicon_entry(entry);
        EXPECT_EQ(entry, c.stripped) << c.entry;
    }
}

// Accepts only lower-case hexadecimal digits, with hyphens at 8, 13, 18 and 23. The length check
// comes first because positions 14 and 19 are read directly.
bool is_uuid_text(std::string const& text)
{
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    char const variant = text[19];
    // The version digit must be 4, for a random UUID, and the variant digit 8 to b, whose top two
    // bits are 10.
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

TEST(UniqName, PrefixUuidSuffix)
{
    std::string const name = generate_uniq_name("mdc-", ".dom");
    ASSERT_EQ(name.size(), 4 + 36 + 4);
    EXPECT_EQ(name.substr(0, 4), "mdc-");
    EXPECT_EQ(name.substr(40), ".dom");
    EXPECT_TRUE(is_uuid_text(name.substr(4, 36))) << name;
    EXPECT_NE(generate_uniq_name("", ""), generate_uniq_name("", ""));
}

TEST(UniqName, ManyThreadsDrawDistinctWellFormedNames)
{
    constexpr int threads = 8;
    constexpr int per_thread = 1250;
    std::mutex mutex;
    std::set<std::string> names;
    std::vector<std::string> malformed;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // Names are collected without the lock, so that the calls can overlap; the mutex
            // guards only the merge.
            std::vector<std::string> mine;
            for (int i = 0; i < per_thread; ++i) {
                mine.push_back(generate_uniq_name("", ""));
            }
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& name : mine) {
                // Tested before the move below, which may leave `name` empty.
                if (!is_uuid_text(name)) {
                    malformed.push_back(name);
                }
                names.insert(std::move(name));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // The set drops duplicates, so one repeated name would make it smaller than 8 * 1250 = 10000.
    EXPECT_EQ(names.size(), std::size_t{threads * per_thread});
    // `front()` is evaluated only when the expectation fails, so it is not called on an empty
    // vector.
    EXPECT_TRUE(malformed.empty()) << malformed.front();
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
