/*
 * Runs the rule entry and lexicon entry grammars over short texts and compares whether they
 * matched, what they read, what they left and which errors they recorded. Both read a prefix: they
 * stop at the first character they can't use and leave it in the rest, so a match does not mean
 * that the whole text was consumed. A plain mismatch is silent, whereas bad closure bounds or too
 * deep nesting record an error and end the parse.
 */
#include "compiler/frontend/entry_grammars.hpp"

#include "support/grammar_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nox::compiler::LexiconEntryGrammar;
using nox::compiler::RuleEntryGrammar;
using velmor_test::parse_with;

namespace {

// When `matched` is false, `rest` is the whole text, because a failed grammar consumes nothing,
// and `entry` is not compared.
struct Case {
    std::string text;
    bool matched;
    std::string entry;
    std::string rest;
};

} // namespace

TEST(RuleEntryGrammar, ReadsPiecesUpToTheFirstCharacterThatStartsNone)
{
    // A unicode escape is decoded to UTF-8, while an escaped quote or "$" keeps its backslash. An
    // unclosed group is given back whole: "a(b" still matches "a" and leaves "(b", but "(ab" has
    // nothing before the group and fails.
    Case const cases[] = {
        {"abc", true, "abc", ""},
        {"", false, "", ""},
        {"\\u00e9x", true, "\xc3\xa9x", ""},
        {"\\\"", true, "\\\"", ""},
        {"\\$", true, "\\$", ""},
        {"ab$", true, "ab", "$"},
        {"ab\"", true, "ab", "\""},
        {"ab'", true, "ab", "'"},
        {"ab+", true, "ab", "+"},
        {"[:alpha:]", true, "[:alpha:]", ""},
        {"[]", false, "", "[]"},
        {"(ab)+", true, "(ab)+", ""},
        {"(a|b){2,3}", true, "(a|b){2,3}", ""},
        {"a.b|c,d:e", true, "a.b|c,d:e", ""},
        {"((a)*b)?", true, "((a)*b)?", ""},
        {"(ab", false, "", "(ab"},
        {"a(b", true, "a", "(b"},
        {"// x", true, "// x", ""},
        {"\xc3\xa9t\xc3\xa9", true, "\xc3\xa9t\xc3\xa9", ""},
        {"{2}", false, "", "{2}"},
    };
    for (Case const& c : cases) {
        auto const outcome = parse_with<RuleEntryGrammar, std::string>(c.text);
        EXPECT_EQ(outcome.matched, c.matched) << c.text;
        if (c.matched) {
            EXPECT_EQ(outcome.attribute, c.entry) << c.text;
        }
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
        EXPECT_TRUE(outcome.errors.empty()) << c.text << ": " << ::testing::PrintToString(outcome.errors);
    }
}

TEST(RuleEntryGrammar, BracketClassBecomesARangeLabel)
{
    auto const outcome = parse_with<RuleEntryGrammar, std::string>("x[a-z]");
    EXPECT_TRUE(outcome.matched);
    EXPECT_EQ(outcome.rest, "");
    // The class check turns the range label into the form the networks read.
    EXPECT_EQ(outcome.attribute.substr(0, 1), "x");
    // The exact label is left open: the text must differ from the input yet still contain "a-z".
    EXPECT_NE(outcome.attribute, "x[a-z]");
    EXPECT_NE(outcome.attribute.find("a-z"), std::string::npos) << outcome.attribute;
}

TEST(RuleEntryGrammar, ClosureBoundsOutOfOrderEndTheParse)
{
    // The lower bound 3 exceeds the upper bound 1. Unlike an unclosed group, this is no silent
    // mismatch that another alternative could pick up.
    auto const outcome = parse_with<RuleEntryGrammar, std::string>("(ab){3,1}");
    EXPECT_TRUE(outcome.parse_ended);
    EXPECT_FALSE(outcome.errors.empty());
}

TEST(RuleEntryGrammar, GroupsNestUpToTheLimit)
{
    auto nested = [](int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    auto const deepest = parse_with<RuleEntryGrammar, std::string>(nested(100));
    EXPECT_TRUE(deepest.matched);
    EXPECT_EQ(deepest.attribute, nested(100));
    EXPECT_TRUE(deepest.errors.empty());

    std::string const message = "test.qel(2,103): Nesting deeper than 100 levels is not supported";
    for (int depth : {101, 100000}) {
        auto const deeper = parse_with<RuleEntryGrammar, std::string>("\n  " + nested(depth));
        EXPECT_TRUE(deeper.parse_ended) << depth;
        EXPECT_EQ(deeper.errors, std::vector<std::string>{message}) << depth;
    }
}

TEST(LexiconEntryGrammar, EndsAtCommaAndColonButTakesQuotes)
{
    Case const cases[] = {
        {"New York, Paris", true, "New York", ", Paris"},
        {"l'homme:man", true, "l'homme", ":man"},
        {"say \"hi\"", true, "say \"hi\"", ""},
        {",", false, "", ","},
        {"  a", true, "a", ""}, // the caller's skipper passes the blanks before
    };
    for (Case const& c : cases) {
        // The extra argument false turns the entry check off, so these cases show the bare
        // grammar. Quotes are part of the entry here, though they end a rule entry.
        auto const outcome = parse_with<LexiconEntryGrammar, std::string>(c.text, false);
        EXPECT_EQ(outcome.matched, c.matched) << c.text;
        if (c.matched) {
            EXPECT_EQ(outcome.attribute, c.entry) << c.text;
        }
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
    }
}

TEST(LexiconEntryGrammar, ChecksTheEntryWhenAsked)
{
    // A tab inside a checked entry is reported; the entry stands.
    auto const checked = parse_with<LexiconEntryGrammar, std::string>("a\tb", true);
    EXPECT_TRUE(checked.matched);
    EXPECT_EQ(checked.rest, "");
    EXPECT_FALSE(checked.errors.empty());
    // The same text without the check gives no error, so the report comes from the check and not
    // from reading the tab.
    auto const unchecked = parse_with<LexiconEntryGrammar, std::string>("a\tb", false);
    EXPECT_TRUE(unchecked.matched);
    EXPECT_TRUE(unchecked.errors.empty()) << ::testing::PrintToString(unchecked.errors);
}
