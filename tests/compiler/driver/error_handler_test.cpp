/*
 * Checks what the parser's error handler records for a failure: an error entry with line and
 * column, then a marker with the text around the error and one with a caret under it. The handler
 * is reached in two ways, through a small Spirit grammar that fails on an expectation and by
 * direct calls with chosen iterators. Each of these cases runs on a fresh thread with a
 * CompileContext of its own, whose sink is then compared by expect_failure. The remaining tests
 * cover the console form of the entries and the table of messages that the handler consults.
 */
#include "compile_context.hpp"

#include "compiler/driver/error_handler.hpp"
#include "support/captured_stream.hpp"
#include "support/fresh_thread.hpp"

#include <boost/phoenix/core.hpp>
#include <boost/phoenix/function.hpp>
#include <boost/spirit/include/qi.hpp>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

namespace qi = boost::spirit::qi;
using nox::compiler::Diagnostics;
using nox::compiler::DiagnosticsInfo;
using nox::compiler::SourceIterator;
using velmor_test::CompileContext;
using velmor_test::run_on_fresh_thread;

// Pairs "ab", each after any blanks and line breaks; a pair that is not
// complete fails through the handler, which ends the text.
struct PairGrammar : qi::grammar<SourceIterator> {
    // Parsing starts at text, which also matches no pair at all. A failed pair therefore ends the
    // repetition, but the parse as a whole still returns true.
    PairGrammar() : PairGrammar::base_type(text)
    {
        // In C++ >> binds tighter than >, so blanks and 'a' form a plain sequence and only 'b' is
        // an expectation. A missing 'a' just ends the list; a missing 'b' after an 'a' calls the
        // handler.
        pair = *(qi::lit(' ') | qi::lit('\t') | qi::lit('\r') | qi::lit('\n')) >> qi::lit('a') > qi::lit('b');
        text = *pair;
        // Spirit passes the start of the failed rule, the end of the text, the place of the error
        // and what was expected. The table is held by reference, so messages added after the
        // grammar was built are still found.
        qi::on_error<qi::fail>(pair, handler(boost::phoenix::ref(nox::compiler::get_parser_diagnostics()),
                                             std::string("gr_pair"), qi::_1, qi::_2, qi::_3, qi::_4));
    }
    boost::phoenix::function<nox::compiler::parser::ErrorHandlerImpl> const handler;
    qi::rule<SourceIterator> pair, text;
};

struct Failure {
    int line;
    int column;
    std::string context;
    std::string caret;
};

// The three entries of one failure: the error, then the context and caret markers.
void expect_failure(std::vector<DiagnosticsInfo> const& sink, std::string const& message, Failure const& f)
{
    using Type = DiagnosticsInfo::MessageType;
    // Stops here on a wrong count, as the checks below index three entries.
    ASSERT_EQ(sink.size(), 3u);
    EXPECT_EQ(sink[0].type, Type::error);
    EXPECT_EQ(sink[0].message, message);
    EXPECT_EQ(sink[0].line, f.line);
    EXPECT_EQ(sink[0].column, f.column);
    EXPECT_EQ(sink[0].code, 0u);
    EXPECT_EQ(sink[1].type, Type::error_marker);
    EXPECT_EQ(sink[1].message, f.context);
    EXPECT_EQ(sink[2].type, Type::error_marker);
    EXPECT_EQ(sink[2].message, f.caret);
    for (std::size_t i = 1; i < 3; ++i) {
        // Markers have no line of their own, only the column of their error.
        EXPECT_EQ(sink[i].line, -1);
        EXPECT_EQ(sink[i].column, f.column);
    }
}

// Four of the dashes stand under the leading " ..." and the rest under the context before the
// error: "ax" fails at 'x', one character in, which gives 4 + 1 = 5.
std::string dashes(std::size_t n)
{
    return std::string(n, '-') + "^";
}

TEST(ErrorHandler, FiresThroughSpirit)
{
    struct Case {
        char const* text;
        Failure failure;
    };
    // Columns count from the start of the failed pair or from the last line break after it. In "ab
    // ab a\r\nab" the pair starts at the blank before the last 'a', so the error two characters on
    // is in column 3. A tab takes four columns but one place in the context: in "ab\n\tax" the
    // column is 1 + 4 + 1 = 6, while the caret follows 4 + 3 dashes for the line break, the tab
    // and 'a'.
    Case const cases[] = {
        {"ax", {1, 2, " ...ax ...", dashes(5)}},                                   // at the start of the text
        {"ab\n\tax", {2, 6, " ...  ax ...", dashes(7)}},                           // after a tab
        {"ab ab a\r\nab", {1, 3, " ... a  ...", dashes(6)}},                       // before CR/LF
        {"ab\ra\rab", {2, 2, " ... a  ...", dashes(6)}},                           // lone CR
        {"abab ab a", {1, 3, " ... a ...", dashes(6)}},                            // at the end
        {"ax\xc3\xa9\xc3\xa9z", {1, 2, " ...ax\xc3\xa9\xc3\xa9z ...", dashes(5)}}, // bytes above 0x7f
    };
    for (Case const& c : cases) {
        run_on_fresh_thread([&c] {
            CompileContext const compile;
            PairGrammar const grammar;
            // The iterators point into this string, so it has to live as long as they do.
            std::string const source = c.text;
            SourceIterator first(source.begin());
            SourceIterator const last(source.end());
            EXPECT_TRUE(qi::parse(first, last, grammar)) << c.text;
            SCOPED_TRACE(c.text);
            expect_failure(compile.sink(), "Invalid syntax: expected literal-char in gr_pair", c.failure);
        });
    }
}

TEST(ErrorHandler, MessageOfTheTagBeforeThatOfTheRule)
{
    run_on_fresh_thread([] {
        CompileContext const compile;
        auto& table = nox::compiler::get_parser_diagnostics();
        table.add("gr_pair", "A pair is written ab.");
        PairGrammar const grammar;
        std::string const source = "a";
        SourceIterator first(source.begin());
        qi::parse(first, SourceIterator(source.end()), grammar);
        table.add("literal-char", "Expected a character.");
        first = SourceIterator(source.begin());
        qi::parse(first, SourceIterator(source.end()), grammar);
        // Two failures of three entries each, so entry 3 is the error of the second parse. By then
        // both names have a message, and that of "literal-char" wins.
        ASSERT_EQ(compile.sink().size(), 6u);
        EXPECT_EQ(compile.sink()[0].message, "A pair is written ab.");
        EXPECT_EQ(compile.sink()[3].message, "Expected a character.");
    });
}

// Direct calls: `where` anywhere in [first, last], on any bytes.
TEST(ErrorHandler, WalksStayInsideTheRuleOnAnyBytes)
{
    struct Case {
        std::string text;
        std::size_t first, where;
        Failure failure;
    };
    std::string const invalid = "Cannot display context, has invalid utf8 characters";
    // The long ASCII text shows nine characters on either side of the error: with where at 18,
    // from '9' at 9 to 'q' at 26. In the text of longer sequences column and caret count bytes:
    // ten bytes before 'z' give column 11 and 4 + 10 dashes. Where the context cannot be shown,
    // the caret still has the length it would have had under it.
    Case const cases[] = {
        {"abc", 0, 0, {1, 1, " ...abc ...", dashes(4)}},
        {"", 0, 0, {1, 1, " ... ...", dashes(4)}},
        {"0123456789abcdefghijklmnopqrstuvwxyz", 0, 18, {1, 19, " ...9abcdefghijklmnopq ...", dashes(13)}},
        {"xyz0123456789", 3, 13, {1, 11, " ...123456789 ...", dashes(13)}}, // columns count from first
        {"xx\nabc\n", 4, 4, {2, 1, " ...bc  ...", dashes(4)}},              // where at first
        {"\t\t\t", 0, 3, {1, 13, " ...    ...", dashes(7)}},
        {"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z",
         0,
         10,
         {1, 11, " ...a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z ...", dashes(14)}},
        {"\xff\xfe\x80q\xc3", 0, 3, {1, 4, invalid, dashes(7)}},
        {"\xe2\x82q", 1, 2, {1, 2, invalid, dashes(5)}}, // a cut sequence reaching over first
        {"q\xc3", 0, 1, {1, 2, invalid, dashes(5)}},     // a sequence cut by last
        {std::string("a\0b\0c", 5), 0, 2, {1, 3, std::string(" ...a\0b\0c ...", 13), dashes(6)}},
        {"a\r\rb", 0, 1, {1, 2, " ...a  ...", dashes(5)}},
    };
    for (Case const& c : cases) {
        run_on_fresh_thread([&c] {
            // GoogleTest keeps traces per thread, so this has to be set inside the lambda.
            SCOPED_TRACE(c.text);
            CompileContext const compile;
            SourceIterator first(c.text.begin());
            for (std::size_t i = 0; i < c.first; ++i) {
                ++first;
            }
            SourceIterator where = first;
            for (std::size_t i = c.first; i < c.where; ++i) {
                ++where;
            }
            nox::compiler::parser::ErrorHandlerImpl const handler;
            handler(nox::compiler::get_parser_diagnostics(), "gr_test", first, SourceIterator(c.text.end()), where,
                    boost::spirit::info("gr_inner"));
            expect_failure(compile.sink(), "Invalid syntax: expected gr_inner in gr_test", c.failure);
        });
    }
}

TEST(ErrorHandler, ConsoleShowsTheMarkersUnderTheMessage)
{
    run_on_fresh_thread([] {
        CompileContext const compile({{"result_type", "console"}}, "/r/p.qel");
        velmor_test::CapturedStream const out(std::cout);
        PairGrammar const grammar;
        std::string const source = "ab\n  ax";
        SourceIterator first(source.begin());
        qi::parse(first, SourceIterator(source.end()), grammar);
        // The markers are indented by the length of this prefix, so they line up with the message.
        // Column 4 is two blanks and 'a' before 'x'; the caret has 4 + 4 dashes, as the line break
        // is shown as a blank too.
        std::string const head = "/r/p.qel:2:4:error:";
        EXPECT_EQ(out.text(), head + "Invalid syntax: expected literal-char in gr_pair\n" +
                                  std::string(head.size(), ' ') + " ...   ax ...\n" + std::string(head.size(), ' ') +
                                  "--------^\n");
    });
}

TEST(ParserDiagnostics, FirstMessageOfANameStays)
{
    Diagnostics table;
    EXPECT_EQ(table["gr_rule"], nullptr);
    table.add("gr_rule", "first");
    table.add("gr_rule", "second");
    table.add("gr_other", "other");
    EXPECT_STREQ(table["gr_rule"], "first");
    EXPECT_STREQ(table["gr_other"], "other");
    // The refused second message for "gr_rule" adds no entry.
    EXPECT_EQ(table.table().size(), 2u);
    EXPECT_THROW(table.add(nullptr, "m"), std::invalid_argument);
    EXPECT_THROW(table.add("n", nullptr), std::invalid_argument);
    EXPECT_THROW(table[nullptr], std::invalid_argument);
}

TEST(ParserDiagnostics, CheckEntryReportsAConflict)
{
    Diagnostics table;
    table.add("gr_rule", "first");
    velmor_test::CapturedStream const errors(std::cerr);
    EXPECT_TRUE(nox::compiler::check_entry(table.table(), "gr_new", "any"));
    // The same text for a known name is no conflict; only a different one is reported.
    EXPECT_TRUE(nox::compiler::check_entry(table.table(), "gr_rule", "first"));
    EXPECT_EQ(errors.text(), "");
    EXPECT_FALSE(nox::compiler::check_entry(table.table(), "gr_rule", "second"));
    EXPECT_EQ(errors.text(), "grammar error: [gr_rule] already in the error messages with another message: "
                             "[second] and [first]");
    EXPECT_THROW(nox::compiler::check_entry(table.table(), nullptr, "m"), std::invalid_argument);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
