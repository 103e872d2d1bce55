// The C interface's main road, once per document: analyse one sentence, write
// its result JSON and release it (documents/s, on one thread and on 1, 2, 4
// and 8 threads sharing one analyzer, where no hidden lock may serialise the
// runs), and the two sentence splitters over a text of several MB (MB/s of
// text: the engine's own splitter against ICU's, both tokenising).

#include "analysis/analyzer.hpp"
#include "analysis/icu_sentence_splitter.hpp"
#include "api/handles.hpp"
#include "document/blackboard.hpp"
#include "nox_api.h"
#include "segmentation/offset_mappings.hpp"
#include "support/c_api_fixture.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

char const* const sentence = "The dog walks to Paris and the dog walks home.";

// One engine and analyzer for the whole program.
struct Road {
    nox_object* engine = nullptr;
    nox_object* analyzer = nullptr;

    Road()
    {
        engine = velmor_test::make_engine();
        analyzer = velmor_test::make_analyzer(engine);
    }
};

Road& road()
{
    static Road shared;
    return shared;
}

void analyse_one(nox_object* analyzer, benchmark::State& state)
{
    nox_exception error = velmor_test::no_error();
    nox_object* result = nox_api_analyze_document(analyzer, sentence, std::strlen(sentence), nullptr, 0, &error);
    size_t length = 0;
    char const* json = nox_api_get_result_json_buffer(result, &length, &error);
    benchmark::DoNotOptimize(json);
    nox_api_dec_ref(result, &error);
    if (error.code != 0) {
        state.SkipWithError(error.message);
    }
}

void BM_AnalyseJsonRelease(benchmark::State& state)
{
    nox_object* const analyzer = road().analyzer;
    for (auto _ : state) {
        analyse_one(analyzer, state);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyseJsonRelease);

// Threads share the one analyzer; items/s is documents/s over all threads.
void BM_AnalyseSharedAnalyzer(benchmark::State& state)
{
    nox_object* const analyzer = road().analyzer;
    for (auto _ : state) {
        analyse_one(analyzer, state);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyseSharedAnalyzer)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// About 4 MB of sentences with line breaks.
std::string const& long_text()
{
    static std::string const text = [] {
        std::string made;
        while (made.size() < 4u << 20) {
            made += "The dog walks to Paris. Käse walks home, the dog walks.\nParis walks and the dog sleeps. ";
        }
        return made;
    }();
    return text;
}

void split(benchmark::State& state, bool icu)
{
    std::string const& text = long_text();
    auto* handle = static_cast<nox::api::Analyzer*>(nox::api::to_object(road().analyzer));
    auto const table = nox::generate_offset_mappings(text.data(), static_cast<int>(text.size()));
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<nox::Blackboard>(handle, nullptr, text.data(), text.size());
        document->set_analyzer(handle->analyzer);
        document->text = text.data();
        document->text_length = text.size();
        document->offset_table = table;
        state.ResumeTiming();
        if (icu) {
            nox::split_icu_sentences(*document, text.data(), text.size(), "en", "");
        } else {
            handle->analyzer->text_to_annotations_v2(*document, text.data(), text.size());
        }
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SplitOwn(benchmark::State& state)
{
    split(state, false);
}
BENCHMARK(BM_SplitOwn)->Unit(benchmark::kMillisecond);

void BM_SplitIcu(benchmark::State& state)
{
    split(state, true);
}
BENCHMARK(BM_SplitIcu)->Unit(benchmark::kMillisecond);

} // namespace
