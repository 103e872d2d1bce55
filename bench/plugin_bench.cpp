// Rule-level plug-in calls: every call splits its URI, fetches the plug-in
// under the process-wide plug-in mutex, sends the match context and calls a
// registered no-op plug-in. The mutex serialises the lookup by design, so
// the calls scale only as far as the work outside it allows.
//
//   build/bench/plugin_bench

#include "engine/engine_fixture.hpp"
#include "functions/plugin_calls.hpp"
#include "support/plugin_folder.hpp"

#include <benchmark/benchmark.h>

namespace {

struct Registered {
    velmor_test::Installation installation;
    std::shared_ptr<nox::Engine> engine;

    Registered()
    {
        velmor_test::install_plugin(installation.root / "lib", "quiet", "noop.so");
        engine = installation.engine();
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

void BM_OpenDocumentCall(benchmark::State& state)
{
    nox::EngineInterface const* engine = registered().engine.get();
    std::string const uri = "::noop::velmor.plugin::f";
    nox::plugins::DataObjects const data;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nox::plugins::open_document(engine, uri, data));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenDocumentCall)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

void BM_PlainCall(benchmark::State& state)
{
    nox::EngineInterface const* engine = registered().engine.get();
    std::string const uri = "::noop::velmor.plugin::f";
    for (auto _ : state) {
        benchmark::DoNotOptimize(nox::plugins::call(engine, uri));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCall)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
