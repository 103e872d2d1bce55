/*
 * Covers three layers of regular-expression support. convert_range rewrites bracket sets into
 * plain alternations, and the functions in nox::qel compile the result with the standard library.
 * Regex wraps a compiled Boost expression for matching, searching, replacing and iterating.
 * nox::qel_regex hands out such expressions from a cache shared by the whole process, so the cache
 * tests use patterns with their own prefixes, compare sizes before and after, or work on a local
 * factory.
 */
#include "foundation/regex.hpp"
#include "foundation/regex_cache.hpp"
#include "foundation/regex_patterns.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nox::Regex;
using nox::SMatch;

namespace {

std::string runtime_error_text(std::string const& pattern)
{
    try {
        // The result is dropped, since only the error text matters to the callers.
        nox::qel::convert_range(pattern);
    } catch (std::runtime_error const& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace

TEST(ConvertRange, RewritesBracketExpressions)
{
    struct Case {
        char const* pattern;
        char const* converted;
    };
    // Text outside brackets passes through unchanged, and a set left open is closed at the end of
    // the pattern: "[ab" gives "(?:a|b)". A caret gets no special treatment, so "[^a]" does not
    // become a negated set.
    Case const cases[] = {
        {"[abc]", "(?:a|b|c)"},
        {"[a-d]", "(?:a|b|c|d)"},
        {"x[.(]y", R"(x(?:\.|\()y)"},
        {"[(-+]", R"((?:\(|-|+))"},
        {"[^a]", "(?:^|a)"},
        {"[*]", "(?:*)"},
        {R"(a\])", R"(a\])"},
        {R"(a\)", R"(a\)"},
        {R"([\]x])", R"((?:\]|x))"},
        {R"([a\)", R"((?:a|\))"},
        {"[a-", "(?:a|-)"},
        {"[ab", "(?:a|b)"},
        {"[]", "(?:)"},
        {"[)]", R"((?:\)))"},
        {"[[]", R"((?:\[))"},
        {"pre[0-2x]post", "pre(?:0|1|2|x)post"},
        {"[x-x]", "(?:x)"},
        // A range member is always literal, also where the byte is a
        // regular-expression operator.
        {"[)-+]", R"((?:\)|-|+))"},
        {"[ -+]", R"((?: |!|"|#|\$|%|&|'|\(|\)|\*|\+))"},
        {"[--/]", R"((?:-|\.|/))"},
        {"[Z-_]", R"((?:Z|\[|\\|\]|\^|_))"},
        {"[{-}]", R"((?:\{|\||\}))"},
        {"[#-$]", R"((?:#|\$))"},
        // Each byte of a multi-byte character is its own member.
        {"[\xC3\xA9]", "(?:\xC3|\xA9)"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::qel::convert_range(c.pattern), c.converted) << c.pattern;
    }
}

TEST(ConvertRange, RangeUpToClosingBracketRunsToTheEnd)
{
    // The dash takes ']' as the end of its range, so the set runs from '+' (0x2B) to ']' (0x5D)
    // and is closed by the end of the pattern.
    std::string const converted = nox::qel::convert_range("[+-]");
    EXPECT_EQ(converted.substr(0, 8), R"((?:\+|,|)");
    EXPECT_NE(converted.find(R"(|\[|\\|\]))"), std::string::npos) << converted;
    EXPECT_EQ(converted.back(), ')');
    Regex const regex(converted);
    for (char const* text : {"+", "5", "[", "]", "\\", "."}) {
        EXPECT_TRUE(regex.regex_match(text)) << text;
    }
    // '*' (0x2A) and '^' (0x5E) are the direct neighbours of the range, so an error of one at
    // either end shows. The empty text fails because no alternative is empty.
    for (char const* text : {"*", "a", "^", ""}) {
        EXPECT_FALSE(regex.regex_match(text)) << text;
    }
}

TEST(ConvertRange, Errors)
{
    EXPECT_EQ(runtime_error_text("[z-a]"), "begin range is bigger then the end range.");
    EXPECT_EQ(runtime_error_text("a]"), "invalid expression ] need to be escaped.");
    // The first ']' closes the set, which leaves the second one outside any bracket.
    EXPECT_EQ(runtime_error_text("[a]]"), "invalid expression ] need to be escaped.");
    // ']' can end a range, so "a-]" is the reversed range from 'a' to ']'.
    EXPECT_EQ(runtime_error_text("[a-]"), "begin range is bigger then the end range.");
    // Bytes must compare as unsigned: as a signed char, 0xFF would be -1 and the range would look
    // valid.
    EXPECT_EQ(runtime_error_text("[\xFF-\x01]"), "begin range is bigger then the end range.");
    // High bytes enumerate bounded.
    EXPECT_EQ(nox::qel::convert_range("[\xFE-\xFF]"), "(?:\xFE|\xFF)");
}

TEST(ConvertRange, StandardLibraryVariants)
{
    EXPECT_TRUE(std::regex_match("b", nox::qel::qel_regex("[a-c]")));
    EXPECT_FALSE(std::regex_match("B", nox::qel::qel_regex("[a-c]")));
    EXPECT_TRUE(std::regex_match("B", nox::qel::qel_regex_case_insenitive("[a-c]")));
    // The rewrite gives "(?:*)", where the star has nothing to repeat, so the standard library
    // rejects it.
    EXPECT_THROW(nox::qel::qel_regex("[*]"), std::regex_error);
    EXPECT_THROW(nox::qel::qel_regex("[z-a]"), std::runtime_error);
}

TEST(Regex, MatchFillsSubMatches)
{
    Regex const regex("(a)(x)?bc");
    // The text is a named variable because the match keeps iterators into it; it must live as long
    // as they are used.
    std::string const text = "abc";
    SMatch match;
    ASSERT_TRUE(regex.regex_match(text, match));
    ASSERT_EQ(match.size(), 3u);
    EXPECT_EQ(match[0].str, "abc");
    EXPECT_TRUE(match[0].matched);
    EXPECT_EQ(match[0].first, text.begin());
    EXPECT_EQ(match[0].second, text.end());
    EXPECT_EQ(match[1].str, "a");
    EXPECT_TRUE(match[1].matched);
    // A group that took no part still has its slot, with empty text. Only the matched flag tells
    // it from a group that matched nothing.
    EXPECT_EQ(match[2].str, "");
    EXPECT_FALSE(match[2].matched);

    SMatch none;
    std::string const other = "xabc";
    EXPECT_FALSE(regex.regex_match(other, none));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(regex.regex_match(std::string("axbc")));
    EXPECT_FALSE(regex.regex_match(std::string("abcd")));
    std::string const longer = "abcd";
    // The match must cover the given range, here "abc", not the whole string.
    EXPECT_TRUE(regex.regex_match(longer.begin(), longer.begin() + 3));
}

TEST(Regex, SearchSetsTheSearchedRange)
{
    Regex const regex("[0-9]+");
    std::string const text = "ab 123 c 45";
    SMatch match;
    ASSERT_TRUE(regex.regex_search(text, match));
    EXPECT_EQ(match[0].str, "123");
    // first and last on the match itself bound the searched text, while match[0] holds what was
    // found.
    EXPECT_EQ(match.first, text.begin());
    EXPECT_EQ(match.last, text.end());
    SMatch later;
    // Offset 6 is just behind "123", so the search goes on to the next number.
    ASSERT_TRUE(regex.regex_search(text.begin() + 6, text.end(), later));
    EXPECT_EQ(later[0].str, "45");
    EXPECT_EQ(later.first, text.begin() + 6);
    SMatch none;
    std::string const letters = "abc";
    EXPECT_FALSE(regex.regex_search(letters, none));
    EXPECT_TRUE(none.empty());
}

TEST(Regex, CaseFlagAndPerlSyntax)
{
    EXPECT_FALSE(Regex("abc").regex_match("ABC"));
    EXPECT_TRUE(Regex("abc", true).regex_match("ABC"));
    // The digits take "12", the lookahead sees the x without consuming it, and \w then takes it.
    EXPECT_TRUE(Regex(R"(\d+(?=x)\w)").regex_match("12x"));
    EXPECT_TRUE(Regex(R"((?i)abc)").regex_match("AbC"));
}

TEST(Regex, InvalidPatternThrowsRuntimeError)
{
    for (char const* pattern : {"(", "[a", "(?:*)", "a{2,1}", "\\"}) {
        // The braces matter: as a statement, Regex(pattern) would declare a variable named pattern
        // instead of compiling one.
        EXPECT_THROW(Regex{pattern}, std::runtime_error) << pattern;
    }
}

TEST(Regex, ReplaceAndIterate)
{
    EXPECT_EQ(nox::RegexReplace("a1b22", Regex("[0-9]+"), "#"), "a#b#");
    // $2 gives "cd", $& the whole match "ab-cd", and $$ a single dollar sign.
    EXPECT_EQ(nox::RegexReplace("ab-cd", Regex("(\\w+)-(\\w+)"), "$2<$&>$$"), "cd<ab-cd>$");
    EXPECT_EQ(nox::RegexReplace("none", Regex("x"), "y"), "none");

    std::string const text = "x ${one} y $(two) ${3}";
    // The Regex is a temporary, so the iterator has to keep the expression alive for the later
    // calls of next.
    nox::RegexIterator walk(Regex(nox::variable_pattern), text.begin(), text.end());
    std::vector<std::string> names;
    while (walk.next()) {
        // The two spellings of a reference fill different groups, so the name is in whichever one
        // matched. "${3}" is not found at all.
        names.push_back(walk.match()[1].matched ? walk.match()[1].str : walk.match()[2].str);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(walk.next());
}

TEST(Regex, IteratorStepsPastEmptyMatches)
{
    std::string const text = "ab";
    nox::RegexIterator walk(Regex("x*"), text.begin(), text.end());
    int steps = 0;
    // The limit of 10 ends the loop if an empty match ever failed to move the position on.
    while (walk.next() && steps < 10) {
        ++steps;
    }
    EXPECT_EQ(steps, 3) << "empty matches before a, before b and at the end";
}

TEST(SharedPatterns, CompileAndMatch)
{
    for (char const* pattern : nox::shared_patterns) {
        EXPECT_NO_THROW(nox::qel_regex(pattern)) << pattern;
    }
    EXPECT_TRUE(nox::qel_regex(nox::fstring_pattern).regex_match("{capture.name}"));
    EXPECT_TRUE(nox::qel_regex(nox::indexed_reference_pattern).regex_match("person[2].name"));
    EXPECT_FALSE(nox::qel_regex(nox::indexed_reference_pattern).regex_match("person[0]"));
    SMatch call;
    std::string const uri = "::python::module::function";
    // Group 1 is the first part of the path and group 3 the last.
    ASSERT_TRUE(nox::qel_regex(nox::plugin_call_pattern).regex_match(uri, call));
    EXPECT_EQ(call[1].str, "python");
    EXPECT_EQ(call[3].str, "function");
    EXPECT_TRUE(nox::qel_regex(nox::script_word_pattern).regex_match("os."));
}

TEST(RegexCache, SharesCompiledExpressions)
{
    std::string const pattern = "cache-share-[a-z]+";
    Regex const first = nox::qel_regex(pattern);
    Regex const second = nox::qel_regex(pattern);
    EXPECT_EQ(&first.native(), &second.native());

    Regex const insensitive = nox::qel_regex_case_insenitive(pattern);
    // The case flag is part of the cache key; otherwise the second request would get the
    // case-sensitive expression.
    EXPECT_NE(&insensitive.native(), &first.native());
    EXPECT_TRUE(insensitive.regex_match("CACHE-SHARE-ABC"));
    EXPECT_FALSE(first.regex_match("CACHE-SHARE-ABC"));
    EXPECT_EQ(&nox::qel_regex_case_insenitive(pattern).native(), &insensitive.native());
    ASSERT_TRUE(nox::gfactory);
}

TEST(RegexCache, InvalidPatternIsNotCached)
{
    std::size_t const before = nox::gfactory->size();
    EXPECT_THROW(nox::qel_regex("cache-invalid-("), std::runtime_error);
    // Asked twice, so that a failed compile cannot leave behind an entry that the second request
    // would find.
    EXPECT_THROW(nox::qel_regex("cache-invalid-("), std::runtime_error);
    EXPECT_EQ(nox::gfactory->size(), before);
    // The lock is free again.
    EXPECT_TRUE(nox::qel_regex("cache-after-failure").regex_match("cache-after-failure"));
}

TEST(RegexCache, OwnFactoryCachesWithoutTheProcessCache)
{
    nox::RegexFactory factory;
    Regex const first = factory.make_regex("own-a+", false);
    EXPECT_EQ(&factory.make_regex("own-a+", false).native(), &first.native());
    EXPECT_NE(&factory.make_regex("own-a+", true).native(), &first.native());
    // Two entries, one for each case flag; the repeated request added none.
    EXPECT_EQ(factory.size(), 2u);
    EXPECT_THROW(factory.make_regex("own-(", false), std::runtime_error);
    EXPECT_EQ(factory.size(), 2u);
    EXPECT_EQ(factory.find("own-b", false), nullptr);
}

TEST(RegexCache, ConcurrentRequestsAgreeOnOneEntry)
{
    constexpr int thread_count = 8;
    constexpr int pattern_count = 50;
    // Sized before the threads start, and each thread appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<boost::regex const*>> seen(thread_count);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Holds the threads until all have been created, so that their first requests for a
            // pattern collide.
            while (!go.load()) {}
            for (int p = 0; p < pattern_count; ++p) {
                Regex const regex = nox::qel_regex("concurrent-" + std::to_string(p) + "-[0-9]+");
                EXPECT_TRUE(regex.regex_match("concurrent-" + std::to_string(p) + "-42"));
                seen[t].push_back(&regex.native());
                // Keep the expression alive while other threads compare.
                nox::qel_regex("concurrent-" + std::to_string(p) + "-[0-9]+");
            }
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    for (int p = 0; p < pattern_count; ++p) {
        // Equal addresses mean that the threads shared one compiled object rather than equal
        // copies.
        boost::regex const* cached = &nox::qel_regex("concurrent-" + std::to_string(p) + "-[0-9]+").native();
        for (int t = 0; t < thread_count; ++t) {
            EXPECT_EQ(seen[t][p], cached) << "thread " << t << " pattern " << p;
        }
    }
}

TEST(Regex, EmptyExpressionMatchesNothing)
{
    // A default-made Regex holds no pattern, unlike Regex(""), which holds an empty one. Matching
    // and searching answer false, and replacing returns the text unchanged.
    nox::Regex const empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(nox::Regex("").empty());
    nox::SMatch match;
    std::string const text = "abc";
    EXPECT_FALSE(empty.regex_match(text));
    EXPECT_FALSE(empty.regex_match(text, match));
    EXPECT_FALSE(empty.regex_match(text.cbegin(), text.cend()));
    EXPECT_FALSE(empty.regex_search(text, match));
    EXPECT_TRUE(match.empty());
    EXPECT_EQ(nox::RegexReplace(text, empty, "x"), "abc");
}
