/*
 * Checks how annotation definitions ("on Name :{ settings };") and the settings inside them are
 * parsed, and which message is given at which position when a part is missing. Each test runs a
 * table of source texts through parse_with and compares the outcome: whether it matched, the
 * parsed value, the unread rest and the errors. show() flattens the settings into one string and
 * at() builds the expected messages, so a table row stays short. The settings grammar is tested
 * alone first and then as part of a whole definition, where one mistake can give a message from
 * both levels.
 */
#include "compiler/frontend/annotation_definition_grammar.hpp"
#include "compiler/frontend/attributes_any_grammar.hpp"

#include "support/grammar_parse.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nox::compiler::AnnotationDefinitionGrammar;
using nox::compiler::AttributesAnyGrammar;
using nox::compiler::ast::node::AnnotationDefinition;
using nox::compiler::ast::node::AttributeAssignment;
using velmor_test::messages_of;
using velmor_test::parse_with;

namespace {

using Settings = std::vector<AttributeAssignment>;

// The messages are compared as whole strings, so the wording has to stay the same as the
// grammar's, including the space at the end of key_message.
std::string const scope_message = "The scope attribute should have a valid string object.";
std::string const key_message = "Invalid attribute key, supported name are [scope, attributes, triggers] ";
std::string const on_message = "Invalid on annotation section: syntax: on Annotation :{ ... }";

// key:index=value;... with the value's debug form
std::string show(Settings const& settings)
{
    // The index printed after the key tells apart values that would otherwise look alike: a single
    // trigger is "trigger:1=" and an array of triggers "trigger:2=".
    std::ostringstream out;
    for (auto const& [key, value] : settings) {
        out << key << ":" << value.which() << "=";
        // The cases follow the order of the types in the variant. If that order changes,
        // boost::get throws on the mismatch instead of printing a wrong value.
        switch (value.which()) {
        case 0:
            out << boost::get<std::string>(value);
            break;
        case 1:
            out << boost::get<nox::compiler::ast::node::AssignCaptureGroup>(value);
            break;
        case 2:
            out << boost::get<std::vector<nox::compiler::ast::node::AssignCaptureGroup>>(value);
            break;
        default:
            out << boost::get<nox::AttributePairs>(value);
        }
        out << ";";
    }
    return out.str();
}

// Lines and columns count from 1: in scope="a b" the refused value starts after six characters, at
// column 7.
std::string at(int line, int column, std::string const& message)
{
    return "test.qel(" + std::to_string(line) + "," + std::to_string(column) + "): " + message;
}

} // namespace

TEST(AttributesAnyGrammar, SettingsInSourceOrder)
{
    struct Case {
        char const* text;
        char const* settings;
        char const* rest;
    };
    // A comma after the last setting is consumed, as the empty rest of the second case shows.
    // "triggers" and "map" both store the key "trigger". The closing brace is left for the caller.
    Case const cases[] = {
        {"scope=\"sentence\"", "scope:0=sentence;", ""},
        {"scope = \"s\", scope=\"t\",", "scope:0=s;scope:0=t;", ""},
        {"attributes=@( kind=\"org\", a=/x/ )", "attributes:3=kind=\"org\";a=/x/;", ""},
        {"triggers=[::python::m::f@(a=\"b\"), ::python::m::g]", "trigger:2=::python::m::f(a=\"b\"),::python::m::g;",
         ""},
        {"map=::python::m::f }", "trigger:1=::python::m::f;", "}"},
    };
    for (auto const& c : cases) {
        auto const outcome = parse_with<AttributesAnyGrammar, Settings>(c.text);
        EXPECT_TRUE(outcome.matched) << c.text;
        EXPECT_EQ(show(outcome.attribute), c.settings) << c.text;
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
        EXPECT_TRUE(outcome.errors.empty()) << c.text << ::testing::PrintToString(outcome.errors);
    }
}

TEST(AttributesAnyGrammar, EachSettingReportsWithItsOwnMessage)
{
    std::string const attributes_message =
        "The attributes should have the same format as the Annotation attributes: @( att=\"value\" )";
    std::string const triggers_message =
        "The attributes should have the same format as the Annotation : ::python::module::function@( "
        "att=\"value\" ) or a array [ ... ] of annotation functions";
    struct Case {
        char const* text;
        std::vector<std::string> messages;
    };
    // The column is where the expected part is missing. "scopes" fails at column 6, since "scope"
    // is read first and the "s" stands where "=" should be. "triggers=" has nine characters and
    // fails at its end, column 10. A bad value inside "@( )" gets the message of the attribute
    // value, not the one of the setting.
    Case const cases[] = {
        {"scope=\"a b\"", {at(1, 7, scope_message)}},
        {"scopes=\"a\"", {at(1, 6, scope_message)}},
        {"attributes @(a=\"b\")", {at(1, 12, attributes_message)}},
        {"triggers=", {at(1, 10, triggers_message)}},
        {"triggers=[::python::m::f", {at(1, 25, triggers_message)}},
        {"attributes=@(a=)", {at(1, 16, "Invalid attribute value.")}},
    };
    for (auto const& c : cases) {
        auto const outcome = parse_with<AttributesAnyGrammar, Settings>(c.text);
        EXPECT_FALSE(outcome.matched) << c.text;
        EXPECT_EQ(messages_of(outcome.errors), c.messages) << c.text;
        // Every message takes up three entries in the raw error list, while messages_of gives it
        // once. Comparing the size as well catches an extra report that the message list might not
        // show.
        EXPECT_EQ(outcome.errors.size(), 3 * c.messages.size()) << c.text;
    }
    // An unknown key is a plain mismatch without a message, unlike a known key with a bad value.
    auto const unknown = parse_with<AttributesAnyGrammar, Settings>("colour=\"red\"");
    EXPECT_FALSE(unknown.matched);
    EXPECT_TRUE(unknown.errors.empty());
}

TEST(AnnotationDefinitionGrammar, ReadsNamesSettingsAndLine)
{
    struct Case {
        char const* text;
        char const* name;
        char const* settings;
        int line;
    };
    // The name is kept as written up to the colon, so "Person :" gives "Person " with its space,
    // while a line break after the name is not part of it. The line is that of "on": in the third
    // case a comment and an empty line come first, which makes it 3.
    Case const cases[] = {
        {"on Person:{scope=\"sentence\"};", "Person", "scope:0=sentence;", 1},
        {"on Person, Company :{ scope=\"sentence\", };", "Person, Company ", "scope:0=sentence;", 1},
        {"// c\n\n  on Person\n :{\n scope=\"s\",\n attributes=@(kind=\"org\")\n};", "Person",
         "scope:0=s;attributes:3=kind=\"org\";", 3},
        {"on Person :{ scope=\"sentence\", attributes=@(kind=\"org\"), triggers=::python::module::function@(a=\"b\") "
         "};",
         "Person ", "scope:0=sentence;attributes:3=kind=\"org\";trigger:1=::python::module::function(a=\"b\");", 1},
    };
    for (auto const& c : cases) {
        auto const outcome = parse_with<AnnotationDefinitionGrammar, AnnotationDefinition>(c.text);
        EXPECT_TRUE(outcome.matched) << c.text;
        EXPECT_EQ(outcome.attribute.name, c.name) << c.text;
        EXPECT_EQ(show(outcome.attribute.attributes), c.settings) << c.text;
        EXPECT_EQ(outcome.attribute.line, c.line) << c.text;
        EXPECT_EQ(outcome.rest, "") << c.text;
        EXPECT_TRUE(outcome.errors.empty()) << c.text << ::testing::PrintToString(outcome.errors);
    }
}

TEST(AnnotationDefinitionGrammar, ReportsMissingParts)
{
    struct Case {
        // A std::string and not a char pointer, because the last case holds a NUL character, which
        // would end a C string early.
        std::string text;
        std::vector<std::string> messages;
    };
    // An empty body is reported right after the brace, at column 13, before the blank is skipped.
    // When the first setting is bad, its own message is followed by key_message; when a later one
    // is bad, by on_message at the start of that setting (column 25). The last case gives its
    // length, 20, so that the text goes on past the NUL, which is the refused character at column
    // 5.
    Case const cases[] = {
        {"on Person :{ };", {at(1, 13, key_message)}},
        {"on Person :{ scope=\"sentence\" }", {at(1, 32, on_message)}},
        {"on Person :{ scope=sentence };", {at(1, 20, scope_message), at(1, 13, key_message)}},
        {"on Person :{ scope=\"s\", scope=x };", {at(1, 31, scope_message), at(1, 25, on_message)}},
        {"on :{ scope=\"s\" };", {at(1, 4, on_message)}},
        {"on Person { scope=\"s\" };", {at(1, 11, on_message)}},
        {"on Person :{ scope=\"s\" ", {at(1, 24, on_message)}},
        {"on", {at(1, 3, on_message)}},
        {std::string("on P\0:{ scope=\"s\" };", 20), {at(1, 5, on_message)}},
    };
    for (auto const& c : cases) {
        auto const outcome = parse_with<AnnotationDefinitionGrammar, AnnotationDefinition>(c.text);
        EXPECT_FALSE(outcome.matched) << c.text;
        EXPECT_EQ(messages_of(outcome.errors), c.messages) << c.text;
        EXPECT_EQ(outcome.errors.size(), 3 * c.messages.size()) << c.text;
        // Nothing may reach the caller's handler: after "on" has been read, the grammar reports
        // its failures itself.
        EXPECT_EQ(outcome.unhandled, "") << c.text;
    }
    // Without "on" the grammar just does not match and stays silent.
    auto const other = parse_with<AnnotationDefinitionGrammar, AnnotationDefinition>("rule:{ x };");
    EXPECT_FALSE(other.matched);
    EXPECT_TRUE(other.errors.empty());
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
