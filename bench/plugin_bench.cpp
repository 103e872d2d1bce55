// Rule-level plug-in calls: every call splits its URI, fetches the plug-in
// under the process-wide plug-in mutex, sends the match context and calls a
// registered no-op plug-in. The mutex serialises the lookup by design, so
// the calls scale only as far as the work outside it allows.
//
//   build/bench/plugin_bench

#include "document/blackboard.hpp"
#include "functions/plugin_calls.hpp"
#include "support/document_fixture.hpp"
#include "support/plugin_folder.hpp"

#include <benchmark/benchmark.h>

namespace {

// A document of the test language whose engine has the no-op plug-in
// registered. trigger only reads the document, so the threads share it.
struct Registered {
    velmor_test::LanguageEngine language;
    std::shared_ptr<nox::api::Analyzer> handle;
    std::unique_ptr<nox::Blackboard> document;
    nox::EngineInterface const* engine = nullptr;

    Registered()
    {
        velmor_test::install_plugin(language.root() / "lib", "quiet", "noop.so");
        handle = language.analyzer();
        document = velmor_test::LanguageEngine::document(*handle);
        document->set_analyzer(handle->analyzer);
        engine = document->engine();
        if (engine->get_plugin("noop") == nullptr) {
            throw std::runtime_error("the no-op plug-in did not load");
        }
    }
};

Registered& registered()
{
    static Registered instance;
    return instance;
}

void BM_Trigger(benchmark::State& state)
{
    nox::Blackboard& document = *registered().document;
    std::string const uri = "::noop::velmor.plugin::f";
    nox::plugins::DataObjects const data;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nox::plugins::trigger(document, uri, data));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Trigger)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

void BM_PlainCall(benchmark::State& state)
{
    nox::EngineInterface const* engine = registered().engine;
    std::string const uri = "::noop::velmor.plugin::f";
    for (auto _ : state) {
        benchmark::DoNotOptimize(nox::plugins::call(engine, uri));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCall)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
