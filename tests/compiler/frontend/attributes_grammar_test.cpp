/*
 * Checks the small grammars that read attribute values: f-strings, lists of key=value pairs, and
 * names with an optional "@( ... )" list. Each test parses a table of texts and compares the
 * value, the unread rest and the errors. A required part that is missing is not reported by these
 * grammars: it shows up in outcome.unhandled under the name of the expected part, for the
 * enclosing grammar to handle. A refused key or plugin call is different, since it records an
 * error but the parse goes on and keeps the value.
 */
#include "compiler/frontend/assignment_grammar.hpp"
#include "compiler/frontend/attributes_grammar.hpp"
#include "compiler/frontend/fstring_grammar.hpp"

#include "support/grammar_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nox::AttributePairs;
using nox::compiler::AssignmentGrammar;
using nox::compiler::AttributesGrammar;
using nox::compiler::FStringGrammar;
using nox::compiler::ast::node::AssignCaptureGroup;
using velmor_test::messages_of;
using velmor_test::parse_with;

TEST(FStringGrammar, KeepsTheStringAsWritten)
{
    struct Case {
        char const* text;
        bool matched;
        char const* rest;
    };
    // An f-string needs at least one character, must be closed, and allows no space between the
    // "f" and its quote. A plain quote may stand inside the triple-quoted form but needs a
    // backslash in the short one.
    Case const cases[] = {
        {"f\"{capture.uri} of {rule.id}\"", true, ""},
        {"f\"\"\"say \"{capture.uri}\" now\"\"\"", true, ""},
        {"f\"\"\"{rule.id}\nlines\"\"\" x", true, "x"},
        {"f\"{capture.uri}\\\"b\"", true, ""},
        {"f \"x\"", false, "f \"x\""},
        {"f\"\"", false, "f\"\""},
        {"\"x\"", false, "\"x\""},
        {"f\"open", false, "f\"open"},
    };
    for (auto const& c : cases) {
        auto const outcome = parse_with<FStringGrammar, std::string>(c.text);
        EXPECT_EQ(outcome.matched, c.matched) << c.text;
        if (c.matched) {
            std::string const text = c.text;
            // Derives the expected value from the input: cut off the rest, then everything after
            // the last quote. In the third case the rest "x" goes first, and the second cut drops
            // the space before it, which the parser skipped and did not store.
            EXPECT_EQ(outcome.attribute,
                      text.substr(0, text.size() - std::string(c.rest).size()).substr(0, text.find_last_of('"') + 1))
                << c.text;
        }
        // A text that does not match must be left unread from its first character.
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
    }
}

TEST(AttributesGrammar, ValuesKeepTheirQuotesAndSlashes)
{
    struct Case {
        char const* text;
        AttributePairs pairs;
        char const* rest;
    };
    // Short strings, patterns and f-strings keep their delimiters and escapes, so a later reader
    // can still tell them apart; a triple-quoted value is stored without its quotes. A comma with
    // no pair after it is not consumed, which leaves ", )" to the caller.
    Case const cases[] = {
        {"kind=\"x\"", {{"kind", "\"x\""}}, ""},
        {"a = \"x\" , b=/y+/ ,c=\"\"\"t\nu\"\"\"", {{"a", "\"x\""}, {"b", "/y+/"}, {"c", "t\nu"}}, ""},
        {"q=\"a\\\"b\\n\"", {{"q", "\"a\\\"b\\n\""}}, ""},
        {"u=\"\\u00e9\"", {{"u", "\"\\u00e9\""}}, ""},
        {"f=f\"{capture.uri}\"", {{"f", "f\"{capture.uri}\""}}, ""},
        {"_k:x9 = /* c */ \"v\" )", {{"_k:x9", "\"v\""}}, ")"},
        {"a=\"x\", )", {{"a", "\"x\""}}, ", )"},
    };
    for (auto const& c : cases) {
        velmor_test::GrammarParseOptions options;
        options.strict = false; // keys with capitals, digits and ":"
        auto const outcome = velmor_test::parse_with_options<AttributesGrammar, AttributePairs>(c.text, options);
        EXPECT_TRUE(outcome.matched) << c.text;
        EXPECT_EQ(outcome.attribute, c.pairs) << c.text;
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
        EXPECT_TRUE(outcome.errors.empty()) << c.text;
    }
}

TEST(AttributesGrammar, MissingValueGoesToTheCallersHandler)
{
    // Each form needs one character; a "/" cannot stand inside slashes; a
    // double quote inside a double-quoted value needs its backslash.
    for (char const* text : {"a=\"\"", "a=\"\"\"\"\"\"", "a=//", "a=", "a=x", "a=\"open"}) {
        auto const outcome = parse_with<AttributesGrammar, AttributePairs>(text);
        EXPECT_FALSE(outcome.matched) << text;
        EXPECT_EQ(outcome.unhandled, "attribute_value") << text;
        EXPECT_TRUE(outcome.errors.empty()) << text;
    }
    // With the "=" missing, the failure names the literal. A text that does not start with a key,
    // as below, is no failure of a required part, so nothing is unhandled.
    auto const no_equals = parse_with<AttributesGrammar, AttributePairs>("a \"x\"");
    EXPECT_EQ(no_equals.unhandled, "literal-char");
    auto const not_a_key = parse_with<AttributesGrammar, AttributePairs>("9a=\"x\"");
    EXPECT_FALSE(not_a_key.matched);
    EXPECT_EQ(not_a_key.unhandled, "");
}

TEST(AttributesGrammar, KeyCheckNeverRefuses)
{
    // The capital in "Kind" breaks the strict rule for keys: one error is recorded, yet the pair
    // is still returned.
    auto const outcome = parse_with<AttributesGrammar, AttributePairs>("Kind=\"x\""); // strict
    EXPECT_TRUE(outcome.matched);
    EXPECT_EQ(outcome.attribute, AttributePairs({{"Kind", "\"x\""}}));
    EXPECT_EQ(outcome.errors.size(), 1u);
}

TEST(AttributesGrammar, MakeAttributeValue)
{
    // A value without a key is stored under the fixed key "__json__", with its text unchanged and
    // no quotes added.
    EXPECT_EQ(nox::compiler::make_attribute_value("abc"), nox::AttributePair("__json__", "abc"));
}

TEST(AssignmentGrammar, NameWithOptionalPairs)
{
    struct Case {
        char const* text;
        char const* uri;
        AttributePairs pairs;
    };
    // Without "@" the pairs stay empty. Blanks and comments may stand around each part, and the
    // name ends before them.
    Case const cases[] = {
        {"Person@(kind=\"x\")", "Person", {{"kind", "\"x\""}}},
        {"Person", "Person", {}},
        {"::python::m::f /* c */ @ ( a = \"b\" ) ", "::python::m::f", {{"a", "\"b\""}}},
    };
    for (auto const& c : cases) {
        auto const outcome = parse_with<AssignmentGrammar, AssignCaptureGroup>(c.text);
        EXPECT_TRUE(outcome.matched) << c.text;
        EXPECT_EQ(outcome.attribute.uri(), c.uri) << c.text;
        EXPECT_EQ(outcome.attribute.attributes(), c.pairs) << c.text;
        EXPECT_EQ(outcome.rest, "") << c.text;
        EXPECT_TRUE(outcome.errors.empty()) << c.text;
    }
}

TEST(AssignmentGrammar, BrokenTargetsAreSyntaxErrorsOfTheCaller)
{
    struct Case {
        char const* text;
        char const* missing;
    };
    // In order: no opening parenthesis, no closing one, an empty list, and a key without a value.
    // The list needs at least one pair once the parenthesis is open, and the last failure comes
    // from the pair itself, so it carries that grammar's name.
    Case const cases[] = {
        {"Person@", "literal-char"},
        {"Person@(kind=\"x\"", "literal-char"},
        {"Person@()", "unnamed-rule"}, // the attribute list
        {"Person@(kind=)", "attribute_value"},
    };
    for (auto const& c : cases) {
        auto const outcome = parse_with<AssignmentGrammar, AssignCaptureGroup>(c.text);
        EXPECT_FALSE(outcome.matched) << c.text;
        EXPECT_EQ(outcome.unhandled, c.missing) << c.text;
    }
}

TEST(AssignmentGrammar, PluginCallRefusedByTheCompilationIsRecordedButAccepted)
{
    velmor_test::GrammarParseOptions options;
    options.disable_plugin_calls = true;
    auto const outcome =
        velmor_test::parse_with_options<AssignmentGrammar, AssignCaptureGroup>("::python::m::f", options);
    // The parse must succeed although plugin calls are disabled: the refusal is seen only in the
    // error list, and the name is kept in full.
    EXPECT_TRUE(outcome.matched);
    EXPECT_EQ(outcome.attribute.uri(), "::python::m::f");
    EXPECT_EQ(outcome.errors.size(), 1u);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
