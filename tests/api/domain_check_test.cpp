/*
 * Checks how a compiler's JSON answer becomes printed diagnostics and a return value, and how a
 * whole domain build reports through a message string. The first two tests feed hand-written
 * answers straight to display_return_message, one with a table of well-formed answers, the other
 * with answers that raise a JSON exception. The last test runs nox::check_domain_file on real
 * source folders, so the positions in its diagnostics are computed by the build. There, one
 * message string is carried from call to call, and the order of the calls matters.
 */
#include "api/domain_check.hpp"

#include "support/temp_dir.hpp"
#include "velmor_compiler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>

using nlohmann::json;

namespace {

// Flushes are counted: every printed line must reach its stream at once.
class CountingBuffer : public std::stringbuf {
public:
    int flushes = 0;

protected:
    // Flushing an ostream reaches its buffer through pubsync, which calls this override. Passing
    // on the base result keeps the stream's state as it would be without the counter.
    int sync() override
    {
        ++flushes;
        return std::stringbuf::sync();
    }
};

struct Printed {
    int answer;
    std::string text;
    int flushes;
};

// Each call gets a fresh buffer, so the text and the flush count belong to that call alone.
Printed display(char const* answer, bool indent_markers)
{
    CountingBuffer buffer;
    std::ostream out(&buffer);
    int const value = velmor::compiler::display_return_message(answer, out, indent_markers);
    return {value, buffer.str(), buffer.flushes};
}

} // namespace

TEST(CompilerAnswerDisplay, PrintsOneFlushedLinePerDiagnostic)
{
    // The text is the complete expected output, not a part of it; an empty one means that nothing
    // may be printed.
    struct Case {
        char const* name;
        char const* answer;
        bool indent_markers;
        int value;
        char const* text;
    };
    // Position and type are printed only when a diagnostic has both line and column: a line of 4
    // alone gives "r.qel:m", while -1 for both still counts as present and gives "r.qel:-1:-1:". A
    // source with an empty list, like B.qel, prints nothing, and a true "return" silences the
    // whole sink.
    Case const cases[] = {
        {"success", R"({"return":true,"sink":{"a.qel":[{"msg":"m","type":"error"}]}})", true, 0, ""},
        {"success without sink", R"({"return":true})", true, 0, ""},
        {"failure without sink", R"({"return":false})", true, -1, ""},
        {"positioned error and its markers",
         R"({"return":false,"sink":{"rules.qel":[
            {"code":0,"column":5,"line":12,"msg":"no such concept","type":"error"},
            {"msg":" ... x ...","type":"error_marker"},{"msg":"----^","type":"error_marker"}]}})",
         true, -1,
         "rules.qel:12:5:\"error\" no such concept\n"
         "                    ... x ...\n"
         "                   ----^\n"},
        {"markers without indent are diagnostics like any other",
         R"({"return":false,"sink":{"r.qel":[{"msg":"^","type":"error_marker"},
            {"column":1,"line":2,"msg":"m","type":"error_marker"}]}})",
         false, -1, "r.qel:^\nr.qel:2:1:\"error_marker\" m\n"},
        {"diagnostic without line", R"({"return":false,"sink":{"r.qel":[{"msg":"cannot read","type":"error"}]}})", true,
         -1, "r.qel:cannot read\n"},
        {"line and column of -1",
         R"({"return":false,"sink":{"r.qel":[{"column":-1,"line":-1,"msg":"m","type":"warning"}]}})", true, -1,
         "r.qel:-1:-1:\"warning\" m\n"},
        {"sources in name order, diagnostics in answer order",
         R"({"return":false,"sink":{"b.qel":[{"msg":"b1","type":"note"},{"msg":"b2","type":"note"}],
            "a.qel":[{"msg":"a1","type":"error"}],"B.qel":[]}})",
         true, -1, "a.qel:a1\nb.qel:b1\nb.qel:b2\n"},
        {"type as JSON string, message as plain text",
         R"({"return":false,"sink":{"r.qel":[{"column":2,"line":1,"msg":"say \"x\"\ty","type":"odd \"type\""}]}})",
         true, -1, "r.qel:1:2:\"odd \\\"type\\\"\" say \"x\"\ty\n"},
        {"missing type and msg print empty",
         R"({"return":false,"sink":{"r.qel":[{"column":2,"line":1},{"type":"error"}]}})", true, -1,
         "r.qel:1:2:\"\" \nr.qel:\n"},
        {"line without column prints without position",
         R"({"return":false,"sink":{"r.qel":[{"line":4,"msg":"m","type":"error"}]}})", true, -1, "r.qel:m\n"},
    };
    for (Case const& c : cases) {
        Printed const printed = display(c.answer, c.indent_markers);
        EXPECT_EQ(printed.answer, c.value) << c.name;
        EXPECT_EQ(printed.text, c.text) << c.name;
        // One flush per newline: the row with sources a.qel and b.qel prints three lines and needs
        // three flushes, and a row without output needs exactly none.
        EXPECT_EQ(printed.flushes, static_cast<int>(std::count(printed.text.begin(), printed.text.end(), '\n')))
            << c.name;
    }
    // A null answer counts as a failed build with nothing to print; it raises no exception.
    EXPECT_EQ(display(nullptr, true).answer, -1);
    EXPECT_EQ(display(nullptr, true).text, "");
}

TEST(CompilerAnswerDisplay, MalformedAnswersRaiseTheJsonLibrarysErrors)
{
    struct Case {
        char const* answer;
        char const* error; // a part of the message
    };
    // The rows go wrong at ever deeper levels: the text, the top value, "return", "sink", a
    // source's list, a diagnostic and then its fields. A missing "return" reads as null and fails
    // the conversion to boolean, so it is not taken for a failed build.
    Case const cases[] = {
        {"not json", "parse error"},
        {"", "parse error"},
        {"[]", "cannot use operator[] with a string argument with array"},
        {R"({"sink":{}})", "type must be boolean, but is null"},
        {R"({"return":"false"})", "type must be boolean, but is string"},
        {R"({"return":false,"sink":[]})", "type must be object, but is array"},
        {R"({"return":false,"sink":{"r.qel":{}}})", "type must be array, but is object"},
        {R"({"return":false,"sink":{"r.qel":["error"]}})", "cannot use operator[] with a string argument with string"},
        {R"({"return":false,"sink":{"r.qel":[{"msg":"m","type":1}]}})", "type must be string, but is number"},
        {R"({"return":false,"sink":{"r.qel":[{"msg":["m"],"type":"error"}]}})", "type must be string, but is array"},
        {R"({"return":false,"sink":{"r.qel":[{"column":1,"line":"1","msg":"m","type":"e"}]}})",
         "type must be number, but is string"},
    };
    for (Case const& c : cases) {
        std::ostringstream out;
        try {
            velmor::compiler::display_return_message(c.answer, out, true);
            // Reached only when the call did not throw. The handler below takes parse and type
            // errors alike through their common base, and the message part tells them apart.
            ADD_FAILURE() << c.answer << ": no error";
        } catch (json::exception const& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.error)) << c.answer;
        }
    }
}

TEST(DomainCheck, AnswersZeroOnlyForASuccessfulBuild)
{
    velmor_test::TempDir sources;
    sources.write("empty.qel", "// no rules yet\n");
    sources.write("good.qel", "lexicon:{ a } = Aa;\n");
    // Starts with a text so that the checks after each successful build can show the message was
    // left alone.
    std::string message = "kept";
    json const options = {{"domains", sources.path().string()}};
    EXPECT_EQ(nox::check_domain_file(options.dump(), message), 0);
    EXPECT_EQ(message, "kept");
    EXPECT_TRUE(std::filesystem::exists(sources.path() / "domain.dom"));

    // The stream overload runs on the same folder, which by now also holds the domain.dom of the
    // first build.
    std::stringstream stream;
    stream << options.dump();
    EXPECT_EQ(nox::check_domain_file(stream, message), 0);
    EXPECT_EQ(message, "kept");

    // A failed build answers -1 with the diagnostics printed, each error's
    // markers under its line; the column counts from the line's start.
    velmor_test::TempDir broken;
    broken.write("good.qel", "lexicon:{ a } = Aa;\n");
    std::string const source = broken.write("broken.qel", "lexicon:{ a } = Aa;\n\nrule:{ <\"b\" };\n").string();
    json const broken_options = {{"domains", broken.path().string()}};
    EXPECT_EQ(nox::check_domain_file(broken_options.dump(), message), -1);
    std::istringstream lines(message);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // The line begins with the source path, so the earlier "kept" was replaced and not added to.
    EXPECT_THAT(line, ::testing::StartsWith(source + ":3:12:\"error\" Invalid token format:"));
    ASSERT_TRUE(std::getline(lines, line));
    // The indent is the path's length plus ten; the blank before the dots belongs to the marker
    // text itself, so both marker lines share one indent.
    EXPECT_EQ(line, std::string(source.size() + 10, ' ') + " ... <\"b\" };  ...");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, std::string(source.size() + 10, ' ') + "---------^");
    EXPECT_EQ(message.back(), '\n');
    EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr("good.qel")));

    EXPECT_EQ(nox::check_domain_file("{}", message), -1);
    EXPECT_EQ(message, "app:No domain/input directory or input-files given.\n"); // no source: the application
    // Options that do not parse leave by exception and not by -1, so a caller has to handle both
    // ways.
    EXPECT_THROW(nox::check_domain_file("{not json", message), json::exception);
}
