/*
 * Exercises the checks that run on pieces of a token or closure after they are read:
 * part-of-speech names, property names, closure text and numeric bounds. The checks take no
 * context argument, yet their reports arrive in the ActionContext, so each test that looks at
 * reports builds one before calling a check. That object also supplies the ranges, found by their
 * text in its source, and the strict flag. A check can accept silently, report and return, or
 * report and end the parse with a ParseException, and the tables tell these outcomes apart.
 */
#include "compiler/frontend/token_checks.hpp"

#include "action_context.hpp"
#include "compiler/frontend/parse_exception.hpp"
#include "foundation/pos_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler;
using namespace nox::compiler::parser::action;
using testing::ElementsAre;
using testing::IsEmpty;
using velmor_test::ActionContext;

namespace {

// Gives the names as the bracket report prints them: sorted, with a comma after the last name too.
// It is computed from the table, so a new part of speech needs no change here.
std::string sorted_pos_list()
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

TEST(PartOfSpeech, KnownNamesPassSilently)
{
    ActionContext context("rule: <Nn> \"x\"\n");
    EXPECT_TRUE(is_valid_pos("Nn"));
    EXPECT_TRUE(is_valid_pos("Adj-Sup"));
    EXPECT_FALSE(is_valid_pos("nn"));
    // The explicit length of 4 keeps the NUL and the x; built from the pointer alone, the string
    // would end at the NUL and equal the valid "Nn".
    EXPECT_FALSE(is_valid_pos(std::string("Nn\0x", 4))); // never looked up as its prefix
    EXPECT_TRUE(is_valid_pos_iter(context.range("Nn")));
    // The text form returns the name itself when it is known and an empty string when it is not,
    // as the unknown-name test below shows.
    EXPECT_EQ(check_pos("Nn"), "Nn");
    EXPECT_THAT(context.messages(), IsEmpty());
}

TEST(PartOfSpeech, UnknownNameInBracketsListsSortedNames)
{
    ActionContext context("lexicon:\n  x <Noun> \"y\"\n");
    EXPECT_FALSE(is_valid_pos_iter(context.range("Noun")));
    // Columns count from 1 here: on the second line two spaces, x, a space and '<' come first,
    // which puts the N of Noun at 6.
    EXPECT_THAT(context.messages(),
                ElementsAre("error(2,6,0): Invalid POS : [Noun] List of valid POS's:[" + sorted_pos_list() + "]"));
}

TEST(PartOfSpeech, UnknownNameAsTextHasNoLine)
{
    ActionContext context("");
    EXPECT_EQ(check_pos("Noun"), "");
    ASSERT_EQ(context.sink().size(), 1u);
    auto const& info = context.sink().front();
    // A plain string carries no position, so the report holds -1 for the line and 0 for the
    // column.
    EXPECT_EQ(info.line, -1);
    EXPECT_EQ(info.column, 0);
    std::string expected = "Invalid POS : Noun\nlist of valid POS's\n";
    // Names follow in the table's own order, one per line, unlike the bracket report, which sorts
    // them. Sorting here would break the comparison.
    for (auto const& entry : nox::language::pos_table::data()) {
        expected += "  " + entry.first + "\n";
    }
    EXPECT_EQ(info.message, expected);
}

TEST(Property, CapitalsRefusedOnlyInStrictMode)
{
    // Only the first character counts: "pLURAL" and "_Plural" pass although they contain capitals,
    // and so does the empty name. The refusal of "Plural" is silent, as the last line of the test
    // confirms.
    ActionContext context(""); // strict
    EXPECT_FALSE(is_valid_property("Plural"));
    EXPECT_TRUE(is_valid_property("plural"));
    EXPECT_TRUE(is_valid_property("pLURAL"));
    EXPECT_TRUE(is_valid_property(""));
    EXPECT_TRUE(is_valid_property("_Plural"));
    // The flag is read at the time of the call, so changing it on the same context alters the next
    // answer.
    context.blackboard().strict = false;
    EXPECT_TRUE(is_valid_property("Plural"));
    EXPECT_THAT(context.messages(), IsEmpty());
}

TEST(Closure, ValueIsTrimmedInPlace)
{
    std::string closure = " \n{2, 5}\t ";
    // Trimming writes back into the argument as well as returning the result. Blanks at the ends
    // go, while the one after the comma stays; the bounds check below refuses such an inner blank,
    // as "{1, 2}" shows.
    EXPECT_EQ(check_closure_value(closure), "{2, 5}");
    EXPECT_EQ(closure, "{2, 5}");
    std::string blank = " \r\n";
    EXPECT_EQ(check_closure_value(blank), "");
}

TEST(Closure, BoundsOfGroupClosures)
{
    struct Case {
        char const* closure;
        bool ends_parse;
        std::string message; // empty: none
    };
    // Bounds may be equal or open on the right, and zero is allowed on the left. Bad numbers end
    // the parse: 2147483648 is one more than a signed 32-bit integer holds, and in "{,3}" the left
    // part is empty. A wrong shape, such as three parts, is reported but still answers true, so
    // the parse goes on.
    Case const cases[] = {
        {"+", false, ""},
        {"*", false, ""},
        {" ?\n", false, ""},
        {"{0}", false, ""},
        {"{0,3}", false, ""},
        {"{3,3}", false, ""},
        {"{3,}", false, ""},
        {" {2,5} ", false, ""},
        {"{3,1}", true, "Invalid closure value: left is bigger than the right value. [{3,1}]"},
        {"{-1,3}", true, "Invalid closure value: left must be >= 0. [{-1,3}]"},
        {"{2147483648}", true, "Invalid closure value: the count is too large. [{2147483648}]"},
        {"{1,99999999999}", true, "Invalid closure value: the count is too large. [{1,99999999999}]"},
        {"{,3}", true, "Invalid closure value: not an unsigned int. [{,3}]"},
        {"{1,x}", true, "Invalid closure value: not an unsigned int. [{1,x}]"},
        {"{1, 2}", true, "Invalid closure value: not an unsigned int. [{1, 2}]"},
        {"{}", false, "Invalid iterator type or range."},
        {"{1,2,3}", false, "Invalid iterator type or range."},
        {"x", false, "Invalid iterator type or range."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.closure);
        // The closure stands on the second line, hence the 2 in the expected reports; their column
        // is 0 wherever the closure begins.
        ActionContext context(std::string("rule:\n (a)") + c.closure + "\n");
        auto const range = context.range(c.closure);
        if (c.ends_parse) {
            EXPECT_THROW(check_closure_value_location(range), ParseException);
        } else {
            EXPECT_TRUE(check_closure_value_location(range));
        }
        if (c.message.empty()) {
            EXPECT_THAT(context.messages(), IsEmpty());
        } else {
            // Checked after the throw as well: the report is recorded before the exception leaves
            // the check.
            EXPECT_THAT(context.messages(), ElementsAre("error(2,0,0): " + c.message));
        }
    }
}

TEST(Closure, BoundsOfTokenLengths)
{
    struct Case {
        char const* length;
        int answer; // 1 true, 0 false, -1 ends the parse
        std::string message;
    };
    // Stricter than the group closures: a left bound of 0 is fine alone, as in "length(0)", but
    // ends the parse in a pair such as "length(0,5)". A wrong shape answers false here, where the
    // group check answers true.
    Case const cases[] = {
        {"length(0)", 1, ""},
        {"length(5)", 1, ""},
        {"length(5,)", 1, ""},
        {"length(1,5)", 1, ""},
        {"length(5,5)", 1, ""},
        {" length(2,3) ", 1, ""},
        {"length(0,5)", -1, "Invalid closure value: left must be > 0. [length(0,5)]"},
        {"length(-2,5)", -1, "Invalid closure value: left must be > 0. [length(-2,5)]"},
        {"length(5,2)", -1, "Invalid closure value: left is bigger than the right value. [length(5,2)]"},
        // A single negative length would reach the token encoder as a code unit.
        {"length(-5)", -1, "Invalid closure value: left must be >= 0. [length(-5)]"},
        {"length(x)", -1, "Invalid closure value: not an unsigned int. [length(x)]"},
        {"length()", 0, "Invalid iterator type or range."},
        {"length(1,2,3)", 0, "Invalid iterator type or range."},
        {"len)", 0, "Invalid iterator type or range."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.length);
        ActionContext context(std::string("rule: \"a\"") + c.length + "\n");
        auto const range = context.range(c.length);
        if (c.answer < 0) {
            EXPECT_THROW(check_length_closure_value_location(range), ParseException);
        } else {
            EXPECT_EQ(check_length_closure_value_location(range), c.answer == 1);
        }
        if (c.message.empty()) {
            EXPECT_THAT(context.messages(), IsEmpty());
        } else {
            EXPECT_THAT(context.messages(), ElementsAre("error(1,0,0): " + c.message));
        }
    }
}

TEST(Closure, RangeCheckReportsAtTheRangesLine)
{
    ActionContext context("a\nb\nc {4,2}");
    EXPECT_THROW(check_range({"4", "2"}, "{4,2}", context.range("{4,2}"), true), ParseException);
    EXPECT_THAT(context.messages(),
                ElementsAre("error(3,0,0): Invalid closure value: left is bigger than the right value. [{4,2}]"));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
