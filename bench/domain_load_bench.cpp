// Loading a compiled domain into a facade (the engine's first request for
// it), over domains generated from the King James Bible of the benchmark
// data (scripts/make-bench-data.sh; tests/support/bench_domain.hpp) with
// 100,000 lexicon entries and 1,000 or 10,000 rules, compiled once. On one
// core:
//   LoadDomain/<rules>   one whole load (information, lexicons, encoder,
//                        rules, concept tables); counter: the resident memory
//                        the first loaded facade adds, in MiB;
//   CachedRequest        Engine::get_domains for a domain already cached;
//   ReloadUnchangedFolder/<sources>  releasing a folder of compiled rule
//                        sources that nothing changes and loading it again
//                        (its compilation finds the output current).

#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_loader.hpp"
#include "support/bench_domain.hpp"
#include "support/domain_sources.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Resident memory of the process in bytes (Linux), 0 when unknown.
double resident_bytes()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    in >> pages >> resident;
    return static_cast<double>(resident) * 4096.0;
}

struct BenchDomain {
    std::string error;
    velmor_test::DomainSources sources;
};

// The compiled domain with `rules` rules, made on first use.
BenchDomain& bench_domain(std::size_t rules)
{
    static std::map<std::size_t, std::unique_ptr<BenchDomain>> domains;
    auto& slot = domains[rules];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<BenchDomain>();
    std::ifstream in(std::filesystem::path(VELMOR_BENCH_DATA_DIR) / "kjv.txt", std::ios::binary);
    if (!in) {
        slot->error = "no kjv.txt in " VELMOR_BENCH_DATA_DIR " (scripts/make-bench-data.sh)";
        return *slot;
    }
    std::ostringstream read;
    read << in.rdbuf();
    velmor_test::BenchDomainShape shape;
    shape.rules = rules;
    slot->sources.add("bench.qel", velmor_test::generate_bench_sources(velmor_test::verse_tokens(read.str()), shape));
    slot->sources.compile();
    if (slot->sources.answer().value("return", false) != true) {
        slot->error = "the bench domain did not compile: " + slot->sources.answer().dump().substr(0, 2000);
    }
    return *slot;
}

void LoadDomain(benchmark::State& state)
{
    BenchDomain& domain = bench_domain(static_cast<std::size_t>(state.range(0)));
    if (!domain.error.empty()) {
        state.SkipWithError(domain.error.c_str());
        return;
    }
    std::string const file = domain.sources.dom().string();
    double added = 0;
    std::int32_t rules = 0;
    for (auto _ : state) {
        double const before = resident_bytes();
        auto facade = std::make_shared<nox::DomainFacade>(file);
        nox::load_domain(*facade, {}, file);
        // Freed pages are reused by the next load: the first load tells.
        added = std::max(added, resident_bytes() - before);
        rules = nox::count_rule(*facade);
        benchmark::DoNotOptimize(facade);
    }
    state.counters["rules"] = rules;
    state.counters["MiB"] = added / (1024.0 * 1024.0);
}
BENCHMARK(LoadDomain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void CachedRequest(benchmark::State& state)
{
    BenchDomain& domain = bench_domain(1000);
    if (!domain.error.empty()) {
        state.SkipWithError(domain.error.c_str());
        return;
    }
    velmor_test::TempDir root;
    std::filesystem::create_directories(root.path() / "zorvik");
    auto const engine = std::make_shared<nox::Engine>(
        std::make_shared<nox::Options>(nlohmann::json{{"root_path", root.path().string()}}));
    std::string const file = domain.sources.dom().string();
    engine->get_domains(file, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->get_domains(file, true));
    }
}
BENCHMARK(CachedRequest)->Unit(benchmark::kMicrosecond);

// A folder of `count` sources (one lexicon and one rule each, the rule's
// second word `said`) and an engine that has loaded it.
struct LoadedFolder {
    velmor_test::TempDir root;
    velmor_test::TempDir folder;
    std::shared_ptr<nox::Engine> engine;
    std::string name = folder.path().string();

    static std::string source(long i, char const* said)
    {
        auto const n = std::to_string(i);
        return "lexicon:{ word" + n + ",\nother" + n + " } = Lex" + n + ";\nrule:{ <\"word" + n + "\"> <\"" + said +
               "\"> } = Rule" + n + ";\n";
    }

    // False (the benchmark skipped with the error) when the folder does
    // not load.
    bool load(benchmark::State& state, long count)
    {
        std::filesystem::create_directories(root.path() / "zorvik");
        for (long i = 0; i < count; ++i) {
            folder.write("s" + std::to_string(i) + ".qel", source(i, "said"));
        }
        engine = std::make_shared<nox::Engine>(
            std::make_shared<nox::Options>(nlohmann::json{{"root_path", root.path().string()}}));
        try {
            engine->get_domains(name, true);
        } catch (std::exception const& error) {
            state.SkipWithError(error.what());
            return false;
        }
        return true;
    }
};

void ReloadUnchangedFolder(benchmark::State& state)
{
    LoadedFolder loaded;
    if (!loaded.load(state, state.range(0))) {
        return;
    }
    for (auto _ : state) {
        loaded.engine->release_domain(loaded.name);
        benchmark::DoNotOptimize(loaded.engine->get_domains(loaded.name, true));
    }
}
BENCHMARK(ReloadUnchangedFolder)->Arg(50)->Unit(benchmark::kMillisecond);

// A load after one of the folder's sources was edited: an incremental build
// of that source and the load of what it put in place.
void LoadAfterOneSourceEdit(benchmark::State& state)
{
    LoadedFolder loaded;
    if (!loaded.load(state, state.range(0))) {
        return;
    }
    bool edited = false;
    for (auto _ : state) {
        edited = !edited;
        loaded.folder.write("s0.qel", LoadedFolder::source(0, edited ? "told" : "said"));
        benchmark::DoNotOptimize(loaded.engine->get_domains(loaded.name, true));
    }
}
BENCHMARK(LoadAfterOneSourceEdit)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
