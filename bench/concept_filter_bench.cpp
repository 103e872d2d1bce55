// An output concept filter applied through the C call: 100,000 concepts of
// ten URIs read back from result JSON (1,000 sentences of 20 tokens and 100
// concepts), a filter of five names, one thread. The aim is 1,000,000
// concepts/s with nothing allocated per concept ("allocations" counts the
// heap allocations of one application).

#include "counted_allocations.hpp"

#include "api/handles.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "nox_api.h"
#include "support/c_api_fixture.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace {

constexpr int sentences = 1000;
constexpr int tokens_per_sentence = 20;
constexpr int concepts_per_sentence = 100;

char const* const uris[] = {"Person", "Place",   "Organisation", "Date", "Money",
                            "Animal", "Vehicle", "Event",        "Food", "Colour"};

// The result JSON: tokens "w0".."w19" of 3 bytes and a blank each, the
// concepts over one to three tokens.
std::string result_json()
{
    nlohmann::json list = nlohmann::json::array();
    std::uint32_t offset = 0;
    for (int s = 0; s < sentences; ++s) {
        std::uint32_t const begin = offset;
        nlohmann::json annotations = nlohmann::json::array();
        for (int c = 0; c < concepts_per_sentence; ++c) {
            // Spans and URIs chosen so that no two concepts are alike.
            int const first = c % tokens_per_sentence;
            int const count = 1 + (c / tokens_per_sentence) % 3;
            int const last = first + count > tokens_per_sentence ? tokens_per_sentence : first + count;
            annotations.push_back({2, begin + first * 4, begin + last * 4 - 1,
                                   uris[(s + c / tokens_per_sentence * 3 + first) % 10], nlohmann::json::object()});
        }
        for (int t = 0; t < tokens_per_sentence; ++t) {
            std::string const literal = t < 10 ? "w0" + std::to_string(t) : "w" + std::to_string(t);
            annotations.push_back({3, offset, offset + 3, literal, nlohmann::json::array(), nlohmann::json::array()});
            offset += 4;
        }
        list.push_back({1, begin, offset - 1, annotations});
    }
    return nlohmann::json{{"id", "bench"}, {"language", "xx"}, {"sentences", list}}.dump();
}

// The concepts the filter looks at: those of the sentences' lists.
std::int64_t concept_count(nox_object* result)
{
    std::int64_t count = 0;
    for (nox::Annotation* sentence : *get_blackboard(result)->annotations) {
        for (nox::Annotation* at : static_cast<nox::Sentence*>(sentence)->annotations) {
            count += at->type == nox::annotation_concept ? 1 : 0;
        }
    }
    return count;
}

void BM_FilterProcess(benchmark::State& state)
{
    nox_exception error = velmor_test::no_error();
    velmor_test::Handle engine(velmor_test::make_engine());
    velmor_test::Handle analyzer(velmor_test::make_analyzer(engine.get()));
    std::string const json = result_json();
    std::string const options = R"({"input_type": "json"})";
    velmor_test::Handle result(
        nox_api_analyze_document(analyzer.get(), json.data(), json.size(), options.c_str(), options.size(), &error));
    std::string const names = "Person|Place|Date|Animal|Food";
    velmor_test::Handle filter(nox_api_create_filter(names.data(), names.size(), &error));
    if (error.code != 0) {
        state.SkipWithError(error.message);
        return;
    }
    // The first application warms the thread's working memory.
    nox_api_filter_process(filter.get(), result.get(), &error);
    std::uint64_t const before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nox_api_filter_process(filter.get(), result.get(), &error));
    }
    if (error.code != 0) {
        state.SkipWithError(error.message);
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
    // Each sentence's "Sentence" concept counts too.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * concept_count(result.get()));
}
BENCHMARK(BM_FilterProcess)->Unit(benchmark::kMillisecond);

} // namespace
