/*
 * Checks that counting pattern matches over many keys can skip keys by a plain substring test
 * without changing the counts. required_factor extracts literal text that a match must contain,
 * and count_factor_matches runs the regex test through a callback. The expected counts come from
 * testing every key.
 */
#include "compiler/builder/wildcard_matches.hpp"

#include "foundation/regex_cache.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace nox::compiler;

namespace {

TEST(RequiredFactor, LongestLiteralRunEveryMatchHolds)
{
    struct Case {
        char const* pattern;
        char const* factor;
    };
    // What may be absent ends a run: in "abc?defg" the c is optional, leaving "ab" and "defg". Of
    // two equally long runs the first wins, so "ab(cdefgh)*xy" gives "ab". An empty factor means
    // that none was found.
    Case const cases[] = {
        {"(.)*xyz(.)*", "xyz"}, {"abcd(.)*", "abcd"},  {"ab(cdefgh)*xy", "ab"}, {"abc?defg", "defg"}, {"abcd+", "abc"},
        {"ab{2}cd", "cd"},      {"a[bcdefg]hi", "hi"}, {"[]x]yz", "yz"},        {"ab\\wcde", "cde"},  {"x.yz", "yz"},
        {"^abc$", "abc"},       {"(.)*", ""},          {"ab|cdef", ""},         {"(a|b)cd", ""},
    };
    for (auto const& test : cases) {
        EXPECT_EQ(required_factor(test.pattern), test.factor) << test.pattern;
    }
}

TEST(CountFactorMatches, CountsWhatTestingEveryKeyCounts)
{
    std::vector<std::string> const patterns = {"(.)*ab(.)*", "(.)*b(.)*", "a(.)*", "(.)*aba", "(.)*bb(.)*c"};
    // The fixed seed makes the same words on each run.
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        std::string word;
        for (auto length = 1 + random() % 8; length > 0; --length) {
            word += static_cast<char>('a' + random() % 3);
        }
        texts.push_back(word);
    }
    texts.push_back(texts.front()); // a key twice counts twice
    // Pointers are taken after the last push_back, since growth would move the strings.
    std::vector<std::string const*> keys;
    for (auto const& text : texts) {
        keys.push_back(&text);
    }
    std::vector<std::string> factors;
    for (auto const& pattern : patterns) {
        factors.push_back(required_factor(pattern));
        ASSERT_FALSE(factors.back().empty()) << pattern;
    }
    std::vector<nox::Regex> expressions;
    for (auto const& pattern : patterns) {
        expressions.push_back(nox::qel_regex(pattern));
    }
    std::size_t tests = 0;
    auto const counts = count_factor_matches(factors, keys, [&](std::size_t i, std::string const& key) {
        ++tests;
        return expressions[i].regex_match(key);
    });
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::int64_t expected = 0;
        for (auto const& text : texts) {
            expected += expressions[i].regex_match(text) ? 1 : 0;
        }
        EXPECT_EQ(counts[i], expected) << patterns[i];
    }
    // Only keys holding a factor were tested, each once per pattern.
    EXPECT_LT(tests, patterns.size() * texts.size());
    // Ranges of keys counted on threads of their own add up to the same.
    for (std::size_t const parts : {2, 3, 7}) {
        // The lambda leaves the counter out, because increments from several threads would race.
        EXPECT_EQ(count_factor_matches(
                      factors, keys,
                      [&](std::size_t i, std::string const& key) { return expressions[i].regex_match(key); }, parts),
                  counts)
            << parts;
    }
}

} // namespace
