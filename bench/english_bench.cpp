// The English language data of the set-up (build/languages,
// scripts/make-english.sh) over the King James Bible (build/bench-data):
//   Load/cached     an engine loading the language, tokenizer rules read
//                   from their cache (resident memory growth of the first
//                   load as a counter: run it alone for a cold figure)
//   Load/compiled   the same with the rules compiled (no cache)
//   Analysis/N      one document of the first 4 MB of the text, one verse per
//                   sentence: 0 tokenizer; 1 and the lexicon lookup (guesser
//                   for words the lexicon lacks); 2 and the HMM tagger; in
//                   tokens/s and bytes/s on one core.
// Every benchmark skips when the data are missing.

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "segmentation/hmm_tagger.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/tokenizer.hpp"
#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path const data_folder = VELMOR_ENGLISH_DATA_DIR;
constexpr std::size_t text_size = 4u << 20;

struct Text {
    std::string bytes;
    std::vector<std::pair<std::size_t, std::size_t>> verses; // [begin, end)
};

// The first verses of the text up to text_size bytes, without their verse
// numbers; empty when the benchmark data are missing.
Text const& text()
{
    static Text const instance = [] {
        Text t;
        std::ifstream in(fs::path(VELMOR_BENCH_DATA_DIR) / "kjv.txt");
        std::string line;
        while (t.bytes.size() < text_size && std::getline(in, line)) {
            std::size_t at = line.find_first_not_of(' ');
            if (at == std::string::npos || line[at] < '0' || line[at] > '9') {
                continue;
            }
            at = line.find(' ', at) + 1;
            t.verses.emplace_back(t.bytes.size(), t.bytes.size() + line.size() - at);
            t.bytes += line.substr(at) + "\n";
        }
        return t;
    }();
    return instance;
}

std::shared_ptr<nox::Engine> make_engine(fs::path const& folder)
{
    return std::make_shared<nox::Engine>(
        std::make_shared<nox::Options>(nlohmann::json{{"root_path", folder.string()}, {"zorvik", folder.string()}}));
}

std::shared_ptr<nox::api::Analyzer> english_analyzer(std::shared_ptr<nox::Engine> const& engine)
{
    auto const options = std::make_shared<nox::Options>(nlohmann::json{{"language", "english"}});
    std::streambuf* const console = std::cout.rdbuf(nullptr); // the rules compiler's console line
    auto module = engine->get_language_module(options);
    std::cout.rdbuf(console);
    return std::make_shared<nox::api::Analyzer>(engine, module, options);
}

long resident_kb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Load(benchmark::State& state)
{
    if (!fs::exists(data_folder / "english.language")) {
        state.SkipWithError("no English data (scripts/make-english.sh)");
        return;
    }
    bool const cached = state.range(0) == 1;
    velmor_test::TempDir copy;
    fs::path const folder = cached ? data_folder : copy.path();
    if (!cached) {
        fs::copy(data_folder, folder, fs::copy_options::recursive);
    }
    // Of the process's first load: later ones reuse memory freed before.
    static long growth = -1;
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            fs::remove(folder / "english.rules_cache");
            state.ResumeTiming();
        }
        long const before = resident_kb();
        auto engine = make_engine(folder);
        auto analyzer = english_analyzer(engine);
        if (growth < 0) {
            growth = resident_kb() - before;
        }
        benchmark::DoNotOptimize(analyzer);
    }
    state.counters["resident_kB"] = static_cast<double>(growth);
}
BENCHMARK(Load)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void Analysis(benchmark::State& state)
{
    Text const& t = text();
    if (!fs::exists(data_folder / "english.language") || t.verses.empty()) {
        state.SkipWithError("no English data or text (scripts/make-english.sh, scripts/make-bench-data.sh)");
        return;
    }
    int const stages = static_cast<int>(state.range(0));
    auto const engine = make_engine(data_folder);
    auto const handle = english_analyzer(engine);
    std::size_t tokens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = velmor_test::LanguageEngine::document(*handle);
        document->set_analyzer(handle->analyzer);
        state.ResumeTiming();
        for (auto const& [from, to] : t.verses) {
            auto* const sentence = new nox::Sentence(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
            document->annotations->push_back(sentence);
            nox::tokenize(*document, t.bytes.data() + from, t.bytes.data() + to);
            if (stages < 1) {
                continue;
            }
            for (nox::Annotation* annotation : sentence->annotations) {
                if (annotation->type != nox::annotation_token) {
                    continue;
                }
                auto* const token = static_cast<nox::Token*>(annotation);
                ++tokens;
                if ((token->flags & (nox::token_flag::no_lookup | nox::token_flag::readings_fixed)) != 0 ||
                    !token->morph_data.empty()) {
                    continue;
                }
                std::vector<std::string> answers = document->lookup_chain->lookup(token->literal);
                if (answers.empty()) {
                    answers = document->lookup_chain->guess(token->literal);
                }
                nox::assign_afst_results_token_obj(token, answers);
            }
        }
        if (stages >= 2) {
            nox::core::hmm::execute(*document);
        }
        state.PauseTiming();
        if (stages < 1) {
            for (nox::Annotation* annotation : *document->annotations) {
                if (annotation->type == nox::annotation_sentence) {
                    tokens += velmor_test::tokens_in(*static_cast<nox::Sentence*>(annotation)).size();
                }
            }
        }
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes.size()));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(Analysis)->ArgName("stages")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
