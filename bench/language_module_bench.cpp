// Language requests of the engine: a request for a cached language (path
// search, one file time and a map lookup) and the cold load of the test
// language, with its tokenizer rules compiled or read from the cache file.

#include "engine/engine.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/options.hpp"
#include "lookup/language_module.hpp"
#include "support/language_folder.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

struct Installation {
    velmor_test::TempDir dir;
    fs::path root = fs::canonical(dir.path());
    std::shared_ptr<nox::Engine> engine;

    Installation()
    {
        fs::create_directories(root / "zorvik");
        velmor_test::write_language_folder(root / "zorvik");
        nlohmann::json const options = {{"root_path", root.string()}};
        engine = std::make_shared<nox::Engine>(std::make_shared<nox::Options>(options));
    }
};

void BM_WarmLanguageRequest(benchmark::State& state)
{
    Installation installation;
    auto const options = std::make_shared<nox::Options>(nlohmann::json{{"language", "xx"}});
    std::streambuf* const console = std::cout.rdbuf(nullptr);
    installation.engine->get_language_module(options);
    std::cout.rdbuf(console);
    for (auto _ : state) {
        benchmark::DoNotOptimize(installation.engine->get_language_module(options));
    }
}
BENCHMARK(BM_WarmLanguageRequest)->Unit(benchmark::kMicrosecond);

// `cached_rules`: the "_cache" file beside the rules is there and read.
void BM_ColdLanguageLoad(benchmark::State& state)
{
    bool const cached_rules = state.range(0) != 0;
    Installation installation;
    auto const options = std::make_shared<nox::Options>(nlohmann::json{{"language", "xx"}});
    fs::path const cache = installation.root / "zorvik" / "xx.rules_cache";
    std::string const key = (installation.root / "zorvik" / "xx.language").string();
    std::streambuf* const console = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        installation.engine->release_language(key);
        if (!cached_rules) {
            fs::remove(cache);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(installation.engine->get_language_module(options));
    }
    std::cout.rdbuf(console);
}
BENCHMARK(BM_ColdLanguageLoad)->Arg(0)->Arg(1)->ArgNames({"cached_rules"})->Unit(benchmark::kMicrosecond);

} // namespace
