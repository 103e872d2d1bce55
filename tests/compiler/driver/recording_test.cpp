/*
 * Drives the diagnostic recording calls and checks the entries they leave and the text they echo.
 * The calls take no compilation argument: they find the Blackboard through the calling thread's
 * context, so a CompileContext has to exist on that thread before the first message. Compiler
 * messages land in the sink of the current source, application messages in the sink named "app".
 * The ignore mask, strict mode and the console echo are chosen by the options passed when the
 * context is built.
 */
#include "compile_context.hpp"

#include "compiler/driver/recording.hpp"
#include "support/captured_stream.hpp"
#include "support/fresh_thread.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using nox::compiler::DiagnosticsInfo;
using Type = DiagnosticsInfo::MessageType;
using velmor_test::CompileContext;

// Stored in place of a whole message or context that is not UTF-8, not just in place of its bad
// bytes.
std::string const invalid_utf8 = "Cannot display context, has invalid utf8 characters";

// Uses EXPECT rather than ASSERT, so one wrong entry reports every field that differs. The repeat
// count of an entry is not compared.
void expect_entry(DiagnosticsInfo const& info, Type type, int line, int column, std::string const& message,
                  std::uint32_t code)
{
    EXPECT_EQ(info.type, type);
    EXPECT_EQ(info.line, line);
    EXPECT_EQ(info.column, column);
    EXPECT_EQ(info.message, message);
    EXPECT_EQ(info.code, code);
}

// Which coded messages survive a mask; the dropped warning answers false.
TEST(Recording, MaskDropsCodesWithAnIgnoredBit)
{
    // A message is dropped when code & mask is not zero. With "0x10", code 48 (0x30) shares bit
    // 0x10 and goes, while 32 (0x20) stays. Code 0 shares no bit with any mask, so even "-1",
    // which sets them all, keeps it. Decimal and hex are both read, and "abc", which is no number,
    // masks nothing.
    struct Case {
        char const* ignore_codes; // nullptr: option absent
        long code;
        bool recorded;
    };
    Case const cases[] = {
        {nullptr, 16, true}, {nullptr, 64, true}, {nullptr, 2048, true}, {"0x10", 16, false}, {"0x10", 48, false},
        {"0x10", 32, true},  {"0x10", 0, true},   {"16", 17, false},     {"-1", 1, false},    {"-1", 0, true},
        {"0", 1024, true},   {"0x30", 16, false}, {"abc", 16, true},
    };
    for (Case const& c : cases) {
        velmor_test::CapturedStream const errors(std::cerr); // the "abc" note
        // Built anew for each case, so the sink starts empty and its size counts this case's
        // messages alone.
        CompileContext const compile =
            c.ignore_codes == nullptr ? CompileContext() : CompileContext({{"ignore_codes", c.ignore_codes}});
        std::string const label =
            std::string(c.ignore_codes ? c.ignore_codes : "(none)") + " / " + std::to_string(c.code);
        EXPECT_EQ(nox::compiler::compiler_warning("w", 1, 1, c.code), c.recorded) << label;
        nox::compiler::compiler_error("e", 1, 1, "", c.code);
        nox::compiler::compiler_note("n", 1, 1, c.code);
        // Errors and notes obey the mask as warnings do: either all three messages are stored or
        // none is.
        EXPECT_EQ(compile.sink().size(), c.recorded ? 3u : 0u) << label;
    }
}

// Only a warning keeps its code in the stored entry; errors and notes store 0 whatever code they
// were given, as 2048 and 1024 show here. The context of an error is appended to its message, "x"
// and "abc" giving "xabc".
TEST(Recording, StoredTypesPositionsAndCodes)
{
    CompileContext const compile;
    nox::compiler::compiler_error("x", 3, 4, "abc", 0);
    nox::compiler::compiler_error("y", 5, 6, "", 2048);
    EXPECT_TRUE(nox::compiler::compiler_warning("w", 12, 5, 16));
    nox::compiler::compiler_note("n", 7, 8, 1024);
    nox::compiler::compiler_error_marker("m", -1, 9);
    nox::compiler::application_error("bad option");
    nox::compiler::application_note("built");

    auto const& sink = compile.sink();
    // An assertion, because the indexing below would read past the end of a shorter sink.
    ASSERT_EQ(sink.size(), 5u);
    expect_entry(sink[0], Type::error, 3, 4, "xabc", 0);
    expect_entry(sink[1], Type::error, 5, 6, "y", 0);
    expect_entry(sink[2], Type::warning, 12, 5, "w", 16);
    expect_entry(sink[3], Type::note, 7, 8, "n", 0);
    expect_entry(sink[4], Type::error_marker, -1, 9, "m", 0);
    auto const& app = compile.sink("app");
    ASSERT_EQ(app.size(), 2u);
    // Application messages have no place in a source, which is stored as line -1 and column 0.
    expect_entry(app[0], Type::error, -1, 0, "bad option", 0);
    expect_entry(app[1], Type::note, -1, 0, "built", 0);
}

TEST(Recording, MessagesGoToTheCurrentSource)
{
    CompileContext compile;
    nox::compiler::compiler_warning("first", 1, 1, 0);
    // Affects later messages only; the first one stays under the name that was current when it was
    // recorded.
    compile.blackboard.set_source_filename("/rules/places.qel");
    nox::compiler::compiler_warning("second", 1, 1, 0);
    EXPECT_EQ(compile.sink("/rules/people.qel").size(), 1u);
    EXPECT_EQ(compile.sink("/rules/places.qel").size(), 1u);
}

TEST(Recording, TextsThatAreNotUtf8AreReplaced)
{
    CompileContext const compile;
    // 0xE9 opens a three-byte UTF-8 sequence, and nothing follows it here.
    std::string const bad = "caf\xe9";
    nox::compiler::compiler_error(bad, 1, 1, bad, 0);
    nox::compiler::compiler_error("ok:", 1, 1, bad, 0);
    nox::compiler::compiler_error(bad, 1, 1, "ctx", 0);
    nox::compiler::compiler_warning(bad, 1, 1, 0);
    nox::compiler::compiler_note("\xc3", 1, 1, 0);
    nox::compiler::compiler_error_marker(" ...\xff ...", -1, 1);
    nox::compiler::application_error(bad);
    nox::compiler::application_note(bad);
    // The length is passed because the text holds a NUL, at which the constructor without a length
    // would stop. The 12 bytes include the two of the accented letter, the NUL and the final tab,
    // and all of them are valid UTF-8.
    std::string const valid("caf\xc3\xa9 \0 nul\t", 12);
    nox::compiler::compiler_warning(valid, 1, 1, 0); // stays as it is

    auto const& sink = compile.sink();
    ASSERT_EQ(sink.size(), 7u);
    // Message and context are checked separately and then joined, so one bad half leaves the other
    // readable and two bad halves give the replacement twice.
    EXPECT_EQ(sink[0].message, invalid_utf8 + invalid_utf8);
    EXPECT_EQ(sink[1].message, "ok:" + invalid_utf8);
    EXPECT_EQ(sink[2].message, invalid_utf8 + "ctx");
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(sink[i].message, invalid_utf8) << i;
    }
    EXPECT_EQ(sink[6].message, valid);
    for (auto const& info : compile.sink("app")) {
        EXPECT_EQ(info.message, invalid_utf8);
    }
}

TEST(Recording, StrictWarningIsAnErrorInStrictMode)
{
    {
        // In strict mode the entry becomes an error and, like other errors, loses its code: 16 is
        // stored as 0.
        CompileContext const compile({{"strict", "true"}});
        nox::compiler::compiler_strict_warning("s", 2, 3, 16);
        ASSERT_EQ(compile.sink().size(), 1u);
        expect_entry(compile.sink()[0], Type::error, 2, 3, "s", 0);
    }
    {
        // Without strict mode it is an ordinary warning under the mask: 16 is dropped, 8 is kept
        // with its code.
        CompileContext const compile({{"ignore_codes", "16"}});
        nox::compiler::compiler_strict_warning("s", 2, 3, 16);
        nox::compiler::compiler_strict_warning("t", 2, 3, 8);
        ASSERT_EQ(compile.sink().size(), 1u);
        expect_entry(compile.sink()[0], Type::warning, 2, 3, "t", 8);
    }
}

TEST(Recording, WithoutBlackboardNothingIsRecorded)
{
    // A new thread starts with no Blackboard in its context, whatever earlier tests left on this
    // one. Recording is then a silent no-op and the error queries answer "none", but asking for
    // the sinks throws, as there are none to return.
    velmor_test::run_on_fresh_thread([] {
        ASSERT_EQ(nox::compiler::get_ctx().blackboard(), nullptr);
        EXPECT_FALSE(nox::compiler::compiler_warning("w", 1, 1, 0));
        nox::compiler::compiler_error("e", 1, 1, "ctx", 0);
        nox::compiler::compiler_note("n", 1, 1, 0);
        nox::compiler::compiler_error_marker("m", -1, 0);
        nox::compiler::compiler_strict_warning("s", 1, 1, 0);
        nox::compiler::application_error("a");
        nox::compiler::application_note("a");
        EXPECT_FALSE(nox::compiler::results::has_errors());
        EXPECT_EQ(nox::compiler::results::count_errors(), 0u);
        EXPECT_THROW(nox::compiler::results::sinks(), std::logic_error);
    });
}

// Lexicon workers record into the compiling Blackboard from their own threads.
TEST(Recording, WorkerThreadsRecordIntoOneCompilation)
{
    CompileContext compile;
    constexpr int workers = 8;
    constexpr int per_worker = 200;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&compile, w] {
            // The context belongs to the thread, so each worker has to be pointed at the shared
            // Blackboard before it records; otherwise its warnings would be lost.
            nox::compiler::get_ctx().set_blackboard(&compile.blackboard);
            for (int i = 0; i < per_worker; ++i) {
                // Worker number in the text and index in the line make each warning distinct.
                // Equal ones would be merged into one entry with a count, and the total of 8 * 200
                // = 1600 would not be reached.
                nox::compiler::compiler_warning("w" + std::to_string(w), i, 0, 1);
            }
        });
    }
    // Joined before the sink is read, so no worker is still appending to it.
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(compile.sink().size(), static_cast<std::size_t>(workers * per_worker));
    // Workers may interleave in any way, so one expected line is kept per worker.
    std::vector<int> next_line(workers, 0);
    for (auto const& info : compile.sink()) {
        int const worker = std::stoi(info.message.substr(1));
        EXPECT_EQ(info.line, next_line[worker]++); // each worker's messages in its own order
    }
}

// The console echo, byte for byte.
TEST(ConsoleEcho, LinesOfEachType)
{
    // Warnings show a code that is not 0 in hex, 16 as (0x10) and 2048 as (0x800); the note's 1024
    // is not shown. A line of -1 leaves out line and column, and application messages have an
    // empty source name, hence the leading colon.
    CompileContext const compile({{"result_type", "console"}});
    velmor_test::CapturedStream const out(std::cout);
    nox::compiler::compiler_warning("use (.)+", 12, 5, 16);
    nox::compiler::compiler_error("missing", 3, 4, "", 0);
    nox::compiler::compiler_error("unplaced", -1, 0, "", 0);
    nox::compiler::compiler_note("tested", 1, 1, 1024);
    nox::compiler::compiler_warning("big code", 2, 2, 2048);
    nox::compiler::application_error("No qel files.");
    nox::compiler::application_note("done");
    EXPECT_EQ(out.text(), "/rules/people.qel:12:5:warning:(0x10) use (.)+\n"
                          "/rules/people.qel:3:4:error:missing\n"
                          "/rules/people.qel:error:unplaced\n"
                          "/rules/people.qel:1:1:note:tested\n"
                          "/rules/people.qel:2:2:warning:(0x800) big code\n"
                          ":error:No qel files.\n"
                          ":note:done\n");
}

// A marker is indented by the width of the prefix of the last entry that was not a marker, so that
// it lines up with that entry's message. Its own line and column matter only when there is no such
// entry.
TEST(ConsoleEcho, MarkersStartUnderTheMessageOfTheirEntry)
{
    CompileContext const compile({{"result_type", "console"}}, "/r/a.qel");
    velmor_test::CapturedStream const out(std::cout);
    // No earlier entry: the marker's own line and column and "unknown".
    nox::compiler::compiler_error_marker("alone", -1, 7);
    nox::compiler::compiler_error("Invalid syntax", 12, 10, "", 0);
    nox::compiler::compiler_error_marker(" ...ab ...", -1, 10);
    // A second marker still lines up with the error: the marker before it does not take over as
    // the entry to align with.
    nox::compiler::compiler_error_marker("------^", -1, 10);
    nox::compiler::compiler_warning("w", 3, 1, 0);
    nox::compiler::compiler_error_marker("under w", -1, 1);

    std::string const name = "/r/a.qel";
    std::string const error_line = name + ":12:10:error:";
    std::string const warning_line = name + ":3:1:warning:";
    // The first indent is the width of "/r/a.qel:-1:7:unknown:": 8 for the name, 4 colons, 2 for
    // "-1", 1 for "7" and 7 for "unknown", 22 in all.
    EXPECT_EQ(out.text(), std::string(name.size() + 4 + 2 + 1 + 7, ' ') + "alone\n" + error_line + "Invalid syntax\n" +
                              std::string(error_line.size(), ' ') + " ...ab ...\n" +
                              std::string(error_line.size(), ' ') + "------^\n" + warning_line + "w\n" +
                              std::string(warning_line.size(), ' ') + "under w\n");
}

TEST(ConsoleEcho, JsonModePrintsNothing)
{
    // Without a result_type option, messages are recorded but not echoed.
    CompileContext const compile;
    velmor_test::CapturedStream const out(std::cout);
    nox::compiler::compiler_warning("w", 1, 1, 0);
    nox::compiler::compiler_error_marker("m", -1, 1);
    nox::compiler::application_error("a");
    EXPECT_EQ(out.text(), "");
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
