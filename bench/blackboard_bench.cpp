// Setting up one document: the Blackboard made on an analyzer handle, given
// its analyzer (lookup chains, named chains, guessers, tokenizer and the
// abbreviation, apostrophe and measure expressions of the language) and
// destroyed again. The language has a five-link chain; `words` sets the size
// of its lexicon and of each word list, which the set-up must not depend on.

#include "api/handles.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "lookup/language_module.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "support/language_folder.hpp"
#include "support/lexicon_network.hpp"
#include "support/temp_dir.hpp"

#include "invented_stems.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

namespace fs = std::filesystem;

namespace {

void write_text(fs::path const& file, std::string const& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// The test language "xx" with `words` invented words in its lexicon and in
// each of its three word lists, and a chain of five links over it.
struct BenchLanguage {
    velmor_test::TempDir dir;
    fs::path root = fs::canonical(dir.path());
    std::shared_ptr<nox::Engine> engine;
    std::shared_ptr<nox::api::Analyzer> handle;

    explicit BenchLanguage(int words)
    {
        fs::path const data = root / "zorvik";
        fs::create_directories(data);
        velmor_test::write_language_folder(data);

        velmor_bench::Syllables const syllables{
            {"b", "d", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z"}, {"a", "e", "i", "o", "u"}, {"", "n", "r"}};
        std::mt19937 random(17);
        velmor_test::LexiconEntries lexicon;
        std::string list;
        for (int i = 0; i < words; ++i) {
            std::string const stem = syllables.invent(random, 3);
            lexicon.emplace_back(stem, stem + "+Nn");
            list += stem + "\n";
        }
        velmor_test::lexicon_network(lexicon)->Write((data / "big.fst").string());
        write_text(data / "xx.abbrev", list);
        write_text(data / "xx.apostrophe", list);
        write_text(data / "xx.measure", list);

        nlohmann::json config = velmor_test::xx_language_config();
        config["morph_chain"] = {
            {{"file", "big.fst"}, {"lookup", "plain"}},
            {{"file", "xx.fst"}, {"lookup", "plain"}, {"transform", "tolower"}},
            {{"file", "big.fst"}, {"lookup", "plain"}, {"transform", "tolower"}},
            {{"file", "xx.fst"}, {"lookup", "plain"}, {"properties", "low"}},
            {{"file", "xx-guess.fst"}, {"lookup", "plain"}},
        };
        write_text(data / "xx.language", config.dump(2));

        engine =
            std::make_shared<nox::Engine>(std::make_shared<nox::Options>(nlohmann::json{{"root_path", root.string()}}));
        auto const options = std::make_shared<nox::Options>(nlohmann::json{{"language", "xx"}});
        std::streambuf* const console = std::cout.rdbuf(nullptr);
        auto const module = engine->get_language_module(options);
        std::cout.rdbuf(console);
        handle = std::make_shared<nox::api::Analyzer>(engine, module, options);
    }
};

void BM_DocumentSetUp(benchmark::State& state)
{
    BenchLanguage const language(static_cast<int>(state.range(0)));
    auto const options = nox::convert_string_to_api_options("{\"id\":\"bench\"}");
    {
        nox::Blackboard document(language.handle.get(), options, nullptr, 0);
        document.set_analyzer(language.handle->analyzer);
        if (document.lookup_chain->lookups.size() != 5 || document.tokenizer->rules_iterator == nullptr) {
            state.SkipWithError("the language did not load as configured");
            return;
        }
    }
    for (auto _ : state) {
        nox::Blackboard document(language.handle.get(), options, nullptr, 0);
        document.set_analyzer(language.handle->analyzer);
        benchmark::DoNotOptimize(document.lookup_chain);
    }
    state.counters["documents/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocumentSetUp)->Arg(100)->Arg(20000)->ArgNames({"words"})->Unit(benchmark::kMicrosecond);

// A second analysis run on the same document: set_analyzer alone.
void BM_SetAnalyzerAgain(benchmark::State& state)
{
    BenchLanguage const language(static_cast<int>(state.range(0)));
    nox::Blackboard document(language.handle.get(), nullptr, nullptr, 0);
    for (auto _ : state) {
        document.set_analyzer(language.handle->analyzer);
        benchmark::DoNotOptimize(document.lookup_chain);
    }
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetAnalyzerAgain)->Arg(100)->Arg(20000)->ArgNames({"words"})->Unit(benchmark::kMicrosecond);

} // namespace
