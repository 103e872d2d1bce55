#include "support/c_api_fixture.hpp"
#include "support/sentence_layout.hpp"

#include "api/handles.hpp"
#include "document/blackboard.hpp"
#include "foundation/options.hpp"
#include "runtime/add_concept.hpp"
#include "segmentation/offset_mappings.hpp"
#include "velmor_plugin_callbacks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// Records what the C call asks of the document's concept collector and
// answers from a script: a concept over [first, last) or null.
class RecordingCollector : public nox::IAddConcept {
public:
    // The annotation pointers are borrowed, so compare them only while the result they point into
    // is alive. The strings are copies and stay valid after the call returns.
    struct Call {
        nox::Annotation const* first;
        nox::Annotation const* last;
        std::string uri;
        std::string attributes;
        nox::Concept* capture;
        std::string rule_id;
    };

    // Both positions are dereferenced before forwarding, so `last` has to stand on a real
    // annotation; the end-of-stream marker serves when no token follows. Forwarding means that one
    // record list covers both ways of calling.
    nox::Concept* operator()(nox::AnnotationPosition first, nox::AnnotationPosition last, std::string const& uri,
                             std::string const& attributes, nox::Concept* capture, std::string const& rule_id) override
    {
        return (*this)(*first, *last, uri, attributes, capture, rule_id);
    }
    nox::Concept* operator()(nox::Annotation const* first, nox::Annotation const* last, std::string const& uri,
                             std::string const& attributes, nox::Concept* capture, std::string const& rule_id) override
    {
        // Recorded before the script is consulted, so a refused call counts in `calls` as well.
        // Tests rely on this to tell a refusal by the collector from a call that never reached it.
        calls.push_back({first, last, uri, attributes, capture, rule_id});
        // The value is copied into a plain bool before the erase, since front() of a vector<bool>
        // yields a proxy into the storage that the erase shifts.
        bool const answer = answers.empty() || answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        if (!answer) {
            return nullptr;
        }
        // `last` is the annotation after the concept, hence its begin is used as the end: from
        // "dog" [4,7) to "home" [14,18) the concept made is [4,14), blank included. It is not
        // inserted into the document's annotations, so a lookup would not find it.
        made.push_back(std::make_unique<nox::Concept>(uri, first->begin, last->begin));
        return made.back().get();
    }

    std::vector<bool> answers; // consumed front first; empty: always a concept
    std::vector<Call> calls;
    // Owns the concepts handed out as raw pointers. Growing the vector moves only the unique_ptrs,
    // so pointers given out earlier remain valid as long as the collector lives.
    std::vector<std::unique_ptr<nox::Concept>> made;
};

// A result handle over `text`, laid out as one sentence per entry of
// `sentences` (tokens cut at spaces, byte offsets), with the document's
// offset table built from the text.
class LaidOutResult {
public:
    explicit LaidOutResult(std::string text_, std::vector<std::pair<std::uint32_t, std::uint32_t>> sentences,
                           nlohmann::json options = nlohmann::json::object())
        : text(std::move(text_))
    {
        // The order is fixed: the analyzer is made from the engine, and the result below from the
        // analyzer.
        engine_.reset(velmor_test::make_engine());
        analyzer_.reset(velmor_test::make_analyzer(engine_.get()));
        auto* analyzer = static_cast<nox::api::Analyzer*>(nox::api::to_object(analyzer_.get()));
        // `text` is the member here, already filled from the moved parameter `text_`. The result
        // gets a pointer into it, so the string must not be changed after this point.
        result.reset(
            new nox::api::Blackboard(analyzer, std::make_shared<nox::Options>(options), text.c_str(), text.size()));
        // No analysis is run; the fields the calls read are filled in by hand, and sentences and
        // tokens follow below.
        document().set_analyzer(analyzer->analyzer);
        document().text = text.c_str();
        document().text_length = text.size();
        // The size passed is in bytes, while the table is looked up by code point: for "Käse über
        // Straße" there are 19 bytes but 16 code points, and entry 5 gives byte 6.
        document().offset_table = nox::generate_offset_mappings(text.c_str(), static_cast<int>(text.size()));
        for (auto const& range : sentences) {
            // substr takes a length, not an end: the range {16, 28} cuts 12 bytes. The begin is
            // handed to tokens_of as well, so that token offsets count from the start of the text
            // and not of the sentence.
            auto const piece = std::string_view(text).substr(range.first, range.second - range.first);
            velmor_test::lay_out_sentence(*document().annotations, velmor_test::tokens_of(piece, range.first),
                                          &document().sentence_index, range.first, range.second);
        }
    }

    nox::Blackboard& document() { return *get_blackboard(result.get()); }
    // The n-th token of the sentence holding `offset`.
    nox::Token& token(std::uint32_t offset, int n)
    {
        // Starts from the front entry, so at least one sentence must have been laid out. The last
        // entry beginning at or before `offset` wins, which needs the index in ascending order.
        nox::SentenceInfo const* info = &document().sentence_index.front().second;
        for (auto const& entry : document().sentence_index) {
            if (entry.first <= offset) {
                info = &entry.second;
            }
        }
        for (auto* annotation : *info->annotations) {
            // The type is tested first, so `n` is counted down on tokens only and concepts
            // inserted between them do not shift the numbering. Counting starts at 0: with n = 1
            // the first token lowers it to 0 and the second is returned.
            if (annotation->type == nox::annotation_token && n-- == 0) {
                return static_cast<nox::Token&>(*annotation);
            }
        }
        // A wrong index ends the test with an exception instead of giving back a reference to
        // nothing.
        throw std::out_of_range("no such token");
    }

    // Declared ahead of `result` and so destroyed after it, because the document keeps a raw
    // pointer into this string.
    std::string text;
    Handle result;

private:
    // Kept as members so that engine and analyzer stay alive while a test body uses the result.
    Handle engine_;
    Handle analyzer_;
};

// Keeps the order of the readings and any duplicates, so a comparison shows exactly which readings
// were removed.
std::vector<std::string> reading_pos(nox::Token const& token)
{
    std::vector<std::string> pos;
    for (auto const& reading : token.morph_data) {
        pos.push_back(reading.pos);
    }
    return pos;
}

TEST(ResultCalls, JsonTextsAreHeldByTheResult)
{
    LaidOutResult laid("dog walks", {{0, 9}}, {{"id", "doc-1"}});
    nox_exception error = no_error();
    size_t length = 0;
    char const* first = nox_api_get_result_json_buffer(laid.result.get(), &length, &error);
    ASSERT_NE(first, nullptr) << message_of(error);
    // Copied right away, with the length given, so the comparison after the second call does not
    // depend on whether that call reuses or replaces the buffer.
    std::string const first_text(first, length);
    auto const parsed = nlohmann::json::parse(first_text);
    EXPECT_EQ(parsed["id"], "doc-1");
    EXPECT_EQ(parsed["sentences"].size(), 1U);
    char const* again = nox_api_get_result_json_buffer(laid.result.get(), &length, &error);
    EXPECT_EQ(std::string(again, length), first_text);

    char const* metadata = nox_api_get_result_json_metadata_buffer(laid.result.get(), &length, &error);
    ASSERT_NE(metadata, nullptr);
    EXPECT_TRUE(nlohmann::json::parse(std::string(metadata, length)).is_object());

    char const* internal = nox_api_get_internal_result_json_buffer(laid.result.get(), &length, &error);
    ASSERT_NE(internal, nullptr);
    std::string const internal_text(internal, length);
    EXPECT_TRUE(nlohmann::json::parse(internal_text).is_object());

    // Without option "profiler": an empty report, and the internal result
    // asked for next on this thread is unaffected.
    char const* profile = nox_api_get_profiling_json_buffer(laid.result.get(), &length, &error);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(length, 0U);
    // Building the string without a length reads up to the terminating zero, so this also requires
    // an empty report to be a terminated string and not just a length of 0.
    EXPECT_EQ(std::string(profile), "");
    internal = nox_api_get_internal_result_json_buffer(laid.result.get(), &length, &error);
    EXPECT_EQ(std::string(internal, length), internal_text);

    char const* id = nox_api_get_result_id_buffer(laid.result.get(), &length, &error);
    EXPECT_EQ(std::string(id, length), "doc-1");
    char const* language = nox_api_get_result_language_buffer(laid.result.get(), &length, &error);
    EXPECT_EQ(std::string(language, length), laid.document().language);

    auto* annotations = nox_api_get_result_annotations(laid.result.get(), &error);
    // Compares addresses: the call hands out the document's own annotation collection, not a copy,
    // so changes made through it change the document.
    EXPECT_EQ(reinterpret_cast<nox::AnnotationCollection*>(annotations), laid.document().annotations.get());
    EXPECT_EQ(error.code, 0) << message_of(error);
}

TEST(ResultCalls, ProfilerReportComesFromTheProfiler)
{
    // The option is given as the string "true", not as a JSON boolean.
    LaidOutResult laid("dog walks", {{0, 9}}, {{"profiler", "true"}});
    nox_exception error = no_error();
    size_t length = 0;
    char const* profile = nox_api_get_profiling_json_buffer(laid.result.get(), &length, &error);
    ASSERT_NE(profile, nullptr) << message_of(error);
    EXPECT_GT(length, 0U);
    EXPECT_TRUE(nlohmann::json::parse(std::string(profile, length)).contains("profile"));
}

TEST(ResultCalls, NullResultAndLengthPointers)
{
    LaidOutResult laid("dog walks", {{0, 9}});
    nox_exception error = no_error();
    // Preset to 5 so that a write would show: with a null result the length must stay as the
    // caller left it.
    size_t length = 5;
    EXPECT_EQ(nox_api_get_result_json_buffer(nullptr, &length, &error), nullptr);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(length, 5U);
    // Reset so that the 4 expected next cannot be confused with a code left by the call before. A
    // null result answers 1, a null length pointer 4.
    error = no_error();
    EXPECT_EQ(nox_api_get_result_json_buffer(laid.result.get(), nullptr, &error), nullptr);
    EXPECT_EQ(error.code, 4);
}

TEST(ResultCalls, ByteOffsetsThroughTheOffsetTable)
{
    LaidOutResult laid("Käse über Straße", {{0, 19}});
    nox_exception error = no_error();
    // "Käse " is five code points but six bytes, as "ä" takes two, so code point 5 is byte 6.
    EXPECT_EQ(nox_api_get_byte_offset(laid.result.get(), 5, &error), 6U) << "after 'Käse '";
    EXPECT_EQ(nox_api_get_byte_offset(laid.result.get(), 500, &error), 500U) << "past the table: unchanged";
    EXPECT_EQ(error.code, 0);

    // Without a table no conversion is possible. The answer is then the largest 32-bit value, so a
    // caller has to look at the error code before using the number. The message is compared whole
    // and must match letter for letter.
    laid.document().offset_table.reset();
    EXPECT_EQ(nox_api_get_byte_offset(laid.result.get(), 5, &error), 4294967295U);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(message_of(error), "unkown unicode offset mapping");
}

TEST(ResultCalls, GetConceptByByteOrCodePointOffsets)
{
    // "Käse" bytes [0,5), "über" [6,11), "Straße" [12,19).
    LaidOutResult laid("Käse über Straße", {{0, 19}});
    auto& list = laid.document().sentence_index.front().second.annotations;
    // Placed by hand, not through nox_api_add_concept, so that this test depends on the lookup
    // alone. It goes in front of "über", the first token it covers.
    auto* const concept_ = new nox::Concept("Food", 6, 19);
    list->insert_before(&laid.token(0, 1), concept_);

    nox_exception error = no_error();
    EXPECT_EQ(nox_api_get_concept(laid.result.get(), 6, 19, "Food", false, &error),
              reinterpret_cast<nox_concept*>(concept_));
    EXPECT_EQ(nox_api_get_concept(laid.result.get(), 5, 16, "Food", true, &error),
              reinterpret_cast<nox_concept*>(concept_))
        << "code points 5 and 16 are bytes 6 and 19";
    // "Foo" is a beginning of "Food" and must not match. The next check keeps name and begin but
    // ends at 11 instead of 19: both ends have to agree.
    EXPECT_EQ(nox_api_get_concept(laid.result.get(), 6, 19, "Foo", false, &error), nullptr) << "whole URI";
    EXPECT_EQ(nox_api_get_concept(laid.result.get(), 6, 11, "Food", false, &error), nullptr);
    // The sentence can be looked up like any concept, by its range and the name "Sentence".
    EXPECT_EQ(nox_api_get_concept(laid.result.get(), 0, 19, "Sentence", false, &error) != nullptr, true);
    EXPECT_EQ(error.code, 0);

    // A miss leaves the code at 0, as checked just before, whereas a null name is a wrong argument
    // with code 4. Both answer null, so only the code tells them apart.
    EXPECT_EQ(nox_api_get_concept(laid.result.get(), 6, 19, nullptr, false, &error), nullptr);
    EXPECT_EQ(error.code, 4);
}

TEST(ResultCalls, AddConceptWithoutCollectorIsAClearError)
{
    LaidOutResult laid("dog walks", {{0, 9}});
    // Taken away on purpose, to show that the call reports the lack as an error instead of using
    // an empty pointer.
    laid.document().concept_collector.reset();
    nox_exception error = no_error();
    EXPECT_EQ(nox_api_add_concept(laid.result.get(), 0, 9, "Walk", false, &error), nullptr);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(message_of(error), "Cannot add a concept: the result's document has no concept collector to add it "
                                 "through.");
}

TEST(ResultCalls, AddConceptRefusesANameThatIsNoUtf8)
{
    // The name would reach result JSON as it stands and make it unreadable.
    LaidOutResult laid("dog walks", {{0, 9}});
    // With no script this collector would answer with a concept, so a null answer together with an
    // empty call list shows that the name is refused before the collector is asked.
    auto collector = std::make_shared<RecordingCollector>();
    laid.document().concept_collector = collector;
    nox_exception error = no_error();
    // The byte B7 can only continue a UTF-8 sequence, and here it stands first with nothing before
    // it to continue.
    EXPECT_EQ(nox_api_add_concept(laid.result.get(), 0, 9, "\xB7ity", false, &error), nullptr);
    EXPECT_EQ(error.code, 4);
    EXPECT_NE(message_of(error).find("not valid UTF-8"), std::string::npos) << message_of(error);
    EXPECT_TRUE(collector->calls.empty());

    error = no_error();
    // The literal is split because a hex escape takes in as many hex digits as follow: written in
    // one piece, the "e" would become part of the escape after 9F. The bytes C3 9F are "ß", so
    // non-ASCII names pass as long as they are well formed.
    EXPECT_NE(nox_api_add_concept(laid.result.get(), 0, 9,
                                  "Stra\xC3\x9F"
                                  "e",
                                  false, &error),
              nullptr)
        << message_of(error);
}

TEST(ResultCalls, AddConceptRefusesARangeThatEndsBeforeItBegins)
{
    // Refused as the plug-in callbacks refuse it: such a range made a
    // concept that was deleted at once, answered with code 0.
    struct Refused {
        char const* what;
        unsigned begin, end;
        bool unicode;
        char const* message;
    };
    // The text is ASCII, so code points and bytes have the same numbers and the last two rows
    // differ only in the path they take. Their begin, 5, lies inside "dog" [4,7), yet the range
    // itself is what gets reported, not the lack of a token starting there.
    Refused const refused[] = {
        {"reversed", 4, 0, false, "ends before it begins"},
        {"empty", 4, 4, false, "is empty: it ends where it begins"},
        {"reversed in code points", 5, 4, true, "ends before it begins"},
        {"empty in code points", 5, 5, true, "is empty: it ends where it begins"},
    };
    for (Refused const& r : refused) {
        SCOPED_TRACE(r.what);
        // Tokens: "big" [0,3) "dog" [4,7) "walks" [8,13) "home" [14,18).
        LaidOutResult laid("big dog walks home", {{0, 18}});
        auto collector = std::make_shared<RecordingCollector>();
        laid.document().concept_collector = collector;
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_add_concept(laid.result.get(), r.begin, r.end, "Walk", r.unicode, &error), nullptr);
        EXPECT_EQ(error.code, 4);
        EXPECT_NE(message_of(error).find(r.message), std::string::npos) << message_of(error);
        // The recorder would have accepted the range, so an empty list shows the refusal came
        // before any token was handed on.
        EXPECT_TRUE(collector->calls.empty());
    }
}

TEST(ResultCalls, AddConceptThroughTheDocumentsCollector)
{
    // Tokens: "big" [0,3) "dog" [4,7) "walks" [8,13) "home" [14,18).
    LaidOutResult laid("big dog walks home", {{0, 18}});
    nox_exception error = no_error();
    // No recorder is installed here, so the concept really enters the document: [4,13) covers "dog
    // walks" and the lookup below finds the same pointer.
    nox_concept* added = nox_api_add_concept(laid.result.get(), 4, 13, "Walk", false, &error);
    ASSERT_NE(added, nullptr) << message_of(error);
    EXPECT_EQ(nox_api_get_concept(laid.result.get(), 4, 13, "Walk", false, &error), added);
    EXPECT_EQ(nox_api_add_concept(laid.result.get(), 4, 13, "Walk", false, &error), added) << "the same concept";
    // [8,18) shares "walks" with [4,13), and neither range holds the other, so this is a crossing
    // and not a nesting.
    EXPECT_EQ(nox_api_add_concept(laid.result.get(), 8, 18, "Walk", false, &error), nullptr) << "crossing";
    EXPECT_EQ(error.code, 1) << "dropped, as one inside a longer concept of its name";
    // rfind with position 0 tests only how the message begins, so the text after the named concept
    // may change without breaking this.
    EXPECT_EQ(
        message_of(error).rfind(
            "The concept \"Walk\" [8,18) was not added: it crosses the concept \"Walk\" [4,13) of the same name", 0),
        0U)
        << message_of(error);
}

TEST(ResultCalls, AddConceptCoversWholeTokens)
{
    // Tokens: "big" [0,3) "dog" [4,7) "walks" [8,13) "home" [14,18).
    LaidOutResult laid("big dog walks home", {{0, 18}});
    // The recorder replaces the document's collector in order to see which annotations the call
    // picks as first and last.
    auto collector = std::make_shared<RecordingCollector>();
    laid.document().concept_collector = collector;
    nox_exception error = no_error();

    // The concept ends before the first token starting at or after end.
    auto* added = nox_api_add_concept(laid.result.get(), 4, 10, "Walk", false, &error);
    ASSERT_NE(added, nullptr) << message_of(error);
    ASSERT_EQ(collector->calls.size(), 1U);
    EXPECT_EQ(collector->calls[0].first, &laid.token(0, 1));
    EXPECT_EQ(collector->calls[0].last, &laid.token(0, 3));
    EXPECT_EQ(collector->calls[0].uri, "Walk");
    EXPECT_EQ(collector->calls[0].attributes, "");
    EXPECT_EQ(collector->calls[0].capture, nullptr);
    EXPECT_EQ(collector->calls[0].rule_id, "api");
    // The recorder sets no flag on the concept it makes, so the mark has to come from the API call
    // after the collector has answered.
    EXPECT_TRUE(reinterpret_cast<nox::Concept*>(added)->flags.test(nox::concept_import));

    // A begin inside a token finds no first token.
    EXPECT_EQ(nox_api_add_concept(laid.result.get(), 5, 13, "Walk", false, &error), nullptr);
    // Still one call: without a token starting at 5 the collector is not asked at all.
    EXPECT_EQ(collector->calls.size(), 1U);

    // An end past the last token runs to the end-of-stream marker.
    added = nox_api_add_concept(laid.result.get(), 8, 400, "Rest", false, &error);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(collector->calls.size(), 2U);
    EXPECT_EQ(collector->calls[1].first, &laid.token(0, 2));
    EXPECT_EQ(collector->calls[1].last, laid.document().sentence_index.front().second.annotations->tail);
    EXPECT_EQ(collector->calls[1].last->type, nox::annotation_end_of_stream);

    // Refused with a following token: the answer is null, no retry.
    collector->answers = {false};
    EXPECT_EQ(nox_api_add_concept(laid.result.get(), 0, 4, "Big", false, &error), nullptr);
    EXPECT_EQ(collector->calls.size(), 3U);
    EXPECT_EQ(error.code, 0) << "a refused or failed search is no error";

    EXPECT_EQ(nox_api_add_concept(laid.result.get(), 0, 4, nullptr, false, &error), nullptr);
    EXPECT_EQ(error.code, 4);
}

TEST(ResultCalls, AddConceptRetriesAnotherTokenAtTheSameBegin)
{
    // Built without sentences, because the constructor cuts tokens at spaces and could not produce
    // two that begin at the same place.
    LaidOutResult laid("ab cd", {});
    // Two tokens at the same begin (a split reading of one span).
    auto* sentence = velmor_test::lay_out_sentence(
        *laid.document().annotations, {{"ab", 0, 2}, {"a", 0, 1}, {"cd", 3, 5}}, &laid.document().sentence_index, 0, 5);
    ASSERT_NE(sentence, nullptr);
    auto collector = std::make_shared<RecordingCollector>();
    laid.document().concept_collector = collector;
    // The first search is refused and the second accepted, so an answer proves that the call went
    // on to another token with the same begin.
    collector->answers = {false, true};
    nox_exception error = no_error();
    // The end, 100, lies past the last token, so no token follows the range. This is the case with
    // a retry; where a following token exists, as in the test before, a refusal is final.
    auto* added = nox_api_add_concept(laid.result.get(), 0, 100, "AB", false, &error);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(collector->calls.size(), 2U);
    EXPECT_EQ(collector->calls[0].first, &laid.token(0, 0));
    EXPECT_EQ(collector->calls[1].first, &laid.token(0, 1)) << "the next token beginning at 0";
    EXPECT_TRUE(reinterpret_cast<nox::Concept*>(added)->flags.test(nox::concept_import));

    // Both tokens at 0 are refused now. The count goes from 2 to 4 and no further, so "cd", which
    // begins at 3, is not tried.
    collector->answers = {false, false};
    EXPECT_EQ(nox_api_add_concept(laid.result.get(), 0, 100, "AB", false, &error), nullptr);
    EXPECT_EQ(collector->calls.size(), 4U);
}

// The concepts of the result JSON but the sentences': (begin, end, name).
std::vector<std::tuple<unsigned, unsigned, std::string>> json_concepts(nox_object* result)
{
    nox_exception error = no_error();
    size_t length = 0;
    char const* text = nox_api_get_result_json_buffer(result, &length, &error);
    EXPECT_NE(text, nullptr) << message_of(error);
    std::vector<std::tuple<unsigned, unsigned, std::string>> found;
    // EXPECT_NE lets the function go on, and a fatal ASSERT cannot be used in a function that
    // returns a value, so the null has to be caught here before a string is built from it.
    if (text == nullptr) {
        return found;
    }
    nlohmann::json const parsed = nlohmann::json::parse(std::string(text, length));
    for (auto const& sentence : parsed["sentences"]) {
        for (auto const& member : sentence[3]) {
            // Members are arrays read by position: begin, end and name at 1, 2 and 3. The first
            // element is tested first, so the name is looked at only in entries of the wanted
            // kind.
            if (member[0] == 2 && member[3] != "Sentence") {
                found.emplace_back(member[1].get<unsigned>(), member[2].get<unsigned>(), member[3].get<std::string>());
            }
        }
    }
    // Sorted by begin, then end, then name, so the result does not depend on the order of adding.
    // Expected lists have to be written in this same order.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ResultCalls, EveryConceptAddedAndAnsweredIsInTheResultJson)
{
    // In any order, whatever their names: each concept answered is found
    // and written, but one added inside or across a concept of its name,
    // which is dropped with a message (NULL, code 1), and one a longer
    // concept of its name swallows afterwards, which leaves the result JSON
    // but is still found, marked deleted. A range running past its sentence
    // is cut at the sentence's end.
    struct Add {
        // Counted in code points or bytes, as the case's `unicode` says; `made_end` uses the same
        // unit.
        unsigned begin, end;
        char const* uri;
        // Null means the add must succeed. Otherwise it holds the name and range as the message
        // quotes them, in the caller's unit: "\"A\" [0,16)" for a text of 16 code points, although
        // the concept ends at byte 19.
        char const* in_the_way = nullptr; // the message's concept of the name, or none
        char const* relation = "lies inside";
        unsigned made_end = 0; // the concept's end when it is not `end` (cut at its sentence's end)
    };
    struct Case {
        char const* what;
        char const* text;
        // Applies to the ranges in `adds` only. `written` is in bytes even then, as the result
        // JSON is: {5, 9} in "Käse über Straße" comes out as [6,11).
        bool unicode;
        std::vector<Add> adds;
        std::vector<std::tuple<unsigned, unsigned, std::string>> written;    // byte offsets
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sentences = {}; // none: the whole text is one
    };
    // Tokens: "The" [0,3) "dog" [4,7) "barked" [8,14) "at" [15,17) "the"
    // [18,21) "cat." [22,26).
    char const* const dog = "The dog barked at the cat.";
    // Code points: "Käse" [0,4) "über" [5,9) "Straße" [10,16); bytes
    // [0,5) [6,11) [12,19).
    char const* const cheese = "Käse über Straße";
    // Sentences [0,15) and [16,28); tokens "The" [0,3) "dog" [4,7) "barked."
    // [8,15), "The" [16,19) "cat" [20,23) "ran." [24,28).
    char const* const two = "The dog barked. The cat ran.";
    std::vector<std::pair<std::uint32_t, std::uint32_t>> const two_sentences = {{0, 15}, {16, 28}};
    // Sentences [0,12) and [13,25) in bytes, [0,10) and [11,22) in code
    // points; code points "Käse" [0,4) "über." [5,10), "Straße" [11,17)
    // "gut." [18,22).
    char const* const two_cheese = "Käse über. Straße gut.";
    std::vector<std::pair<std::uint32_t, std::uint32_t>> const two_cheese_sentences = {{0, 12}, {13, 25}};
    // Rows come in pairs or groups that differ in one point, mostly the order of adding. In the
    // swallowing case [0,21) "A" removes [0,3) and [8,14) of its name from the JSON, while "B"
    // [4,7) inside it stays. In the crossing case [4,14) and [8,17) share "barked", and the later
    // one is dropped.
    std::vector<Case> const cases = {
        {"same name, later one first", dog, false, {{4, 7, "A"}, {0, 3, "A"}}, {{0, 3, "A"}, {4, 7, "A"}}},
        {"same name, earlier one first", dog, false, {{0, 3, "A"}, {4, 7, "A"}}, {{0, 3, "A"}, {4, 7, "A"}}},
        {"other names, later one first", dog, false, {{4, 7, "A"}, {0, 3, "B"}}, {{0, 3, "B"}, {4, 7, "A"}}},
        {"other names, earlier one first", dog, false, {{0, 3, "B"}, {4, 7, "A"}}, {{0, 3, "B"}, {4, 7, "A"}}},
        {"same name, three adjacent from the back",
         dog,
         false,
         {{22, 26, "A"}, {8, 21, "A"}, {4, 7, "A"}, {0, 3, "A"}},
         {{0, 3, "A"}, {4, 7, "A"}, {8, 21, "A"}, {22, 26, "A"}}},
        {"same name, the next token's concepts longer",
         dog,
         false,
         {{4, 26, "A"}, {4, 14, "B"}, {0, 3, "A"}},
         {{0, 3, "A"}, {4, 14, "B"}, {4, 26, "A"}}},
        {"same name after the next token's run of names",
         dog,
         false,
         {{4, 7, "B"}, {4, 7, "A"}, {4, 7, "C"}, {0, 3, "A"}},
         {{0, 3, "A"}, {4, 7, "A"}, {4, 7, "B"}, {4, 7, "C"}}},
        {"same name, code points, later one first",
         cheese,
         true,
         {{5, 9, "A"}, {0, 4, "A"}},
         {{0, 5, "A"}, {6, 11, "A"}}},
        {"nested, other names", dog, false, {{0, 14, "A"}, {4, 7, "B"}}, {{0, 14, "A"}, {4, 7, "B"}}},
        {"inside a longer one of its name", dog, false, {{0, 14, "A"}, {4, 7, "A", "\"A\" [0,14)"}}, {{0, 14, "A"}}},
        {"inside a longer one of its name, same begin",
         dog,
         false,
         {{0, 14, "A"}, {0, 7, "A", "\"A\" [0,14)"}},
         {{0, 14, "A"}}},
        {"inside a longer one of its name, in code points",
         cheese,
         true,
         {{0, 16, "A"}, {5, 9, "A", "\"A\" [0,16)"}},
         {{0, 19, "A"}}},
        {"a longer one of its name swallows a shorter one", dog, false, {{4, 7, "A"}, {0, 14, "A"}}, {{0, 14, "A"}}},
        {"a longer one of its name swallows two, one of another name stays",
         dog,
         false,
         {{0, 3, "A"}, {4, 7, "B"}, {8, 14, "A"}, {0, 21, "A"}},
         {{0, 21, "A"}, {4, 7, "B"}}},
        {"a longer one of its name swallows one of the same begin",
         dog,
         false,
         {{0, 7, "A"}, {0, 14, "A"}},
         {{0, 14, "A"}}},
        {"a longer one of its name swallows two, in code points",
         cheese,
         true,
         {{0, 4, "A"}, {10, 16, "A"}, {0, 16, "A"}},
         {{0, 19, "A"}}},
        {"across an earlier one of its name",
         dog,
         false,
         {{4, 14, "A"}, {8, 17, "A", "\"A\" [4,14)", "crosses"}},
         {{4, 14, "A"}}},
        {"across an earlier one of its name, in code points",
         cheese,
         true,
         {{0, 9, "A"}, {5, 16, "A", "\"A\" [0,9)", "crosses"}},
         {{0, 11, "A"}}},
        {"into the next sentence: cut at the sentence's end",
         two,
         false,
         {{4, 23, "A", nullptr, "", 15}},
         {{4, 15, "A"}},
         two_sentences},
        {"past the text: cut at the sentence's end",
         two,
         false,
         {{16, 400, "A", nullptr, "", 28}},
         {{16, 28, "A"}},
         two_sentences},
        {"into the next sentence, in code points",
         two_cheese,
         true,
         {{0, 14, "A", nullptr, "", 10}},
         {{0, 12, "A"}},
         two_cheese_sentences},
        {"past the text, in code points",
         two_cheese,
         true,
         {{11, 400, "A", nullptr, "", 22}},
         {{13, 25, "A"}},
         two_cheese_sentences},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const text = c.text;
        auto sentences = c.sentences;
        // No ranges given means one sentence over the whole text. The size is in bytes, as
        // sentence ranges are, even where the adds count code points.
        if (sentences.empty()) {
            sentences.emplace_back(0, static_cast<std::uint32_t>(text.size()));
        }
        // Each case gets its own result, since a concept left from another case could swallow or
        // block one of this case.
        LaidOutResult laid(text, sentences);
        std::vector<std::pair<Add, nox_concept*>> answered;
        for (Add const& add : c.adds) {
            nox_exception error = no_error();
            nox_concept* const added =
                nox_api_add_concept(laid.result.get(), add.begin, add.end, add.uri, c.unicode, &error);
            if (add.in_the_way == nullptr) {
                EXPECT_NE(added, nullptr) << add.uri << " [" << add.begin << ',' << add.end << ')';
                EXPECT_EQ(error.code, 0) << message_of(error);
                // Kept for the check after the last add, because a later, longer concept may still
                // mark this one deleted.
                answered.emplace_back(add, added);
                continue;
            }
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(error.code, 1);
            // The message repeats the range as the caller passed it, so the expected text uses the
            // unconverted offsets.
            std::string const expected = "The concept \"" + std::string(add.uri) + "\" [" + std::to_string(add.begin) +
                                         ',' + std::to_string(add.end) + ") was not added: it " + add.relation +
                                         " the concept " + add.in_the_way + " of the same name";
            EXPECT_EQ(message_of(error).rfind(expected, 0), 0U) << message_of(error);
        }
        EXPECT_EQ(json_concepts(laid.result.get()), c.written);
        // Every concept answered is still found, by its own end; one that
        // left the result JSON is marked deleted.
        for (auto const& [add, added] : answered) {
            nox_exception error = no_error();
            // A cut concept is found by the end it got, not the one asked for: {4, 23} in the
            // first of two sentences ends at 15, so the lookup uses [4,15).
            unsigned const end = add.made_end != 0 ? add.made_end : add.end;
            EXPECT_EQ(nox_api_get_concept(laid.result.get(), add.begin, end, add.uri, c.unicode, &error), added)
                << add.uri << " [" << add.begin << ',' << end << ')';
            // The getters give byte offsets, so this tuple can be compared directly with
            // `written`. For code points {0, 4} of "Käse" it is (0, 5, "A").
            std::tuple<unsigned, unsigned, std::string> const made(velmor_plugin_get_begin_offset(added),
                                                                   velmor_plugin_get_end_offset(added), add.uri);
            bool const written = std::find(c.written.begin(), c.written.end(), made) != c.written.end();
            // A swallowed concept is the one that was answered but is not in `written`: it has to
            // report 1 here, while the lookup above still returns the same pointer.
            EXPECT_EQ(velmor_plugin_concept_is_deleted(added), written ? 0 : 1)
                << add.uri << " [" << add.begin << ',' << end << ')';
        }
    }
}

TEST(ResultCalls, AddConceptWithCodePointOffsets)
{
    LaidOutResult laid("Käse über Straße", {{0, 19}});
    auto collector = std::make_shared<RecordingCollector>();
    laid.document().concept_collector = collector;
    nox_exception error = no_error();
    // Code points [5,9) are bytes [6,11), "über". The first token starting at or after byte 11 is
    // "Straße" at 12, which is therefore passed as `last`.
    ASSERT_NE(nox_api_add_concept(laid.result.get(), 5, 9, "Over", true, &error), nullptr);
    EXPECT_EQ(collector->calls.back().first, &laid.token(0, 1));
    EXPECT_EQ(collector->calls.back().last, &laid.token(0, 2));
}

TEST(ResultCalls, CodePointOffsetsPastTheLastCodePointArePastTheText)
{
    // 16 code points in 19 bytes: a code-point offset of 17 to 19 lies past
    // the text although the offset table has an entry there (its zero fill,
    // the text's start). Each call treats it as it treats 400.
    enum class Call { add, get, remove, byte };
    // The four calls return different things, so each outcome is turned into a string and one
    // table can hold them. "nothing" stands for an outcome left empty.
    struct Row {
        char const* what;
        Call call;
        unsigned begin, end; // code points; Call::byte reads `begin` only
        char const* outcome;
    };
    // The get row shows why the zero fill matters: if begin 17 were read from the table it would
    // become byte 0, and code point 4 is byte 5, which is exactly "Start" [0,5). For the byte
    // offsets, 17, 18 and 19 all give 20, one past the 19 bytes of text and so unmistakably
    // outside it.
    Row const rows[] = {
        {"add: a begin past the last code point", Call::add, 17, 400, "nothing"},
        {"add: a begin at the length in bytes", Call::add, 19, 400, "nothing"},
        {"add: begin and end past the last code point", Call::add, 17, 18, "nothing"},
        {"add: an end past the last code point is cut at the sentence's end", Call::add, 5, 18, "X [6,19)"},
        {"add: an end at the length in bytes is cut at the sentence's end", Call::add, 0, 19, "X [0,19)"},
        {"get: a begin past the last code point finds nothing at the text's start", Call::get, 17, 4, "nothing"},
        {"remove: a begin past the last code point", Call::remove, 17, 400, "nothing"},
        {"remove: an end past the last code point reaches the sentence's end", Call::remove, 5, 18,
         "removed from caf\xC3\xA9 na\xC3\xAFve."},
        {"byte offset past the last code point", Call::byte, 17, 0, "20"},
        {"byte offset further past the last code point", Call::byte, 18, 0, "20"},
        {"byte offset of the length in bytes", Call::byte, 19, 0, "20"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // Tokens "Über" [0,5) "café" [6,11) "naïve." [12,19) in bytes, [0,4)
        // [5,9) [10,16) in code points; "Start" over "Über", every token read
        // as "Nn".
        LaidOutResult laid("\xC3\x9C"
                           "ber caf\xC3\xA9 na\xC3\xAFve.",
                           {{0, 19}});
        laid.document().sentence_index.front().second.annotations->insert_before(&laid.token(0, 0),
                                                                                 new nox::Concept("Start", 0, 5));
        for (int n = 0; n < 3; ++n) {
            // A single reading per token, so an empty list afterwards shows that the removal
            // reached that token.
            laid.token(0, n).morph_data = {nox::MorphData("Nn", "a", 0)};
        }
        nox_exception error = no_error();
        std::string outcome;
        switch (row.call) {
        case Call::add:
            // A null answer leaves `outcome` empty, which becomes "nothing" below. The ends are
            // read from the concept itself, so a range cut at the sentence's end shows up in
            // bytes.
            if (nox_concept* added = nox_api_add_concept(laid.result.get(), row.begin, row.end, "X", true, &error)) {
                outcome = "X [" + std::to_string(velmor_plugin_get_begin_offset(added)) + ',' +
                          std::to_string(velmor_plugin_get_end_offset(added)) + ')';
            }
            break;
        case Call::get:
            if (nox_api_get_concept(laid.result.get(), row.begin, row.end, "Start", true, &error) != nullptr) {
                outcome = "found Start";
            }
            break;
        case Call::remove:
            nox_api_remove_pos(laid.result.get(), row.begin, row.end, "Nn", true, &error);
            // Lists the emptied tokens in text order. For {5, 18} "Über" keeps its reading and the
            // other two lose theirs, giving the two words joined by a blank.
            for (int n = 0; n < 3; ++n) {
                if (laid.token(0, n).morph_data.empty()) {
                    outcome += (outcome.empty() ? "removed from " : " ") + laid.token(0, n).literal;
                }
            }
            break;
        case Call::byte:
            outcome = std::to_string(nox_api_get_byte_offset(laid.result.get(), row.begin, &error));
            break;
        }
        // An offset past the text is no error for any of these calls, so callers must judge by the
        // answer and not by the code.
        EXPECT_EQ(error.code, 0) << message_of(error);
        EXPECT_EQ(outcome.empty() ? "nothing" : outcome, row.outcome);
    }
}

TEST(ResultCalls, RemovePosStopsAtTheFirstTokenEndingAfterTheRange)
{
    LaidOutResult laid("big dog walks home", {{0, 18}});
    for (int n = 0; n < 4; ++n) {
        auto& token = laid.token(0, n);
        // "Nn" appears twice with another reading between, so removing only the first match, or
        // disturbing the order of the rest, would be noticed.
        token.morph_data = {nox::MorphData("Nn", "a", 0), nox::MorphData("Vb", "b", 0), nox::MorphData("Nn", "c", 0)};
    }
    nox_exception error = no_error();
    // "dog" [4,7) and "walks" [8,13) lie within the range, and a token ending exactly at 13 still
    // counts as inside. "big" ends before the range and "home" after it, so both keep their three
    // readings.
    nox_api_remove_pos(laid.result.get(), 4, 13, "Nn", false, &error);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(reading_pos(laid.token(0, 0)), (std::vector<std::string>{"Nn", "Vb", "Nn"}));
    EXPECT_EQ(reading_pos(laid.token(0, 1)), (std::vector<std::string>{"Vb"}));
    EXPECT_EQ(reading_pos(laid.token(0, 2)), (std::vector<std::string>{"Vb"}));
    EXPECT_EQ(reading_pos(laid.token(0, 3)), (std::vector<std::string>{"Nn", "Vb", "Nn"}));

    // The range ends inside "walks": the walk stops there.
    nox_api_remove_pos(laid.result.get(), 0, 10, "Vb", false, &error);
    EXPECT_EQ(reading_pos(laid.token(0, 0)), (std::vector<std::string>{"Nn", "Nn"}));
    // "dog" had only "Vb" left after the first call, so this removal takes its last reading.
    // "walks" ends at 13, past 10, and keeps its "Vb" although it begins inside the range.
    EXPECT_TRUE(laid.token(0, 1).morph_data.empty()) << "a token may be left without readings";
    EXPECT_EQ(reading_pos(laid.token(0, 2)), (std::vector<std::string>{"Vb"}));

    nox_api_remove_pos(laid.result.get(), 0, 10, nullptr, false, &error);
    EXPECT_EQ(error.code, 4);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
