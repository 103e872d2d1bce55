/*
 * Runs the grammar for "define: NAME = value;" and checks the name, the raw value, the unread rest
 * and the reports. The last argument of parse_with turns reporting on or off, and the tests use
 * both settings. A text can fail in two ways: it is no definition at all, which is silent, or it
 * breaks after the colon, which is a syntax error.
 */
#include "compiler/frontend/variable_grammar.hpp"

#include "support/grammar_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nox::compiler::VariableGrammar;
using nox::compiler::ast::node::Variable;
using velmor_test::parse_with;

TEST(VariableGrammar, ReadsNameAndValueUpToTheSemicolon)
{
    // A name that no reference "${...}" can match (one character, or a
    // leading underscore) is read as written and warned about at the name.
    std::string const one_character =
        "test.qel(1,8): The variable name 'N' needs at least two characters: ${N} is no reference to it.";
    struct Case {
        std::string text;
        std::string name;
        std::string value;
        std::string rest;
        std::vector<std::string> messages;
    };
    // The value begins at the first character after '=' that is not white space and runs to the
    // first ';', even one between quotes: '"q;";' gives '"q'. Blanks and comments inside it are
    // kept as text, so "a b ;" yields "a b " with its last blank. A NUL is an ordinary character
    // of the value.
    Case const cases[] = {
        {"define: CITY = New York;", "CITY", "New York", "", {}},
        {"define:CITY=a b ;", "CITY", "a b ", "", {}},
        {"define /* c */ : CITY\n=\n  one\ntwo // x\n; rule", "CITY", "one\ntwo // x\n", "rule", {}},
        {"  define:_x9=\xc3\xa9;",
         "_x9",
         "\xc3\xa9",
         "",
         {"test.qel(1,10): The variable name '_x9' must start with a letter or a digit: ${_x9} is no reference to "
          "it."}},
        {"define:x_=1;", "x_", "1", "", {}},
        {"define: A = <\"dog\">;",
         "A",
         "<\"dog\">",
         "",
         {"test.qel(1,9): The variable name 'A' needs at least two characters: ${A} is no reference to it."}},
        {"define:N=\"q;\";", "N", "\"q", "\";", {one_character}},
        {std::string("define:N=\0;", 11), "N", std::string(1, '\0'), "", {one_character}},
    };
    for (Case const& c : cases) {
        auto const outcome = parse_with<VariableGrammar, Variable>(c.text, true);
        // A doubtful name is only a warning: the definition still matches and keeps its name.
        EXPECT_TRUE(outcome.matched) << c.text;
        EXPECT_EQ(outcome.attribute.name, c.name) << c.text;
        EXPECT_EQ(outcome.attribute.value, c.value) << c.text;
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
        EXPECT_EQ(outcome.errors, c.messages) << c.text;
        // The define scan reports nothing.
        EXPECT_TRUE((parse_with<VariableGrammar, Variable>(c.text, false).errors.empty())) << c.text;
    }
}

TEST(VariableGrammar, DefineWithoutColonIsNoDefinition)
{
    // Nothing is reported even with reporting on, because the keyword and its colon must be read
    // before a mismatch counts as an error.
    for (char const* text : {"define CITY = x;", "defines: x = y;", "rule:{ x };", ""}) {
        auto const outcome = parse_with<VariableGrammar, Variable>(text, true);
        EXPECT_FALSE(outcome.matched) << text;
        EXPECT_TRUE(outcome.errors.empty()) << text;
        EXPECT_EQ(outcome.unhandled, "") << text;
    }
}

TEST(VariableGrammar, BrokenDefinitionReportsWhenAsked)
{
    struct Case {
        char const* text;
        std::vector<std::string> errors;
    };
    // Each report has three lines: message, excerpt and caret. The excerpt shows up to nine
    // characters before the error, and the caret stands under the error itself. In "define: CITY =
    // ;" the value is missing at column 16: 20 characters of lead and 9 of text put the ';' at
    // offset 29, the same as 16 blanks and 13 dashes.
    Case const cases[] = {
        {"define: CITY = ;",
         {"test.qel(1,16): Could not parse Variable", "                 ...: CITY = ; ...",
          "                -------------^"}},
        {"define: = x;",
         {"test.qel(1,9): Could not parse Variable", "                 ...define: = x; ...",
          "                ------------^"}},
        {"define: CITY x;",
         {"test.qel(1,14): Could not parse Variable", "                 ...ne: CITY x; ...",
          "                -------------^"}},
        {"define: CITY = x", // the end of the text before ";"
         {"test.qel(1,17): Could not parse Variable", "                 ... CITY = x ...",
          "                -------------^"}},
    };
    for (Case const& c : cases) {
        auto const outcome = parse_with<VariableGrammar, Variable>(c.text, true);
        EXPECT_FALSE(outcome.matched) << c.text;
        EXPECT_EQ(outcome.errors, c.errors) << c.text;
    }
    // Without reports the syntax error goes to the caller.
    auto const quiet = parse_with<VariableGrammar, Variable>("define: CITY = ;", false);
    EXPECT_FALSE(quiet.matched);
    EXPECT_TRUE(quiet.errors.empty());
    // With no match and no reports, this text is the remaining sign that the definition was
    // broken.
    EXPECT_EQ(quiet.unhandled, "lexeme");
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
