// The result writers and reader over a document of 100,000 tokens in
// sentences of 20, each token with two readings (one with properties) and a
// concept with attributes over every fifth pair of tokens: writing the public
// and the internal result, and reading the public one back. Throughput in
// bytes of JSON per second.

#include "analysis/internal_result_json.hpp"
#include "analysis/result_json_reader.hpp"
#include "analysis/result_json_writer.hpp"
#include "document/blackboard.hpp"
#include "foundation/string_sink.hpp"
#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

constexpr int token_count = 100000;
constexpr int sentence_tokens = 20;

velmor_test::LanguageEngine& installation()
{
    static velmor_test::LanguageEngine engine;
    return engine;
}

struct BenchDocument {
    std::shared_ptr<nox::api::Analyzer> handle = installation().analyzer();
    std::unique_ptr<nox::Blackboard> document = velmor_test::LanguageEngine::document(*handle);

    BenchDocument()
    {
        document->set_analyzer(handle->analyzer);
        document->language = "xx";
    }
};

// Fills the document with the layout described above.
void fill(nox::Blackboard& document)
{
    std::uint32_t offset = 0;
    for (int made = 0; made < token_count; made += sentence_tokens) {
        std::string text;
        for (int word = 0; word < sentence_tokens; ++word) {
            text += (word == 0 ? "" : " ") + std::string(word % 3 == 0 ? "Wörter" : "word") + std::to_string(word);
        }
        nox::Sentence* const sentence =
            velmor_test::lay_out_sentence(*document.annotations, text, offset, &document.sentence_index);
        offset += static_cast<std::uint32_t>(text.size()) + 1;
        auto const tokens = velmor_test::tokens_in(*sentence);
        for (nox::Token* token : tokens) {
            token->properties.insert("cap");
            nox::MorphData noun("Nn", token->literal, 1.0);
            noun.properties = {"sg", "nom"};
            token->morph_data.push_back(noun);
            token->morph_data.emplace_back("Vb", token->literal + "en", 1.0);
        }
        for (std::size_t at = 0; at + 1 < tokens.size(); at += 5) {
            nox::Concept* const concept_ = velmor_test::mark_concept(*sentence, tokens[at], tokens[at + 1], "Pair");
            concept_->flags.set(nox::concept_import);
            concept_->add("kind", "pair \"quoted\"", nox::ConceptAttributeStoreType::own);
            concept_->add("_rule", "7:12", nox::ConceptAttributeStoreType::own);
        }
    }
}

BenchDocument& filled()
{
    static BenchDocument document;
    static bool const made = (fill(*document.document), true);
    (void)made;
    return document;
}

void BM_WritePublicResult(benchmark::State& state)
{
    nox::Blackboard& document = *filled().document;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        nox::stream_json_api_format(document, out);
        bytes += static_cast<std::size_t>(out.tellp());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePublicResult)->Unit(benchmark::kMillisecond);

void BM_WriteInternalResult(benchmark::State& state)
{
    nox::Blackboard& document = *filled().document;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        nox::stream_internal_results_json_format(document, out);
        bytes += static_cast<std::size_t>(out.tellp());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteInternalResult)->Unit(benchmark::kMillisecond);

// The same into one stream kept between writes, as a host that reuses its
// buffer: without the stream's growth and the page faults of fresh memory,
// which cost more than the writer itself on a fresh stream.
template <void (*Write)(nox::Blackboard&, std::ostream&)>
void BM_WriteIntoReusedStream(benchmark::State& state)
{
    nox::Blackboard& document = *filled().document;
    std::ostringstream out;
    Write(document, out);
    std::size_t bytes = 0;
    for (auto _ : state) {
        out.seekp(0);
        Write(document, out);
        bytes += static_cast<std::size_t>(out.tellp());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK_TEMPLATE(BM_WriteIntoReusedStream, nox::stream_json_api_format)
    ->Name("BM_WritePublicResultReusedStream")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WriteIntoReusedStream, nox::stream_internal_results_json_format)
    ->Name("BM_WriteInternalResultReusedStream")
    ->Unit(benchmark::kMillisecond);

// As the result JSON call writes: into the document's own string, emptied and
// written again, its memory kept.
void BM_WritePublicResultIntoText(benchmark::State& state)
{
    nox::Blackboard& document = *filled().document;
    std::string text;
    std::size_t bytes = 0;
    for (auto _ : state) {
        text.clear();
        nox::StringSink out(text);
        nox::stream_json_api_format(document, out);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePublicResultIntoText)->Unit(benchmark::kMillisecond);

void BM_ReadPublicResult(benchmark::State& state)
{
    std::ostringstream out;
    nox::stream_json_api_format(*filled().document, out);
    std::string const text = out.str();
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<BenchDocument>();
        state.ResumeTiming();
        nox::json_to_annotations_v2(*document->document, text.c_str(), text.size());
        benchmark::DoNotOptimize(document->document->annotations->head);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadPublicResult)->Unit(benchmark::kMillisecond);

} // namespace
