/*
 * Checks the JSON answer of a compilation: "return", which is false once an error is recorded, and
 * "sink", which maps each source name to its entries. Entries are recorded through the thread's
 * current context, merged when a warning repeats, and then written by to_string into a buffer that
 * each thread has for itself. The results object behind them is shared state: begin_reading
 * changes how repeats are counted, and reset empties both the sinks and the calling thread's
 * buffer.
 */
#include "compile_context.hpp"

#include "compiler/driver/recording.hpp"
#include "support/fresh_thread.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

namespace results = nox::compiler::results;
using velmor_test::CompileContext;

// Copies the C string into a std::string, so that the expectations compare contents; two char
// pointers would be compared by address.
std::string answer(CompileContext const& compile)
{
    return results::to_string(compile.blackboard);
}

TEST(CompileAnswer, NoDiagnostics)
{
    CompileContext const compile;
    EXPECT_EQ(answer(compile), R"({"return":true,"sink":{}})");
    EXPECT_FALSE(results::has_errors());
    // An empty object, not null: a default-constructed json value would not compare equal to it.
    EXPECT_EQ(results::format_results(compile.blackboard.results->sinks()), nlohmann::json::object());
}

TEST(CompileAnswer, KeysInByteOrderAndOnlyWhenSet)
{
    CompileContext const compile;
    nox::compiler::compiler_warning("use (.)+", 12, 5, 16);
    nox::compiler::compiler_warning("caf\xc3\xa9", 1, 0, 0);
    nox::compiler::compiler_error_marker(" ...ab ...", -1, 3);
    EXPECT_EQ(answer(compile), R"({"return":true,"sink":{"/rules/people.qel":[)"
                               R"({"code":16,"column":5,"line":12,"msg":"use (.)+","type":"warning"},)"
                               R"({"column":0,"line":1,"msg":"café","type":"warning"},)"
                               R"({"msg":" ...ab ...","type":"error_marker"}]}})");
}

// A warning again at its position with its code and text is counted with the
// first (also one recorded again from a piece parsed apart, with its count);
// one that differs in any of these, an error or a note stays apart.
TEST(CompileAnswer, RepeatedWarningIsListedOnceWithItsCount)
{
    CompileContext const compile;
    for (int i = 0; i < 3; ++i) {
        nox::compiler::compiler_warning("w", 2, 0, 8);
        nox::compiler::compiler_warning("v", 2, 0, 8);
    }
    // An entry that already stands for 4 reports. It matches the "v" warning in line, column, code
    // and text, so its count is added to the 3 made above: 3 + 4 = 7.
    nox::compiler::DiagnosticsInfo apart(nox::compiler::DiagnosticsInfo::MessageType::warning, 2, 0, "v", 8);
    apart.count = 4;
    nox::compiler::record_diagnostic("/rules/people.qel", apart);
    // Each of the next three warnings differs from the first "w" in one respect, line, column or
    // code, and so gets an entry of its own.
    nox::compiler::compiler_warning("w", 3, 0, 8);
    nox::compiler::compiler_warning("w", 2, 1, 8);
    nox::compiler::compiler_warning("w", 2, 0, 0);
    nox::compiler::compiler_note("w", 2, 0, 0);
    nox::compiler::compiler_note("w", 2, 0, 0);
    nox::compiler::compiler_error("e", 2, 0, "", 0);
    nox::compiler::compiler_error("e", 2, 0, "", 0);
    // A merged warning keeps the place of its first report. The two lines with counts use the raw
    // string delimiter x, because the )" after "times" would end a plain R"( literal.
    EXPECT_EQ(answer(compile), R"({"return":false,"sink":{"/rules/people.qel":[)"
                               R"x({"code":8,"column":0,"line":2,"msg":"w (reported 3 times)","type":"warning"},)x"
                               R"x({"code":8,"column":0,"line":2,"msg":"v (reported 7 times)","type":"warning"},)x"
                               R"({"code":8,"column":0,"line":3,"msg":"w","type":"warning"},)"
                               R"({"code":8,"column":1,"line":2,"msg":"w","type":"warning"},)"
                               R"({"column":0,"line":2,"msg":"w","type":"warning"},)"
                               R"({"column":0,"line":2,"msg":"w","type":"note"},)"
                               R"({"column":0,"line":2,"msg":"w","type":"note"},)"
                               R"({"column":0,"line":2,"msg":"e","type":"error"},)"
                               R"({"column":0,"line":2,"msg":"e","type":"error"}]}})");
    // Repeated errors are not merged, so both count.
    EXPECT_EQ(results::count_errors(), 2u);

    // Counted afresh after a reset.
    compile.blackboard.results->reset();
    nox::compiler::compiler_warning("w", 2, 0, 8);
    EXPECT_EQ(answer(compile), R"({"return":true,"sink":{"/rules/people.qel":[)"
                               R"({"code":8,"column":0,"line":2,"msg":"w","type":"warning"}]}})");
}

// A source read again (parsed once more) reports its warnings again: a place
// counts by the most times one reading reported it, not once per reading.
// Without a reading begun, and within one, every report counts.
TEST(CompileAnswer, ReadingASourceAgainRepeatsNoWarning)
{
    CompileContext const compile;
    std::string const source = compile.blackboard.source_filename();
    auto& recorded = *compile.blackboard.results;
    // Position and code are fixed, so the text alone decides which reports belong together.
    auto const warn = [](char const* text, int times) {
        for (int i = 0; i < times; ++i) {
            nox::compiler::compiler_warning(text, 2, 0, 8);
        }
    };
    // No reading has begun yet, so both reports count, and the readings begun later leave that
    // total alone.
    warn("before", 2);
    recorded.begin_reading(source);
    warn("once", 1);
    warn("twice", 2);
    nox::compiler::DiagnosticsInfo apart(nox::compiler::DiagnosticsInfo::MessageType::warning, 2, 0, "apart", 8);
    apart.count = 4;
    nox::compiler::record_diagnostic(source, apart);
    for (int reading = 0; reading < 2; ++reading) {
        // These two readings repeat the counts of the first, so the highest per reading stays 1, 2
        // and 4. Adding them up would give 3, 6 and 12.
        recorded.begin_reading(source);
        warn("once", 1);
        warn("twice", 2);
        nox::compiler::record_diagnostic(source, apart);
    }
    // A later reading that reports it more often counts so; another
    // source's reading begun meanwhile does not end this one.
    recorded.begin_reading(source);
    warn("once", 3);
    warn("twice", 2);
    recorded.begin_reading("/rules/other.qel");
    // Still part of the fourth reading of this source, whose two reports of "twice" become three,
    // above the earlier highest of 2.
    warn("twice", 1);
    std::vector<std::string> shown;
    for (auto const& info : compile.sink()) {
        shown.push_back(nox::compiler::shown_message(info));
    }
    // "apart" keeps its 4 although the last reading did not report it: a lower count in a later
    // reading takes nothing away.
    EXPECT_EQ(shown, (std::vector<std::string>{"before (reported 2 times)", "once (reported 3 times)",
                                               "twice (reported 3 times)", "apart (reported 4 times)"}));
}

// Notes and markers leave "return" true. An application error fails the compilation just as a
// compiler error does, and count_errors adds up over the sinks: one in "app" and one in the source
// give 2.
TEST(CompileAnswer, AnyErrorFailsTheCompilation)
{
    CompileContext compile;
    nox::compiler::compiler_note("n", 1, 1, 0);
    nox::compiler::compiler_error_marker("m", -1, 1);
    EXPECT_FALSE(results::has_errors());
    EXPECT_EQ(nlohmann::json::parse(answer(compile))["return"], true);

    nox::compiler::application_error("No qel files to compile or data to compile.");
    EXPECT_TRUE(results::has_errors());
    nox::compiler::compiler_error("e", 1, 1, "", 0);
    EXPECT_EQ(results::count_errors(), 2u);
    // "app" is sorted among the source names; it comes last here because '/' (0x2F) is below 'a'
    // (0x61). Its entry has line -1, so neither line nor column is written.
    EXPECT_EQ(answer(compile), R"({"return":false,"sink":{"/rules/people.qel":[)"
                               R"({"column":1,"line":1,"msg":"n","type":"note"},)"
                               R"({"msg":"m","type":"error_marker"},)"
                               R"({"column":1,"line":1,"msg":"e","type":"error"}],)"
                               R"("app":[{"msg":"No qel files to compile or data to compile.","type":"error"}]}})");
}

// Recorded in the order z, A, but written by byte value: 'A' (0x41), 'e' (0x65), 'z' (0x7A). Upper
// case therefore comes before all lower case.
TEST(CompileAnswer, SourcesInByteOrderOfTheirNames)
{
    CompileContext compile({}, "/rules/z.qel");
    nox::compiler::compiler_warning("later", 1, 1, 0);
    compile.blackboard.set_source_filename("/rules/A.qel");
    nox::compiler::compiler_warning("earlier", 1, 1, 0);
    // Looking a name up with [] creates its sink. A sink without entries is still listed, as an
    // empty array, and does not affect "return".
    compile.blackboard.results->sinks()["/rules/empty.qel"];
    EXPECT_EQ(answer(compile), R"({"return":true,"sink":{"/rules/A.qel":[)"
                               R"({"column":1,"line":1,"msg":"earlier","type":"warning"}],)"
                               R"("/rules/empty.qel":[],)"
                               R"("/rules/z.qel":[{"column":1,"line":1,"msg":"later","type":"warning"}]}})");
}

// A source name that is not UTF-8 cannot throw out of a finished compilation:
// its bad bytes are written "\xE9", so names that differ only in them stay
// apart.
TEST(CompileAnswer, NameThatIsNotUtf8IsWrittenWithItsBadBytesSpelt)
{
    // Names are treated differently from messages, which are replaced whole: that would give both
    // sources here the same key. The backslash put into the name is escaped once by JSON and once
    // more in the C++ literal, hence four of them below.
    CompileContext compile({}, "/rules/caf\xe9.qel");
    nox::compiler::compiler_warning("w", 1, 1, 0);
    compile.blackboard.set_source_filename("/rules/caf\xe8.qel");
    nox::compiler::compiler_warning("v", 1, 1, 0);
    EXPECT_EQ(answer(compile),
              "{\"return\":true,\"sink\":{"
              "\"/rules/caf\\\\xE8.qel\":[{\"column\":1,\"line\":1,"
              "\"msg\":\"v\",\"type\":\"warning\"}],"
              "\"/rules/caf\\\\xE9.qel\":[{\"column\":1,\"line\":1,\"msg\":\"w\",\"type\":\"warning\"}]}}");
}

TEST(CompileAnswer, ResetEmptiesTheSinksAndTheBuffer)
{
    CompileContext const compile;
    nox::compiler::compiler_error("e", 1, 1, "", 0);
    // Examined before the reset, which empties the buffer that holds the answer.
    char const* const text = results::to_string(compile.blackboard);
    ASSERT_NE(std::string(text).find("false"), std::string::npos);
    compile.blackboard.results->reset();
    // Has to come before the next call of answer, which fills the buffer again.
    EXPECT_TRUE(results::api_error_info_buffer.empty());
    EXPECT_EQ(answer(compile), R"({"return":true,"sink":{}})");
}

TEST(CompileAnswer, EachThreadHasItsOwnBuffer)
{
    CompileContext const compile;
    nox::compiler::compiler_error("e", 1, 1, "", 0);
    // A copy to compare with at the end; the other thread writes an answer of its own in between.
    std::string const here = results::to_string(compile.blackboard);
    velmor_test::run_on_fresh_thread([] {
        EXPECT_TRUE(results::api_error_info_buffer.empty());
        // Becomes the current compilation of the new thread only, so the error recorded outside
        // does not appear in its answer.
        CompileContext const other;
        EXPECT_EQ(std::string(results::to_string(other.blackboard)), R"({"return":true,"sink":{}})");
    });
    EXPECT_EQ(results::api_error_info_buffer, here);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
