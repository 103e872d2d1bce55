/*
 * Runs ClosureGrammar on short texts through parse_with and compares the match, the closure read
 * and the input left over. A closure is "+", "*", "?" or one or two numbers in braces, and the
 * braces are not part of the result.
 */
#include "compiler/frontend/closure_grammar.hpp"

#include "support/grammar_parse.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nox::compiler::ClosureGrammar;
using velmor_test::parse_with;

TEST(ClosureGrammar, ReadsTheClosureDirectlyAtTheText)
{
    struct Case {
        char const* text;
        bool matched;
        char const* closure;
        char const* rest;
    };
    // A failed match leaves the whole text as rest. Blanks inside the braces are refused, and "*?"
    // takes only the "*", leaving "?" unread.
    Case const cases[] = {
        {"{0}", true, "0", ""},       {"{10,2}", true, "10,2", ""}, // the numbers are not compared here
        {"{2,3}x", true, "2,3", "x"}, {"+", true, "+", ""},         {"*?", true, "*", "?"},
        {"?", true, "?", ""},         {"  {5}", true, "5", ""}, // the caller's skipper runs once before
        {"{ 5}", false, "", "{ 5}"},  {"{5 }", false, "", "{5 }"},  {"{5", false, "", "{5"},
        {"{}", false, "", "{}"},      {"{5,}", false, "", "{5,}"},  {"{a}", false, "", "{a}"},
        {"x", false, "", "x"},        {"", false, "", ""},          {"\xc3\xa9", false, "", "\xc3\xa9"},
    };
    for (Case const& c : cases) {
        auto const outcome = parse_with<ClosureGrammar, std::string>(c.text);
        EXPECT_EQ(outcome.matched, c.matched) << c.text;
        // The attribute is compared only after a match; after a failure its content is left open.
        if (c.matched) {
            EXPECT_EQ(outcome.attribute, c.closure) << c.text;
        }
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
        EXPECT_TRUE(outcome.errors.empty()) << c.text; // no required element: never a report
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
