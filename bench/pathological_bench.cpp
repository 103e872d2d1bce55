// Hostile inputs through the C interface, each at three sizes so that the
// growth shows (linear work: time doubles with the size):
//   Punctuation/<kind>/<bytes>   one document of a single punctuation mark
//                                repeated ("(", "#", ":", "?!", "'", nested
//                                curly quotes), English data, the engine's
//                                sentence splitter; aim: 2 MB under 1 s
//   PunctuationIcu/<kind>/<bytes> the same through the ICU sentence splitter
//   DottedNumber/<repeats>       "1.2." repeated as one token
//   EndMarkers/<tokens>          a result JSON of one sentence with as many
//                                concepts as tokens, each over the whole
//                                sentence, read back as a document (the test
//                                language)
//   LexiconLoad/<n>              english.fst: 0 read only, 1 read and the
//                                label texts copied, 2 the engine's load
//                                (with the check of every arc against the
//                                symbol tables): 2 - 1 is the check's cost;
//                                from a copy of the file, so that no engine
//                                of the other benchmarks shares its network
// The English benchmarks skip when build/languages is missing.

#include "core-afst/src/afst.hpp"
#include "engine/network_files.hpp"
#include "nox_api.h"
#include "support/c_api_fixture.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path const data_folder = VELMOR_ENGLISH_DATA_DIR;

// An engine and an English analyzer with the given options, or nulls when
// the data are missing.
struct English {
    velmor_test::Handle engine;
    velmor_test::Handle analyzer;

    explicit English(nlohmann::json options)
    {
        if (!fs::exists(data_folder / "english.language")) {
            return;
        }
        nox_exception error = velmor_test::no_error();
        std::string const engine_options =
            nlohmann::json{{"root_path", data_folder.string()}, {"zorvik", data_folder.string()}}.dump();
        engine.reset(nox_api_get_engine(engine_options.c_str(), engine_options.size(), &error));
        options["language"] = "english";
        std::string const text = options.dump();
        analyzer.reset(nox_api_get_analyzer(engine.get(), text.c_str(), text.size(), &error));
    }
};

char const* const kinds[] = {"(", "#", ":", "?!", "'", "\xE2\x80\x98\xE2\x80\x9C"};

std::string repeated(std::string const& piece, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

void analyse(benchmark::State& state, English const& english, std::string const& text)
{
    if (english.analyzer.get() == nullptr) {
        state.SkipWithError("no English data in build/languages");
        return;
    }
    for (auto _ : state) {
        nox_exception error = velmor_test::no_error();
        velmor_test::Handle const result(
            nox_api_analyze_document(english.analyzer.get(), text.c_str(), text.size(), nullptr, 0, &error));
        if (error.code != 0) {
            state.SkipWithError(velmor_test::message_of(error).c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void punctuation(benchmark::State& state, nlohmann::json const& options)
{
    static English const plain(nlohmann::json::object());
    static English const icu(nlohmann::json{{"sentyziser", "icu"}});
    std::string const text = repeated(kinds[state.range(0)], static_cast<std::size_t>(state.range(1)));
    state.SetLabel(kinds[state.range(0)]);
    analyse(state, options.empty() ? plain : icu, text);
}

void BM_Punctuation(benchmark::State& state)
{
    punctuation(state, nlohmann::json::object());
}

void BM_PunctuationIcu(benchmark::State& state)
{
    punctuation(state, nlohmann::json{{"sentyziser", "icu"}});
}

void punctuation_sizes(benchmark::internal::Benchmark* b)
{
    for (std::int64_t kind = 0; kind < static_cast<std::int64_t>(std::size(kinds)); ++kind) {
        for (std::int64_t bytes : {512 << 10, 1 << 20, 2 << 20}) {
            b->Args({kind, bytes});
        }
    }
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_Punctuation)->Apply(punctuation_sizes);
BENCHMARK(BM_PunctuationIcu)->Apply(punctuation_sizes);

void BM_DottedNumber(benchmark::State& state)
{
    static English const english(nlohmann::json::object());
    analyse(state, english, repeated("1.2.", static_cast<std::size_t>(state.range(0)) * 4));
}
BENCHMARK(BM_DottedNumber)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EndMarkers(benchmark::State& state)
{
    std::size_t const count = static_cast<std::size_t>(state.range(0));
    std::uint32_t const end = static_cast<std::uint32_t>(2 * count);
    nlohmann::json members = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i) {
        members.push_back({2, 0, end, "C" + std::to_string(i), nlohmann::json::object()});
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto const begin = static_cast<std::uint32_t>(2 * i);
        members.push_back({3, begin, begin + 1, "w", nlohmann::json::array(), nlohmann::json::array()});
    }
    std::string const text =
        nlohmann::json{{"language", "xx"},
                       {"sentences", nlohmann::json::array({{1, 0, end, members, nlohmann::json::object()}})}}
            .dump();
    velmor_test::Handle const engine(velmor_test::make_engine());
    velmor_test::Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    std::string const options = R"({"input_type":"json"})";
    for (auto _ : state) {
        nox_exception error = velmor_test::no_error();
        velmor_test::Handle const result(nox_api_analyze_document(analyzer.get(), text.c_str(), text.size(),
                                                                  options.c_str(), options.size(), &error));
        if (error.code != 0) {
            state.SkipWithError(velmor_test::message_of(error).c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EndMarkers)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LexiconLoad(benchmark::State& state)
{
    if (!fs::exists(data_folder / "english.fst")) {
        state.SkipWithError("no English data in build/languages");
        return;
    }
    velmor_test::TempDir copy;
    std::string const file = (copy.path() / "english.fst").string();
    fs::copy_file(data_folder / "english.fst", file);
    for (auto _ : state) {
        if (state.range(0) == 2) {
            benchmark::DoNotOptimize(nox::load_afst(file));
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        auto network = nox::afst::read_network(in, file);
        if (state.range(0) == 1) {
            benchmark::DoNotOptimize(std::make_shared<nox::afst::AFst>(std::move(network)));
        }
        benchmark::DoNotOptimize(network);
    }
}
BENCHMARK(BM_LexiconLoad)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
