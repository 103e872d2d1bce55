/*
 * Checks how GroupIdentifier reads a name from the start of a text, what it leaves behind and
 * which errors it records. Malformed names give the fixed messages built here, while a well-formed
 * name can still be refused by a separate check with its own report. An error does not always mean
 * failure: "ab:cd" reports the separator and still matches "ab".
 */
#include "compiler/frontend/group_identifier.hpp"

#include "support/grammar_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nox::compiler::GroupIdentifier;
using velmor_test::messages_of;
using velmor_test::parse_with;

namespace {

std::string const one_character =
    "test.qel(1,2): Invalid group name should be more than one Character and only contain A-Za-z0-9_:";

// The column is the one just after the colon: in "ab:cd" the colon is at 3 and the message says 4.
std::string separator(int column)
{
    return "test.qel(1," + std::to_string(column) + "): Invalid group name namespace separator be '::' not ':' ";
}

} // namespace

TEST(GroupIdentifier, ReadsTheNameAsWritten)
{
    struct Case {
        char const* text;
        bool matched;
        char const* name;
        char const* rest;
        std::vector<std::string> messages;
    };
    // Text that can't start a name, such as ".ab", fails silently, whereas "a" and "a::b" start
    // one and are reported. Blanks around the name are skipped, so " Person " leaves no rest.
    Case const cases[] = {
        {"ab", true, "ab", "", {}},
        {"a.b", true, "a.b", "", {}},
        {"ab::cd", true, "ab::cd", "", {}},
        {"geo::City@(x=\"y\")", true, "geo::City", "@(x=\"y\")", {}},
        {"::python::module::function", true, "::python::module::function", "", {}},
        {"ab::", true, "ab::", "", {}},
        {"  Person ", true, "Person", "", {}},
        {".ab", false, "", ".ab", {}},
        {"a", false, "", "a", {one_character}},
        {"a::b", false, "", "a::b", {one_character}},
        {"ab:cd", true, "ab", ":cd", {separator(4)}}, // columns count from the line's start
        {":ab", false, "", ":ab", {separator(2)}},
        {"", false, "", "", {}},
        {"\xc3\xa9t\xc3\xa9", false, "", "\xc3\xa9t\xc3\xa9", {}},
    };
    for (Case const& c : cases) {
        auto const outcome = parse_with<GroupIdentifier, std::string>(c.text);
        EXPECT_EQ(outcome.matched, c.matched) << c.text;
        if (c.matched) {
            EXPECT_EQ(outcome.attribute, c.name) << c.text;
        }
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
        EXPECT_EQ(messages_of(outcome.errors), c.messages) << c.text;
        // Each message accounts for three recorded errors, of which messages_of yields one text.
        EXPECT_EQ(outcome.errors.size(), 3 * c.messages.size()) << c.text;
    }
}

TEST(GroupIdentifier, NameRefusedByItsCheckFailsWithTheCheckReportOnly)
{
    auto const outcome = parse_with<GroupIdentifier, std::string>("rule");
    EXPECT_FALSE(outcome.matched);
    // One error here, not three, shows that no name-shape message was added. The ASSERT also
    // guards the access to errors[0].
    ASSERT_EQ(outcome.errors.size(), 1u) << ::testing::PrintToString(outcome.errors);
    EXPECT_NE(outcome.errors[0].find("rule"), std::string::npos);
}
