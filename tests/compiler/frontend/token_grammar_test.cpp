/*
 * Runs the token grammar on short texts and compares three results: the token it built, the text
 * it left unread, and the reports it made. Tokens are flattened to one line of text, so that a
 * table row can state a whole token. The tables cover both ways to write a token, as a list in
 * angle brackets and as a bare item, which differ in where blanks may stand and in how failures
 * are reported. Expected reports are given by line and column, both counted from 1.
 */
#include "compiler/frontend/token_grammar.hpp"

#include "foundation/pos_table.hpp"
#include "support/grammar_parse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nox::compiler::TokenGrammar;
using nox::compiler::ast::node::RuleToken;
using nox::compiler::ast::node::TextSet;
using velmor_test::messages_of;
using velmor_test::parse_with;
using velmor_test::parse_with_options;

namespace {

// Closing report for a bracketed token that fails; it follows the report of the failing item, if
// that item made one.
std::string const token_message = "Invalid token format: use \" for literal , ' for the stem, + for a property, and "
                                  "nothing for the POS.";

std::string at(int line, int column, std::string const& message)
{
    return "test.qel(" + std::to_string(line) + "," + std::to_string(column) + "): " + message;
}

std::string show(boost::optional<std::string> const& text)
{
    // An unset field shows as "-" and a field set to an empty text as "[]", so the two cannot be
    // confused in a table row.
    return text ? "[" + *text + "]" : "-";
}

// Items appear in the order of the set, each once: "<+x, +y, +x>" shows as "[x][y]".
std::string show(TextSet const& set)
{
    std::string text;
    for (auto const& item : set) {
        text += "[" + item + "]";
    }
    return text;
}

// literal stem pos h-text | patterns | properties | length | closure
std::string show(RuleToken const& token)
{
    std::string text = show(token.literal) + " " + show(token.stem) + " " + show(token.pos) + " " + show(token.h_text) +
                       " | " + show(token.character_patterns) + " | " + show(token.properties) + " | ";
    if (token.length) {
        text += std::to_string(token.length->minimum);
        // A single length has no maximum and prints as "3". An open one, "length(3,)", gets an
        // upper bound of 200 from the grammar and prints as "3,200".
        text += token.length->maximum ? "," + std::to_string(*token.length->maximum) : "";
    }
    return text + " | " + token.closure;
}

// The known parts of speech as the check lists them: sorted, each followed by ",".
std::string pos_list()
{
    std::vector<std::string> names;
    for (auto const& entry : nox::language::pos_table::data()) {
        names.push_back(entry.first);
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (auto const& name : names) {
        list += name + ",";
    }
    return list;
}

} // namespace

TEST(TokenGrammar, ReadsItemsOfBothForms)
{
    struct Case {
        char const* text;
        char const* token;
        // The unread text, with leading white space already skipped: "Det+ x" leaves "x", not "
        // x".
        char const* rest;
    };
    // A closure must touch the token: "<Det>{1,2}" takes it, without its braces, while "<Det>
    // {1,2}" leaves it unread. Inside brackets blanks and comments are skipped between items; a
    // bare token ends at the first blank, so "'the', Det" stops before the comma. An empty list is
    // a valid token, and a second literal replaces the first.
    Case const cases[] = {
        {"<'go', V, +past>", "- [go] [V] - |  | [past] |  | ", ""},
        {"<Nn>+", "- - [Nn] - |  |  |  | +", ""},
        {"<>", "- - - - |  |  |  | ", ""},
        {"<,,>*", "- - - - |  |  |  | *", ""},
        {"<\"a\", \"b\">", "[b] - - - |  |  |  | ", ""},
        {"<+x, +y, +x>", "- - - - |  | [x][y] |  | ", ""},
        {"<Det>{1,2}", "- - [Det] - |  |  |  | 1,2", ""},
        {"<Det> {1,2}", "- - [Det] - |  |  |  | ", "{1,2}"},
        {"< Det >", "- - [Det] - |  |  |  | ", ""},
        {"<\n  Det , /* c */ 'x' >", "- [x] [Det] - |  |  |  | ", ""},
        {"<c'[:alpha:]', c'ab', h'x'>", "- - - [x] | [[:alpha:]][ab] |  |  | ", ""},
        {"<length(3,)>", "- - - - |  |  | 3,200 | ", ""},
        {"<length(3)>", "- - - - |  |  | 3 | ", ""},
        {"<length(2,5)>?", "- - - - |  |  | 2,5 | ?", ""},
        {"'the',Det", "- [the] [Det] - |  |  |  | ", ""},
        {"'the', Det", "- [the] - - |  |  |  | ", ", Det"},
        {"Det+ x", "- - [Det] - |  |  |  | +", "x"},
        {"Det {2}", "- - [Det] - |  |  |  | ", "{2}"},
        {"  \"Paris\"", "[Paris] - - - |  |  |  | ", ""},
        {"'go',+past,length(2)", "- [go] - - |  | [past] | 2 | ", ""},
        // A quote inside a class that does not close the text is one of
        // the class's characters.
        {"<\"[\"x]\">", "[[:#\"x#:]] - - - |  |  |  | ", ""},
        {"<\"[\"]s\", 'a[']'>", "[[:#\"#:]s] [a[:#'#:]] - - |  |  |  | ", ""},
    };
    for (Case const& c : cases) {
        auto const outcome = parse_with<TokenGrammar, RuleToken>(c.text);
        EXPECT_TRUE(outcome.matched) << c.text;
        EXPECT_EQ(show(outcome.attribute), c.token) << c.text;
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
        // Compared with an empty vector instead of calling empty(), so that a failure prints the
        // unexpected reports.
        EXPECT_EQ(outcome.errors, std::vector<std::string>()) << c.text;
    }
}

TEST(TokenGrammar, BareWordThatIsNoPartOfSpeechIsNoToken)
{
    // None of these may leave a report, because a bare word that is no part of speech is merely
    // not a token. The same word in brackets is an error, as the test for "<Person>" shows.
    for (char const* text : {"Person", "", "{x}", "=", "\xc3\xa9"}) {
        auto const outcome = parse_with<TokenGrammar, RuleToken>(text);
        EXPECT_FALSE(outcome.matched) << text;
        EXPECT_TRUE(outcome.errors.empty()) << text;
    }
}

TEST(TokenGrammar, ReportsWhatTheUserGotWrong)
{
    std::string const entry = "Could not parse rule entry";
    std::string const literal = "Invalid character in token literal";
    std::string const dollar = literal + ": '$' is special between quotes; write '\\$' for the character itself.";
    std::string const bracket = literal +
                                ": '[' starts a character class ('[Dd]') that is not closed before the literal ends; "
                                "write '\\[' for the character itself.";
    std::string const stem = "Invalid character in the stem section of the token";
    std::string const close = "Missing closing stem delimiter '";
    std::string const property = "Properties should be in lowercase in strict mode.";
    std::string const no_property = "'+' is followed by no property name: a property is written '+name' ('+init-cap').";
    std::string const short_value = "Invalid Token length format, requires a value, ex: length(5) or length(5,10)";
    std::string const length = "Invalid Token length format.";
    // After a failed length item the part-of-speech alternative reads
    // "length". Columns count from the start of the line.
    std::string const not_pos = "test.qel(1,2): Invalid POS : [length] List of valid POS's:[" + pos_list() + "]";
    struct Case {
        // A std::string, since one case holds a NUL in the middle that a char pointer would cut
        // off; its length of 6 is given explicitly.
        std::string text;
        std::vector<std::string> messages; // the first lines of the reports, in order
    };
    // A failing item in brackets is usually reported where it broke, then the whole token at
    // column 2, just after '<'. In '<"abc>' the unclosed literal swallows the '>', so the first
    // report lies at column 7, past the end. Bare items and broken c'...' and h'...' texts give
    // one report. A length without a usable number is reported at column 9, right after its
    // parenthesis.
    Case const cases[] = {
        {"<\"abc>", {at(1, 7, literal), at(1, 2, token_message)}},
        {"<\"\">", {at(1, 3, entry), at(1, 2, token_message)}},
        {"<\"ab$\">", {at(1, 5, dollar), at(1, 2, token_message)}},
        // A character of the notation alone, and a class that would reach
        // into the next literal: at the character.
        {"<\"[\">", {at(1, 3, bracket), at(1, 2, token_message)}},
        {"<\"[\"><\"]\">", {at(1, 3, bracket), at(1, 2, token_message)}},
        {"<\"a+\">",
         {at(1, 4,
             literal + ": '+' repeats a group only, right after its ')': '([0-9])+'; write '\\+' "
                       "for the character itself."),
          at(1, 2, token_message)}},
        {"<'['>", {at(1, 3, stem), at(1, 2, token_message)}},
        {"<\"don't\">",
         {at(1, 6,
             literal + ": the apostrophe is special between quotes; write '\\'' for the "
                       "character itself."),
          at(1, 2, token_message)}},
        {"\"abc", {at(1, 5, literal)}}, // bare: no second report
        {"<'abc>", {at(1, 3, stem), at(1, 2, token_message)}},
        {"<''>", {at(1, 3, stem), at(1, 2, token_message)}},
        {"<c'abc>", {at(1, 8, close)}},
        {"<h''>", {at(1, 4, entry)}},
        {"<h'>", {at(1, 5, close)}},
        {"c'abc", {at(1, 6, close)}},
        {"<+ past>", {at(1, 3, no_property), at(1, 2, token_message)}},
        {"<+Past>", {at(1, 3, property), at(1, 2, token_message)}}, // strict
        {"<length( 5 )>", {at(1, 9, short_value), not_pos, at(1, 2, token_message)}},
        {"<length(70000)>", {at(1, 9, short_value), not_pos, at(1, 2, token_message)}},
        {"<length(5 )>", {at(1, 10, length), not_pos, at(1, 2, token_message)}},
        {"<length(>", {at(1, 9, short_value), not_pos, at(1, 2, token_message)}},
        {"<Det\n>", {at(1, 5, token_message)}},
        {"<Det", {at(1, 5, token_message)}},
        {"<Det;", {at(1, 5, token_message)}},
        {std::string("<Det\0>", 6), {at(1, 5, token_message)}},
    };
    for (Case const& c : cases) {
        auto const outcome = parse_with<TokenGrammar, RuleToken>(c.text);
        EXPECT_FALSE(outcome.matched) << c.text;
        EXPECT_EQ(messages_of(outcome.errors), c.messages) << c.text;
        // error, context, caret per syntax error; the part-of-speech check adds its error alone
        auto const checks = std::count(c.messages.begin(), c.messages.end(), not_pos);
        // For "<length(>" there are three messages, one of them from the part-of-speech check: 3 *
        // 3 - 2 * 1 = 7 lines, that is 3 + 1 + 3.
        EXPECT_EQ(outcome.errors.size(), 3 * c.messages.size() - 2 * checks) << c.text;
        // No syntax error may escape to the caller; the grammar turns its failures into reports
        // itself.
        EXPECT_EQ(outcome.unhandled, "") << c.text;
    }
}

TEST(TokenGrammar, UnknownPartOfSpeechInBracketsIsReportedByItsCheckFirst)
{
    auto const outcome = parse_with<TokenGrammar, RuleToken>("<Person>");
    EXPECT_FALSE(outcome.matched);
    auto const messages = messages_of(outcome.errors);
    // Fatal on purpose: the lines below index both messages and would read past the end of a
    // shorter list.
    ASSERT_EQ(messages.size(), 2u);
    // rfind with start 0 can match only at the beginning, which makes this a prefix test. The list
    // of valid names is left out of the comparison.
    EXPECT_EQ(messages[0].rfind("test.qel(1,2): ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("Person"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], at(1, 2, token_message));
}

TEST(TokenGrammar, UpperCasePropertyOutsideStrictMode)
{
    velmor_test::GrammarParseOptions options;
    // parse_with is strict by default, which is why "<+Past>" fails in the table above. With the
    // flag off a capitalised name is accepted and kept as written.
    options.strict = false;
    auto const outcome = parse_with_options<TokenGrammar, RuleToken>("<+Plural>", options);
    EXPECT_TRUE(outcome.matched);
    EXPECT_EQ(outcome.attribute.properties, TextSet({"Plural"}));
    EXPECT_TRUE(outcome.errors.empty());
}

TEST(TokenGrammar, LocationIsTheFirstCharacterAfterWhiteSpaceAndComments)
{
    for (char const* text : {"<Det>", "\n\n// c\n/* d\n*/ <Det>", "\n 'x',Det"}) {
        auto const outcome = parse_with<TokenGrammar, RuleToken>(text);
        ASSERT_TRUE(outcome.matched) << text;
        std::string const source = text;
        // Works because no comment in these texts contains '<' or an apostrophe, so the first hit
        // is the token itself.
        auto const offset = source.find_first_of("<'");
        EXPECT_EQ(outcome.attribute.location.position(),
                  static_cast<std::size_t>(std::count(source.begin(), source.begin() + offset, '\n') + 1))
            << text;
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
