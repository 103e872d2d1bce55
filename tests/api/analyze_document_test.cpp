// The analysis run through the C calls: input types, hooks, options, invalid
// input and texts read exactly within their length.

#include "support/c_api_fixture.hpp"
#include "support/captured_stream.hpp"
#include "support/plugin_folder.hpp"

#include "api/handles.hpp"
#include "document/blackboard.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;
using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// An engine and an analyzer over the shared installation.
struct Analyzer {
    // Declared before the analyzer, so it exists when the constructor body asks for an analyzer,
    // and is destroyed after it.
    Handle engine{velmor_test::make_engine()};
    Handle analyzer;

    // The options given here belong to the analyzer for its whole life. Those passed to analyse
    // belong to one document, and the tests below rely on the two being kept apart.
    explicit Analyzer(json options = json::object())
    {
        analyzer.reset(velmor_test::make_analyzer(engine.get(), options));
    }

    // The result of `length` bytes at `text`; null with `error` set on failure.
    nox_object* analyse(char const* text, std::size_t length, json const& options, nox_exception& error) const
    {
        // Held in a local so that the pointer and the length passed on come from one string, which
        // lives until the call has returned.
        std::string const option_text = options.dump();
        // The pointer comes back raw. The caller owns the reference and puts it into a Handle, or
        // expects null when the input is meant to be refused.
        return nox_api_analyze_document(analyzer.get(), text, length, option_text.c_str(), option_text.size(), &error);
    }
    // For texts held in a string. A null text or a length that differs from the string's needs the
    // overload above.
    nox_object* analyse(std::string const& text, json const& options, nox_exception& error) const
    {
        return analyse(text.data(), text.size(), options, error);
    }
};

// Fetches the buffer and parses a copy limited to the reported length, so the value stays usable
// after the handle is released. A null buffer gives a null JSON value. EXPECT is used because
// ASSERT cannot return from a function that has a result.
json result_json(nox_object* result)
{
    nox_exception error = no_error();
    size_t length = 0;
    char const* text = nox_api_get_result_json_buffer(result, &length, &error);
    EXPECT_EQ(error.code, 0) << message_of(error);
    return text == nullptr ? json() : json::parse(std::string(text, length));
}

// The literal of every token, sentence by sentence.
std::vector<std::vector<std::string>> token_literals(json const& result)
{
    // A sentence without tokens still adds an empty list, so the number of lists equals the number
    // of sentences and tests can count them.
    std::vector<std::vector<std::string>> sentences;
    for (auto const& sentence : result["sentences"]) {
        auto& tokens = sentences.emplace_back();
        for (auto const& annotation : sentence[3]) {
            // An annotation is an array whose first element is its type. Type 3 is a token with
            // its literal at index 3; other types, such as concepts (2), are passed over.
            if (annotation[0] == 3) {
                tokens.push_back(annotation[3].get<std::string>());
            }
        }
    }
    return sentences;
}

using Sentences = std::vector<std::vector<std::string>>;

TEST(AnalyzeDocument, TextBecomesSentencesWithReadings)
{
    Analyzer analyzer;
    nox_exception error = no_error();
    Handle result(analyzer.analyse("The dog walks. Paris walks.", {{"id", "d1"}}, error));
    // ASSERT and not EXPECT, because the handle is dereferenced further down and a null one would
    // end the whole test program.
    ASSERT_NE(result.get(), nullptr) << message_of(error);
    json const answer = result_json(result.get());
    EXPECT_EQ(answer["id"], "d1");
    EXPECT_EQ(token_literals(answer), (Sentences{{"The", "dog", "walks", "."}, {"Paris", "walks", "."}}));
    // "dog" is in the test lexicon: it has a reading.
    EXPECT_FALSE(answer["sentences"][0][3][2][5].empty()) << answer.dump();
    // Looks behind the C handle at the document itself. Text input builds an offset table, while
    // JSON input leaves it null, as ResultJsonComesBackAsInput checks.
    EXPECT_NE(get_blackboard(result.get())->offset_table, nullptr);
}

TEST(AnalyzeDocument, TextsAreReadWithinTheirLength)
{
    Analyzer analyzer;
    // Both splitter values have to give the same sentences and offsets, so the whole body runs
    // once for each, and the trace names the one that failed.
    for (char const* splitter : {"", "icu"}) {
        SCOPED_TRACE(splitter);
        json const options = {{"sentyziser", splitter}};
        // Exactly the text on the heap, no NUL after it (sanitizer build).
        std::string const source = "Käse walks.\r\nParis walks";
        auto buffer = std::make_unique<char[]>(source.size());
        std::memcpy(buffer.get(), source.data(), source.size());
        nox_exception error = no_error();
        Handle result(analyzer.analyse(buffer.get(), source.size(), options, error));
        ASSERT_NE(result.get(), nullptr) << message_of(error);
        json const answer = result_json(result.get());
        // The CRLF ends the first sentence without becoming a token, and the second sentence is
        // complete although no full stop closes it.
        EXPECT_EQ(token_literals(answer), (Sentences{{"Käse", "walks", "."}, {"Paris", "walks"}}));
        // Index 2 of a sentence is its end offset. The text has 24 characters but 25 bytes, since
        // "ä" takes two, so the expected end is 25.
        EXPECT_EQ(answer["sentences"][1][2], source.size()) << "byte offsets";

        // Only the first bytes count.
        Handle part(analyzer.analyse(source.data(), 4, options, error));
        // Four bytes are "K", the two bytes of "ä" and "s", so the cut falls between characters. A
        // cut after two bytes would split the "ä", which BadInputIsAnErrorRecord expects to be
        // refused.
        EXPECT_EQ(token_literals(result_json(part.get())), (Sentences{{"Käs"}}));

        // NULL with length 0 is the empty text.
        Handle empty(analyzer.analyse(nullptr, 0, options, error));
        // An empty text is a success: there is a result, and its list of sentences is empty. The
        // same null pointer with a length above 0 is an error, tested further down.
        ASSERT_NE(empty.get(), nullptr) << message_of(error);
        EXPECT_TRUE(result_json(empty.get())["sentences"].empty());
        EXPECT_EQ(error.code, 0);
    }
}

TEST(AnalyzeDocument, BadInputIsAnErrorRecord)
{
    Analyzer analyzer;
    // The length is a field of its own because some cases claim another length than the text has,
    // such as 2 bytes of a longer text or 2 GiB of "dog".
    struct Case {
        char const* name;
        std::string text;
        std::size_t length;
        json options;
        int code;
        char const* message; // a part of the message; null: not checked
    };
    // Four ASCII bytes stand before the bad one, so the message must name byte 4, counted from 0.
    std::string const invalid = "dog \xff walks";
    // Texts that end inside a sequence of two, three and four bytes.
    std::string const cut_short = "dog walks \xc3";
    // The offset counts from the start of the text, not of the sentence: "dog walks. The " is 15
    // bytes long, so byte 15 is reported although the second sentence begins at byte 11.
    std::string const cut_short_3 = "dog walks. The \xe2\x82";
    // The lead byte F0 announces four bytes and three are there. The message names the lead byte
    // at 4, not the place where the text ends.
    std::string const cut_short_4 = "dog \xf0\x9f\x98";
    // "K" is byte 0 and "ä" is bytes 1 and 2. Read with length 2, the text ends after C3, so byte
    // 1 is reported although the string itself is valid.
    std::string const whole = "K\xc3\xa4se walks";
    // The codes fall into groups: 1 for input that is refused, 2 for JSON that cannot be parsed or
    // has the wrong type, 4 for an option value that is not accepted. The 2 GiB case holds three
    // real bytes, so its length has to be refused before the text is read. Its 1 is made a size_t
    // before the shift, since 1 << 31 does not fit a 32-bit int.
    Case const cases[] = {
        {"invalid UTF-8", invalid, invalid.size(), json::object(), 1, "Invalid utf8 character at byte 4."},
        {"invalid UTF-8, ICU splitter",
         invalid,
         invalid.size(),
         {{"sentyziser", "icu"}},
         1,
         "Invalid utf8 character at byte 4."},
        {"a sequence cut short by the text's end", cut_short, cut_short.size(), json::object(), 1,
         "Invalid utf8 character at byte 10."},
        {"a sequence cut short by the text's end, ICU splitter",
         cut_short,
         cut_short.size(),
         {{"sentyziser", "icu"}},
         1,
         "Invalid utf8 character at byte 10."},
        {"three bytes cut short in a later sentence", cut_short_3, cut_short_3.size(), json::object(), 1,
         "Invalid utf8 character at byte 15."},
        {"four bytes cut short", cut_short_4, cut_short_4.size(), json::object(), 1,
         "Invalid utf8 character at byte 4."},
        {"a length that cuts a sequence", whole, 2, json::object(), 1, "Invalid utf8 character at byte 1."},
        {"nothing but a sequence cut short", "\xe2\x82", 2, json::object(), 1, "Invalid utf8 character at byte 0."},
        {"unknown input type", "dog", 3, {{"input_type", "xml"}}, 1, "Input type not supported: [text,json]"},
        {"option not a text", "dog", 3, {{"input_type", json::array()}}, 2, "type must be string, but is array"},
        {"result JSON not JSON", "[1,", 3, {{"input_type", "json"}}, 2, nullptr},
        {"2 GiB or more", "dog", std::size_t{1} << 31, json::object(), 1, "The text is too long"},
        // The line limit of a sentence names the option and the value.
        {"line limit not a number",
         "dog",
         3,
         {{"sentyziser", true}},
         4,
         "The option \"sentyziser\" must be \"icu\" or begin with the most lines of one sentence (a whole number), "
         "not \"true\"."},
        // Read when the result JSON is fetched: refused with the options.
        {"code-point offsets not a flag",
         "dog",
         3,
         {{"unicode_offset", "TRUE"}},
         4,
         "The option \"unicode_offset\" takes true or false"},
        {"line limit beyond an int",
         "dog",
         3,
         {{"sentyziser", "99999999999,icu"}},
         4,
         "(a whole number that fits an int), not \"99999999999,icu\"."},
    };
    // One analyzer takes all the cases in turn, so a refused document must also leave it usable
    // for the next.
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.name);
        nox_exception error = no_error();
        EXPECT_EQ(analyzer.analyse(entry.text.data(), entry.length, entry.options, error), nullptr);
        EXPECT_EQ(error.code, entry.code) << message_of(error);
        if (entry.message != nullptr) {
            // A search and not a comparison, so an entry may hold just the telling part of a
            // longer message.
            EXPECT_NE(message_of(error).find(entry.message), std::string::npos) << message_of(error);
        }
    }

    // A result JSON given as input keeps its offsets: the flag is not read.
    nox_exception error = no_error();
    // The same "TRUE" is refused with code 4 in the table above, where the input is a text.
    Handle const given(analyzer.analyse(R"({"language": "xx", "sentences": []})",
                                        {{"input_type", "json"}, {"unicode_offset", "TRUE"}}, error));
    EXPECT_NE(given.get(), nullptr) << message_of(error);

    // Cleared before each of the next calls, so that a code left by one cannot pass for the answer
    // of the following one.
    error = no_error();
    EXPECT_EQ(analyzer.analyse(nullptr, 3, json::object(), error), nullptr);
    EXPECT_EQ(error.code, 4) << "a null text with a length";
    error = no_error();
    // Calls the C function directly, because the helper serialises a JSON value and so cannot send
    // broken options.
    EXPECT_EQ(nox_api_analyze_document(analyzer.analyzer.get(), "dog", 3, "{bad", 4, &error), nullptr);
    EXPECT_EQ(error.code, 2) << "options that are not JSON";
    error = no_error();
    // Null options with length 0 are allowed, as the C host shows with a working analyzer, so the
    // null analyzer is what fails here.
    EXPECT_EQ(nox_api_analyze_document(nullptr, "dog", 3, nullptr, 0, &error), nullptr);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(message_of(error), "Analyzer has not been initialized.");
}

TEST(AnalyzeDocument, InputTypeIsTheDocumentsOwn)
{
    // Given only to the analyzer, "input_type" is not read.
    Analyzer analyzer(json{{"input_type", "json"}});
    nox_exception error = no_error();
    // "dog walks" is not JSON. Were the analyzer's option applied to the document, this call would
    // fail instead of giving two tokens.
    Handle result(analyzer.analyse("dog walks", json::object(), error));
    ASSERT_NE(result.get(), nullptr) << message_of(error);
    EXPECT_EQ(token_literals(result_json(result.get())), (Sentences{{"dog", "walks"}}));
}

TEST(AnalyzeDocument, ResultJsonComesBackAsInput)
{
    Analyzer analyzer;
    nox_exception error = no_error();
    Handle first(analyzer.analyse("The dog walks. Paris walks.", json::object(), error));
    // Parsed and written out again, so the second run gets equivalent JSON and not necessarily the
    // same bytes as the first buffer.
    std::string const written = result_json(first.get()).dump();
    Handle again(analyzer.analyse(written, {{"input_type", "json"}}, error));
    ASSERT_NE(again.get(), nullptr) << message_of(error);
    json const reread = result_json(again.get());
    EXPECT_EQ(token_literals(reread), token_literals(json::parse(written)));
    EXPECT_EQ(get_blackboard(again.get())->offset_table, nullptr) << "JSON input has no offset table";
    // Without an offset table the answer is the largest 32-bit unsigned value, which is no usable
    // offset. The error code tells the caller about the failure.
    EXPECT_EQ(nox_api_get_byte_offset(again.get(), 1, &error), 4294967295U);
    EXPECT_EQ(error.code, 1);

    // The re-analysis keeps the sentences and returns the same handle.
    error = no_error();
    // The handle passed in comes back as the answer. It must not go into a second Handle, which
    // would release the same reference twice.
    EXPECT_EQ(nox_api_analyze_result(analyzer.analyzer.get(), again.get(), &error), again.get());
    EXPECT_EQ(token_literals(result_json(again.get())), token_literals(reread));
    EXPECT_EQ(error.code, 0) << message_of(error);
}

// A numeric document id keeps the digits written, also beyond what a double
// holds (the options as text: read into a JSON value first, it would be a
// double already).
TEST(AnalyzeDocument, ALongNumericDocumentIdKeepsItsDigits)
{
    Analyzer analyzer;
    nox_exception error = no_error();
    // Passed on as raw text with its exact length; the 1 taken off below is the closing NUL.
    char const options[] = R"({"id": 123456789012345678901234567890})";
    Handle const result(
        nox_api_analyze_document(analyzer.analyzer.get(), "dog walks", 9, options, sizeof options - 1, &error));
    ASSERT_NE(result.get(), nullptr) << message_of(error);
    // The id has to come back as a JSON string: with a string as default, value() throws if the
    // member is a number.
    EXPECT_EQ(result_json(result.get()).value("id", std::string()), "123456789012345678901234567890");
}

TEST(AnalyzeDocument, DocumentInputRunsTheLookupsOnly)
{
    Analyzer analyzer;
    nox_exception error = no_error();
    // The text holds two words that a normal run turns into tokens, so an empty list shows that it
    // was not looked at.
    Handle result(analyzer.analyse("dog walks", {{"input_type", "document"}}, error));
    ASSERT_NE(result.get(), nullptr) << message_of(error);
    EXPECT_TRUE(result_json(result.get())["sentences"].empty()) << "no text is read";
}

TEST(AnalyzeDocument, MultilineJoinsLinesEndingInAConnector)
{
    // The comma is the last token before the line break, and so the connector that decides whether
    // the two lines are one sentence.
    std::string const text = "dog walks,\nParis walks";
    nox_exception error = no_error();
    Analyzer plain;
    Handle split(plain.analyse(text, {{"sentyziser", "icu"}}, error));
    EXPECT_EQ(token_literals(result_json(split.get())), (Sentences{{"dog", "walks", ","}, {"Paris", "walks"}}));

    // The comma is given to the analyzer as a connector, so the line break after it no longer ends
    // the sentence and all five tokens land in one.
    Analyzer joining(json{{"multiline", ","}});
    Handle joined(joining.analyse(text, {{"sentyziser", "icu"}}, error));
    EXPECT_EQ(token_literals(result_json(joined.get())), (Sentences{{"dog", "walks", ",", "Paris", "walks"}}));
    // "multiline" is the analyzer's option only.
    Handle document_option(plain.analyse(text, {{"sentyziser", "icu"}, {"multiline", ","}}, error));
    // The analyzer without the option still splits the text, so the document's "multiline" had no
    // effect and raised no error.
    EXPECT_EQ(token_literals(result_json(document_option.get())).size(), 2U);
    EXPECT_EQ(error.code, 0) << message_of(error);
}

TEST(AnalyzeDocument, PrintAnnotationsWritesTheDocument)
{
    Analyzer analyzer(json{{"dbg", "print_annotations"}});
    nox_exception error = no_error();
    // Has to be in place before the analysis, because the annotations are printed while it runs.
    velmor_test::CapturedStream console(std::cout);
    Handle result(analyzer.analyse("dog walks", json::object(), error));
    ASSERT_NE(result.get(), nullptr) << message_of(error);
    EXPECT_NE(console.text().find("walks"), std::string::npos) << console.text();
}

TEST(AnalyzeDocument, HooksAroundTheRun)
{
    // The returned library identifies the call log that plugin_calls reads. The log grows over the
    // whole test, so the order of the runs below is part of the expected texts.
    auto const library =
        velmor_test::install_plugin(velmor_test::c_api_installation().root() / "lib", "plain", "hooks.so");
    Analyzer analyzer;
    json const hooks = {{"open_document", "::hooks::m::f"}, {"close_document", "::hooks::m::f"}};
    nox_exception error = no_error();

    // Refused: a result without annotations, no close-document hook.
    json refusing = hooks;
    // A hook that refuses is not an error: the caller still gets a result, with its sentences left
    // empty.
    refusing["open_document"] = "::hooks::m::answer_false";
    Handle refused(analyzer.analyse("dog walks", refusing, error));
    ASSERT_NE(refused.get(), nullptr) << message_of(error);
    EXPECT_TRUE(result_json(refused.get())["sentences"].empty());
    EXPECT_EQ(velmor_test::plugin_calls(library), "init;set_context;open_document m::answer_false;free_string");

    // JSON input: around the whole run and around the re-analysis inside it.
    Handle text(analyzer.analyse("dog walks", json::object(), error));
    // This run has no hooks and leaves no entry in the log, which is why the next expected text
    // goes straight on from the refused document.
    std::string const written = result_json(text.get()).dump();
    json json_input = hooks;
    json_input["input_type"] = "json";
    Handle reread(analyzer.analyse(written, json_input, error));
    ASSERT_NE(reread.get(), nullptr) << message_of(error);
    // The log starts with the earlier entries, and "init" stays the single one. Then come two
    // opens and two closes, the inner pair inside the outer, each hook call between its own
    // set_context and free_string.
    EXPECT_EQ(velmor_test::plugin_calls(library),
              "init;set_context;open_document m::answer_false;free_string;"
              "set_context;open_document m::f;free_string;set_context;open_document m::f;free_string;"
              "set_context;close_document m::f;free_string;set_context;close_document m::f;free_string");

    // An unsupported input type: opened, never closed.
    json unsupported = hooks;
    unsupported["input_type"] = "xml";
    // Another function than in the earlier runs, so that this opening can be found in the shared
    // log.
    unsupported["open_document"] = "::hooks::m::g";
    EXPECT_EQ(analyzer.analyse("dog", unsupported, error), nullptr);
    std::string const calls = velmor_test::plugin_calls(library);
    auto const opened = calls.find("open_document m::g");
    ASSERT_NE(opened, std::string::npos) << calls;
    // The search starts at this opening, because the JSON run before it has already logged closing
    // hooks.
    EXPECT_EQ(calls.find("close_document", opened), std::string::npos) << calls;
}

TEST(AnalyzeDocument, OneAnalyzerServesManyThreads)
{
    Analyzer analyzer;
    std::string const text = "The dog walks. Paris walks home.";
    nox_exception error = no_error();
    Handle reference(analyzer.analyse(text, json::object(), error));
    size_t expected_length = 0;
    char const* expected_text = nox_api_get_result_json_buffer(reference.get(), &expected_length, &error);
    ASSERT_NE(expected_text, nullptr) << message_of(error);
    // A copy of the reference answer, which the threads only read and so can share without a lock.
    std::string const expected(expected_text, expected_length);

    std::vector<std::thread> threads;
    // Sized before the first thread starts and not resized afterwards. Each thread writes its own
    // element, so the counters need no lock.
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop changes it while threads run. The rest
        // is captured by reference and must outlive the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                // Every round has its own error record; one shared between threads would be a data
                // race.
                nox_exception own = no_error();
                nox_object* result = analyzer.analyse(text, json::object(), own);
                size_t length = 0;
                char const* answer = nox_api_get_result_json_buffer(result, &length, &own);
                // The null check comes before the string is built, since a string cannot be made
                // from a null pointer. An error, a missing answer and a differing one count alike.
                if (own.code != 0 || answer == nullptr || std::string(answer, length) != expected) {
                    ++mismatches[t];
                }
                // The result is a raw pointer here, so its reference is given back by hand in each
                // of the 100 rounds.
                nox_api_dec_ref(result, &own);
            }
        });
    }
    // All threads must have ended before the counters are read and before the analyzer they use
    // goes out of scope.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
