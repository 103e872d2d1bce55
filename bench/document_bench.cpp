// The in-memory document model at scale: building and destroying a document
// of 1,000,000 tokens (reporting the heap bytes it holds per token), and
// building its literal and normalized-literal text streams (MB/s of token
// text, and the bytes one stream holds per token). Also the two attribute
// checks the rule runtime makes per concept: filtered removal (a plain value
// against a "/re/" filter that matches nothing, so every call does the same
// work) and attribute conditions (a quoted text against a regular
// expression).

#include "document/annotation.hpp"
#include "document/text_stream.hpp"
#include "support/sentence_layout.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t token_count = 1000000;
constexpr std::uint32_t tokens_per_sentence = 20;

std::array<char const*, 12> const words{"The", "engine", "reads", "Straße", "café", "documents",
                                        "and", "marks",  "New",   "York",   "in",   "2026"};

// One million tokens in sentences of twenty, each token optionally with one
// reading; answers the token text's byte count.
std::uint64_t build_document(nox::AnnotationCollection& document, bool with_readings)
{
    std::uint32_t offset = 0;
    std::uint64_t text_bytes = 0;
    std::vector<velmor_test::PlacedToken> tokens;
    tokens.reserve(tokens_per_sentence);
    for (std::uint32_t i = 0; i < token_count;) {
        tokens.clear();
        for (std::uint32_t j = 0; j < tokens_per_sentence && i < token_count; ++j, ++i) {
            std::string literal = words[(i * 7u + j) % words.size()];
            auto const length = static_cast<std::uint32_t>(literal.size());
            tokens.push_back({std::move(literal), offset, offset + length});
            offset += length + 1;
            text_bytes += length;
        }
        nox::Sentence* const sentence = velmor_test::lay_out_sentence(document, tokens);
        if (with_readings) {
            for (nox::Annotation* a : sentence->annotations) {
                if (a->type == nox::annotation_token) {
                    auto* const token = static_cast<nox::Token*>(a);
                    token->morph_data.emplace_back("Nn-Std", token->literal, 1.0);
                }
            }
        }
    }
    return text_bytes;
}

std::size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

void BM_BuildAndDestroyDocument(benchmark::State& state)
{
    bool const with_readings = state.range(0) != 0;
    double bytes_per_token = 0;
    for (auto _ : state) {
        std::size_t const before = heap_in_use();
        auto document = nox::make_annotation_collection();
        build_document(*document, with_readings);
        bytes_per_token = static_cast<double>(heap_in_use() - before) / token_count;
        document.reset();
        benchmark::ClobberMemory();
    }
    state.counters["bytes_per_token"] = bytes_per_token;
    state.counters["tokens_per_s"] =
        benchmark::Counter(static_cast<double>(token_count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildAndDestroyDocument)->Arg(0)->Arg(1)->ArgNames({"readings"})->Unit(benchmark::kMillisecond);

void BM_TextStream(benchmark::State& state)
{
    auto const kind = static_cast<nox::text_stream_type>(state.range(0));
    auto document = nox::make_annotation_collection();
    std::uint64_t const text_bytes = build_document(*document, true);
    std::size_t used_bytes = 0;
    std::size_t reserved_bytes = 0;
    for (auto _ : state) {
        nox::annotation_stream_info info = nox::get_annotation_buffer(*document, kind);
        benchmark::DoNotOptimize(info.text.data());
        std::size_t const entry_bytes = decltype(info.begin_map)::entry_bytes;
        used_bytes = info.text.size() + (info.begin_map.size() + info.end_map.size()) * entry_bytes;
        reserved_bytes = info.text.capacity() + info.begin_map.memory() + info.end_map.memory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text_bytes) * state.iterations());
    // What one stream (text and both maps) fills, and holds reserved, per
    // token of the document.
    state.counters["stream_bytes_per_token"] = static_cast<double>(used_bytes) / token_count;
    state.counters["reserved_bytes_per_token"] = static_cast<double>(reserved_bytes) / token_count;
}
BENCHMARK(BM_TextStream)
    ->Arg(static_cast<int>(nox::text_stream_type::literal))
    ->Arg(static_cast<int>(nox::text_stream_type::normalized_literal))
    ->ArgNames({"kind"})
    ->Unit(benchmark::kMillisecond);

void add_values(nox::Concept& concept_)
{
    for (char const* value : {"New York", "Newark", "York"}) {
        concept_.add("canonical", value, nox::ConceptAttributeStoreType::own);
    }
}

void BM_RemoveAttributeFilter(benchmark::State& state)
{
    static char const* const filters[] = {"Boston", "/Bost(?:on|ion)/", "/[B-D]ost(?:on|ion)/"};
    std::string const filter = filters[state.range(0)];
    nox::Concept concept_("city", 0, 8);
    add_values(concept_);
    for (auto _ : state) {
        concept_.remove_attribute("canonical", filter);
        benchmark::DoNotOptimize(concept_.attributes.own.entries.data());
    }
    if (concept_.attributes.own.entries.size() != 3) {
        state.SkipWithError("the filter removed a value");
    }
}
// 0: plain filter; 1: regular expression; 2: one with a bracket expression.
BENCHMARK(BM_RemoveAttributeFilter)->DenseRange(0, 2)->ArgNames({"filter"});

void BM_ConceptMatch(benchmark::State& state)
{
    // Conditions longer than a short string's inline buffer, as a copy of
    // one would allocate.
    static char const* const conditions[] = {"\"Yorkshire or York", "~(?:Old|New) (?:York|Jersey)"};
    nox::AttributeEntry const condition("canonical", std::string(conditions[state.range(0)]));
    nox::Concept concept_("city", 0, 8);
    add_values(concept_);
    for (auto _ : state) {
        benchmark::DoNotOptimize(concept_.match(condition));
    }
}
// 0: quoted text; 1: regular expression.
BENCHMARK(BM_ConceptMatch)->DenseRange(0, 1)->ArgNames({"condition"});

} // namespace
