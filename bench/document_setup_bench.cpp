// What one document costs to set up from its language: the links of a
// five-entry lookup chain, the word break iterator over the compiled rules
// and the three word-list expressions (a 5,000-word abbreviation list).
//
//   build/bench/document_setup_bench

#include "document/lookup_cache.hpp"
#include "engine/engine.hpp"
#include "engine/language_config.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/options.hpp"
#include "lookup/language_module.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "segmentation/tokenizer_cache.hpp"
#include "support/lexicon_network.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <random>

namespace {

// Builds once the fixture that the benchmark sets documents up from. The constructor writes a
// lexicon network, an abbreviation list and word break rules to a temporary folder, then fills the
// module's data from them, so the files must be written before the calls that read them.
struct Language {
    // Declared first and so destroyed last: the folder outlives the engine, whose root path it is.
    velmor_test::TempDir dir;
    std::shared_ptr<nox::Engine> engine;
    nox::LanguageModule module;

    Language()
    {
        auto const zorvik = dir.path() / "zorvik";
        std::filesystem::create_directories(zorvik);
        velmor_test::LexiconEntries entries;
        // The fixed seed gives the same word list on every run, which keeps timings comparable.
        std::mt19937 random(7);
        std::string abbreviations;
        for (int i = 0; i < 5000; ++i) {
            std::string word;
            // The bound is drawn anew before each letter, so words have 2 to 7 letters; an extra
            // draw here changes every later word.
            for (int letter = 0; letter < 2 + static_cast<int>(random() % 6); ++letter) {
                word += static_cast<char>('a' + random() % 26);
            }
            // A word "abc" becomes the lexicon entry "abc+Nn" and the abbreviation line "abc.".
            entries.emplace_back(word, word + "+Nn");
            abbreviations += word + ".\n";
        }
        velmor_test::lexicon_network(entries)->Write((zorvik / "en.fst").string());
        // The temporary stream closes at the end of the statement, so the list is on disk before
        // the expression is built from it.
        std::ofstream(zorvik / "en.abbrev") << abbreviations;
        std::ofstream(zorvik / "en.rules") << "[\\p{L}]+ {200};\n[\\p{N}]+ {100};\n";

        auto options = std::make_shared<nox::Options>(nlohmann::json{{"root_path", dir.path().string()}});
        engine = std::make_shared<nox::Engine>(options);
        module.data = std::make_shared<nox::LanguageModuleData>();
        nox::LanguageModuleData& data = *module.data;
        *data.config = {{"morph_chain",
                         {{{"file", "en.fst"}},
                          {{"file", "en.fst"}, {"transform", "tolower"}},
                          {{"file", "en.fst"}, {"lookup", "endings"}},
                          {{"file", "en.fst"}, {"lookup", "cleaner"}},
                          {{"file", "en.fst"}, {"properties", "Guess"}}}}};
        std::vector<std::filesystem::path> const folders = {zorvik};
        {
            // The engine's mutex is held just for making the descriptors; the block releases it
            // before the remaining steps.
            std::lock_guard<std::mutex> const lock(engine->get_mutex());
            data.morph_chain = nox::create_lookup_chain_descriptors(engine.get(), *data.config, "morph_chain", folders);
        }
        data.abbreviations = nox::core::build_abbreviation_expression((zorvik / "en.abbrev").string());
        // A null buffer discards console output during the call; putting the old one back also
        // clears the error state that the null buffer set.
        std::streambuf* const console = std::cout.rdbuf(nullptr);
        nox::check_tokenizer_cache_file(zorvik / "en.rules", "en", data);
        std::cout.rdbuf(console);
    }
};

void BM_DocumentSetUp(benchmark::State& state)
{
    // Static, so the costly fixture is made on the first call, before the timed loop, and reused
    // when the benchmark is called again.
    static Language const language;
    for (auto _ : state) {
        // A new cache per iteration keeps links from carrying over. It is declared before morph,
        // so it outlives the lookups created with its address.
        nox::LookupCache cache;
        nox::core::MorphData morph;
        morph.lookups = nox::create_lookup_chain_from_descriptors(language.module.data->morph_chain, &cache);
        auto tokenizer = language.module.get_tokenizer();
        nox::Regex abbreviations = language.module.get_abbreviations();
        nox::Regex apostrophes = language.module.get_apostrophes();
        nox::Regex measures = language.module.get_measures();
        benchmark::DoNotOptimize(tokenizer);
        benchmark::DoNotOptimize(abbreviations);
        benchmark::DoNotOptimize(apostrophes);
        benchmark::DoNotOptimize(measures);
    }
}
BENCHMARK(BM_DocumentSetUp)->Unit(benchmark::kMicrosecond);

} // namespace
