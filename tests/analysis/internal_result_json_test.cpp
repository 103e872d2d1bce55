/*
 * Checks the JSON text written for a document: the internal result, the public result and the
 * metadata. The document is filled by json_to_annotations_v2 or by setting streams and metadata
 * directly, then written through a helper of Document. Internal results and metadata are compared
 * as exact text, so spacing, key order and stream order count.
 */
#include "analysis/internal_result_json.hpp"
#include "analysis/result_json_reader.hpp"
#include "analysis/result_json_writer.hpp"
#include "document/blackboard.hpp"
#include "runtime/stream_collection.hpp"
#include "support/document_fixture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;

namespace {

struct Document : velmor_test::AnalysedDocument {
    explicit Document(json analyzer = json::object(), json options = json::object())
        : AnalysedDocument(std::move(analyzer), std::move(options))
    {
        document->language = "xx";
    }

    // Writes the document anew on each call, so a test can change it and compare again.
    std::string internal()
    {
        std::ostringstream out;
        nox::stream_internal_results_json_format(*document, out);
        return out.str();
    }
    std::string result()
    {
        std::ostringstream out;
        nox::stream_json_api_format(*document, out);
        return out.str();
    }
    std::string metadata()
    {
        std::ostringstream out;
        nox::stream_json_api_metadata(*document, out);
        return out.str();
    }
};

// The attributes at the sentence's end, {"s":["1"]}, come out as a first concept named "Sentence".
// "inherit" and the word's "_p" appear in neither expected text; "_h" appears just with rule_info.
std::string const input = R"({"id":"d","language":"xx","sentences":[[1,0,3,[[2,0,3,"$x",)"
                          R"({"_h":["1"],"inherit":["2"],"k":["v"]}],[3,0,3,"abc",["_p"],[]]],{"s":["1"]}]]})";

TEST(InternalResult, EveryConceptWithItsFlags)
{
    struct Case {
        char const* name;
        json analyzer;
        std::string out;
    };
    Case const cases[] = {
        {"default attribute filter", json::object(),
         R"({"sentences":[ [1,0,3,[[2,0,3,"Sentence",{"s":["1"]},{}],[2,0,3,"$x",{"k":["v"]},)"
         R"({"deleted":["true"],"import":["true"],"shorted_match":["true"],"to_delete":["true"]}],)"
         R"([3,0,3,"abc",[],[]]]]],"streams" : []})"},
        {"rule_info writes '_' keys",
         {{"dbg", "rule_info"}},
         R"({"sentences":[ [1,0,3,[[2,0,3,"Sentence",{"s":["1"]},{}],[2,0,3,"$x",{"_h":["1"],"k":["v"]},)"
         R"({"deleted":["true"],"import":["true"],"shorted_match":["true"],"to_delete":["true"]}],)"
         R"([3,0,3,"abc",[],[]]]]],"streams" : []})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, since the options differ and the flags below change it.
        Document doc(c.analyzer);
        nox::json_to_annotations_v2(*doc.document, input.c_str(), input.size());
        auto* const sentence = static_cast<nox::Sentence*>(doc.document->annotations->head);
        // The head of the list is the "Sentence" concept, so "$x" is the one after it.
        auto* const concept_ = static_cast<nox::Concept*>(sentence->annotations.head->next);
        concept_->flags.set(nox::concept_deleted);
        concept_->flags.set(nox::concept_shortest_match);
        concept_->flags.set(nox::concept_intermediate);
        EXPECT_EQ(doc.internal(), c.out);
        // The public result of the same document leaves the deleted concept out.
        EXPECT_EQ(doc.result().find("$x"), std::string::npos);
    }
}

TEST(InternalResult, StreamsInTypeOrder)
{
    Document doc;
    EXPECT_EQ(doc.internal(), R"({"sentences":[ ],"streams" : []})");
    // The empty collection was stored; filling it shows in the next result.
    auto const streams = nox::get_stream_collection(*doc.document);
    EXPECT_EQ(doc.document->extensions.count("asi"), 1u);
    (*streams)[static_cast<std::size_t>(nox::text_stream_type::canonical)].text = "a \"b\"";
    (*streams)[static_cast<std::size_t>(nox::text_stream_type::literal)].text = "a b";
    (*streams)[static_cast<std::size_t>(nox::text_stream_type::stem)].text = "";
    // Canonical was filled first, yet literal comes first: the order is that of the types. The
    // stem stream has an empty text and is left out.
    EXPECT_EQ(doc.internal(), R"({"sentences":[ ],"streams" : [{ "type":"literal","text":"a b"},)"
                              R"({ "type":"canonical","text":"a \"b\""}]})");
    (*streams)[static_cast<std::size_t>(nox::text_stream_type::canonical)].text.clear();
    (*streams)[static_cast<std::size_t>(nox::text_stream_type::normalized_stem)].text = "x";
    // Clearing a text removes its stream from the result again. The normalized_stem type is
    // written as "normalized_lemma".
    EXPECT_EQ(doc.internal(), R"({"sentences":[ ],"streams" : [{ "type":"literal","text":"a b"},)"
                              R"({ "type":"normalized_lemma","text":"x"}]})");
}

TEST(Metadata, CompactOrEmpty)
{
    Document doc;
    EXPECT_EQ(doc.metadata(), "{}");
    doc.document->set_metadata("date", "2026-12-12");
    // A second value under the same key is added to a list and does not replace the first; the two
    // may differ in type.
    doc.document->set_metadata("date", json{{"é", 1}});
    EXPECT_EQ(doc.metadata(), R"({"date":["2026-12-12",{"é":1}]})");
    // The byte 0xff is never valid UTF-8. It is accepted here, and the error comes when the
    // metadata is written.
    doc.document->set_metadata("bad", std::string("\xff"));
    EXPECT_THROW(doc.metadata(), json::type_error);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
