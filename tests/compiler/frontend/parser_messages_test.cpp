#include "compiler/frontend/parser_messages.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "support/rule_tree.hpp"
#include "support/streamed.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nox::compiler;
using namespace velmor_test::tree;
using velmor_test::streamed;
using Type = ast::node::RuleOperator::Type;
using ast::node::RuleOperator;

namespace {

// The range [offset, offset + length) of the source that starts at `start`,
// reached by walking from the start so that lines are counted.
SourceRange range_from(SourceIterator start, std::size_t offset, std::size_t length)
{
    SourceIterator first = start;
    for (std::size_t i = 0; i < offset; ++i) {
        ++first;
    }
    SourceIterator last = first;
    for (std::size_t i = 0; i < length; ++i) {
        ++last;
    }
    return {first, last};
}

// The range of the first "X" of the current test source up to its end.
SourceRange range_at_x(std::string const& text)
{
    auto const offset = text.find('X');
    return range_from(SourceIterator(text.begin()), offset, text.size() - offset);
}

std::vector<DiagnosticsInfo> const& sink_of(std::string const& name)
{
    return results::sinks()[name];
}

} // namespace

TEST(GetLocation, LinesAndColumns)
{
    struct Case {
        char const* text;
        std::int32_t line;
        std::int32_t column;
    };
    Case const cases[] = {
        {"X", 1, 1},
        {"\tX", 1, 5},
        {"ab\tX", 1, 5},
        {"abc\tX", 1, 5},
        {"abcd\tX", 1, 9},
        {"a\t\tX", 1, 9},
        {"\xc3\xa9X", 1, 3},    // a two-byte character counts two columns
        {"one\ntwo X", 2, 5},   // LF
        {"one\r\n\tX", 2, 5},   // CRLF is one break
        {"one\n\rbX", 2, 2},    // so is LFCR
        {"one\rX", 2, 1},       // a lone CR ends a line
        {"a\n\nb\n  X", 4, 3},  // empty lines count
        {"a\r\n  \r\nX", 3, 1}, // CRLF after text
    };
    for (auto const& c : cases) {
        std::string const text = c.text;
        auto const blackboard = unit_test::set_context(text, "test.qel");
        EXPECT_EQ(get_location(range_at_x(text)), Location(c.line, c.column)) << "text: " << streamed(text);
    }
}

TEST(GetLocation, CountsFromTheSourceStartInsideALongerBuffer)
{
    std::string const buffer = "earlier text\nwithout end  ab\tX\ncd X";
    auto const source_offset = buffer.find("ab");
    auto const blackboard = unit_test::set_context(buffer, "test.qel");
    SourceIterator const start(buffer.begin() + static_cast<std::ptrdiff_t>(source_offset));
    get_ctx().reset(start, blackboard.get(), nullptr);

    auto const first_x = buffer.find('X') - source_offset;
    EXPECT_EQ(get_location(range_from(start, first_x, 1)), Location(1, 5));
    auto const second_x = buffer.rfind('X') - source_offset;
    EXPECT_EQ(get_location(range_from(start, second_x, 1)), Location(2, 4));
}

// Columns come from an index built as far as positions were asked for: any
// order of questions gives what a walk from the line's start gives.
TEST(GetLocation, AnyOrderOfPositions)
{
    std::string const text = "a\tb\tcd\n\tx\r\nyy\tz\rend\t\t\n\nlast";
    auto const walked = [&](std::size_t offset) {
        std::size_t start = offset;
        while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') {
            --start;
        }
        std::int32_t column = 1;
        for (std::size_t i = start; i < offset; ++i) {
            column += text[i] == '\t' ? 4 - (column - 1) % 4 : 1;
        }
        return column;
    };
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        order.push_back(i);
    }
    for (std::size_t i = text.size(); i-- > 0;) {
        order.push_back(i);
    }
    auto const blackboard = unit_test::set_context(text, "test.qel");
    for (std::size_t const offset : order) {
        auto const range = range_from(SourceIterator(text.begin()), offset, 1);
        EXPECT_EQ(get_location(range).second, walked(offset)) << "offset " << offset;
        EXPECT_EQ(get_location(range).first, static_cast<std::int32_t>(range.begin().position()));
    }
}

TEST(InvalidStatement, ReportsTheFirstLineOfTheRangeOnce)
{
    std::string const text = "rule: {}\n  X bad stuff\nmore\n";
    auto const blackboard = unit_test::set_context(text, "first.qel");

    EXPECT_FALSE(invalid_statement(range_at_x(text), "Invalid statement:"));
    ASSERT_EQ(sink_of("first.qel").size(), 1u);
    auto const& info = sink_of("first.qel")[0];
    EXPECT_EQ(info.type, DiagnosticsInfo::MessageType::error);
    EXPECT_EQ(info.message, "Invalid statement:X bad stuff");
    EXPECT_EQ(info.line, 2);
    EXPECT_EQ(info.column, 3);
    EXPECT_EQ(info.code, 0u);

    EXPECT_FALSE(invalid_statement(range_at_x(text), "Invalid statement:"));
    EXPECT_EQ(sink_of("first.qel").size(), 1u);
}

TEST(InvalidStatement, SilentAfterAnErrorInAnotherSource)
{
    std::string const text = "X";
    auto const blackboard = unit_test::set_context(text, "other.qel");
    compiler_error("earlier", 1, 1, "", 0);
    blackboard->set_source_filename("this.qel");

    EXPECT_FALSE(invalid_statement(range_at_x(text), "Invalid statement:"));
    EXPECT_TRUE(sink_of("this.qel").empty());
}

TEST(InvalidStatement, ReportsAfterWarnings)
{
    std::string const text = "X";
    auto const blackboard = unit_test::set_context(text, "test.qel");
    compiler_warning("only a warning", 1, 1, 0);

    EXPECT_FALSE(invalid_statement(range_at_x(text), "Bad:"));
    ASSERT_EQ(sink_of("test.qel").size(), 2u);
    EXPECT_EQ(sink_of("test.qel")[1].message, "Bad:X");
}

TEST(CheckGroupOperators, OneOperatorTypePerGroup)
{
    struct Case {
        char const* name;
        ast::node::RuleElements elements;
        char const* message;  // empty: accepted
        bool reported = true; // false: refused, and `message` not recorded
    };
    Case const cases[] = {
        {"no operator", {token(), token()}, ""},
        {"alternatives only",
         {token(), op(RuleOperator::alternative), token(), op(RuleOperator::alternative), token()},
         ""},
        {"alternatives beside adjacent elements",
         {token(), token(), op(RuleOperator::alternative), token(), op(RuleOperator::adjacent), token()},
         ""},
        // The check runs as each "|" or "%" is read: a gap before it mixes,
        // and the gap's part is the one to bracket.
        {"skip then alternative",
         {token(), op(RuleOperator::skip), token(), op(RuleOperator::alternative)},
         "Cannot mix operators in a group '()': '..' and '|' in one group; put the part with '..' in brackets of its "
         "own, as in '((a .. b) | c)'."},
        {"alternative, farthest gap, alternative",
         {token(), op(RuleOperator::alternative), token(), op(RuleOperator::any_tokens), token(),
          op(RuleOperator::alternative)},
         "Cannot mix operators in a group '()': '|' and '...' in one group; put the part with '...' in brackets of "
         "its own, as in '((a ... b) | c)'."},
        {"alternative then unordered",
         {token(), op(RuleOperator::alternative), token(), op(RuleOperator::unordered)},
         "Cannot mix operators in a group '()': '|' and '%' in one group; put the part with '|' in brackets of its "
         "own, as in '((a | b) % c)'."},
        // A group mixes once: the "|" after the one that reported the mix
        // refuses the group without a second message.
        {"skip, alternative, alternative",
         {token(), op(RuleOperator::skip), token(), op(RuleOperator::alternative), token(),
          op(RuleOperator::alternative)},
         "refused",
         false},
        {"alternative, unordered, unordered",
         {token(), op(RuleOperator::alternative), token(), op(RuleOperator::unordered), token(),
          op(RuleOperator::unordered)},
         "refused",
         false},
        {"nested groups do not count",
         {group({token(), op(RuleOperator::unordered), token()}), op(RuleOperator::alternative), token()},
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The operator last appended stands at the "X".
        std::string const text = "rule:{ (a |\n  X";
        auto const blackboard = unit_test::set_context(text, "test.qel");
        bool const accepted = *c.message == '\0';
        EXPECT_EQ(check_group_operators(c.elements, range_at_x(text)), accepted);
        if (accepted || !c.reported) {
            EXPECT_TRUE(sink_of("test.qel").empty());
        } else {
            ASSERT_EQ(sink_of("test.qel").size(), 1u);
            auto const& info = sink_of("test.qel")[0];
            EXPECT_EQ(info.message, c.message);
            EXPECT_EQ(info.line, 2);
            EXPECT_EQ(info.column, 3);
            EXPECT_EQ(info.type, DiagnosticsInfo::MessageType::error);
        }
    }
}

TEST(FormattedMessages, StreamForm)
{
    using MessageType = DiagnosticsInfo::MessageType;
    EXPECT_EQ(streamed(DiagnosticsInfo(MessageType::warning, 12, 3, "careful", 64)), "(12,3): careful");
    EXPECT_EQ(streamed(DiagnosticsInfo(MessageType::error, -1, 0, "no place", 0)), "no place");
    EXPECT_EQ(streamed(DiagnosticsInfo(MessageType::error, 0, 0, "zero", 0)), "(0,0): zero");
}

TEST(FormattedMessages, CollectedInSinkOrder)
{
    using MessageType = DiagnosticsInfo::MessageType;
    results::Sinks sinks;
    sinks["b.qel"].emplace_back(MessageType::error, 2, 5, "second file", 0);
    sinks["a.qel"].emplace_back(MessageType::warning, 1, 1, "first", 16);
    sinks["a.qel"].emplace_back(MessageType::error, -1, 0, "unplaced", 0);
    sinks["a.qel"].emplace_back(MessageType::error_marker, -1, 7, "... marker ...", 0);

    std::vector<std::string> const expected = {
        "a.qel(1,1): first",
        "             unplaced",       // "a.qel" is 5 bytes: 13 spaces
        "             ... marker ...", //
        "b.qel(2,5): second file",
    };
    EXPECT_EQ(collect_formatted_errors(sinks), expected);
    EXPECT_TRUE(collect_formatted_errors({}).empty());
}

TEST(UnitTestContext, StrictCompilationRecordingIntoTheNamedSink)
{
    std::string const text = "X";
    auto const blackboard = unit_test::set_context(text, "named.qel");
    EXPECT_EQ(get_ctx().blackboard(), blackboard.get());
    EXPECT_TRUE(get_parser_strict());
    EXPECT_EQ(get_current_parser_filename(), "named.qel");
    EXPECT_EQ(get_error_handler().base(), text.begin());
    EXPECT_EQ(get_error_handler().position(), 1u);

    EXPECT_TRUE(compiler_warning("coded", 1, 1, 64)) << "a coded warning is not masked";
    EXPECT_EQ(blackboard->results->sinks().count("named.qel"), 1u);
}

TEST(IndentLine, EndsAtTheColumnAfterTheWidth)
{
    EXPECT_EQ(indent_line(5, "abc"), "   abc");
    EXPECT_EQ(indent_line(5, "abcdef"), "abcdef");
    EXPECT_EQ(indent_line(0, ""), " ");
    EXPECT_EQ(indent_line(2, "longer text"), "longer text");
}
