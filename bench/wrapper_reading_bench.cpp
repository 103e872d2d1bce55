// Analysis and reading of the result through the class wrapper against a C
// host doing the same job, on the same text: the Debian copyright files
// (/usr/share/doc/*/copyright, one document each, in name order) analysed
// with the English data of the set-up (build/languages).
//   CHost/N     nox_api_analyze_document, nox_api_get_result_json_buffer and
//               a C reader (c_host_reader.c) that copies every token,
//               reading, property, concept and attribute into a model of
//               its own; the result released.
//   Wrapper/N   an Analyzer of the class wrapper, Results::parse_results and
//               a walk over every token, reading and concept of the parsed
//               sentences; the Results released.
// N is the megabytes of text read (0: every file, about 29 MB and 4.75 M
// tokens). Counters: tokens/s (of wall time, one thread) and peak_MB, the
// process's peak resident memory; run each benchmark alone
// (--benchmark_filter) for its own peak. Both skip when the data are missing.

#include "c_host_reader.h"
#include "velmor_analyzer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string const data_folder = VELMOR_ENGLISH_DATA_DIR;

// The copyright files in name order, up to `megabytes` of text (0: all).
std::vector<std::string> read_documents(std::size_t megabytes)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator entry("/usr/share/doc", error), end; !error && entry != end; entry.increment(error)) {
        fs::path const file = entry->path() / "copyright";
        if (fs::is_regular_file(file, error)) {
            files.push_back(file);
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> documents;
    std::size_t total = 0;
    for (fs::path const& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.empty()) {
            continue;
        }
        total += text.size();
        documents.push_back(std::move(text));
        if (megabytes != 0 && total >= (megabytes << 20)) {
            break;
        }
    }
    return documents;
}

std::vector<std::string> const& documents(std::size_t megabytes)
{
    static std::size_t read_for = static_cast<std::size_t>(-1);
    static std::vector<std::string> texts;
    if (read_for != megabytes) {
        texts = read_documents(megabytes);
        read_for = megabytes;
    }
    return texts;
}

double peak_megabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

bool have_data(benchmark::State& state, std::vector<std::string> const& texts)
{
    if (!fs::exists(fs::path(data_folder) / "english.language") || texts.empty()) {
        state.SkipWithError("no English data or no copyright files");
        return false;
    }
    return true;
}

std::string const engine_options = "{\"root_path\":\"" + data_folder + "\",\"zorvik\":\"" + data_folder + "\"}";
char const analyzer_options[] = "{\"language\":\"english\"}";

void BM_CHost(benchmark::State& state)
{
    auto const& texts = documents(static_cast<std::size_t>(state.range(0)));
    if (!have_data(state, texts)) {
        return;
    }
    nox_exception error{};
    nox_object* const engine = nox_api_get_engine(engine_options.c_str(), engine_options.size(), &error);
    nox_object* const analyzer = nox_api_get_analyzer(engine, analyzer_options, sizeof analyzer_options - 1, &error);
    if (error.code != 0) {
        state.SkipWithError(error.message);
        return;
    }
    c_host_model model{};
    std::size_t tokens = 0;
    for (auto _ : state) {
        for (std::string const& text : texts) {
            nox_object* const result = nox_api_analyze_document(analyzer, text.data(), text.size(), nullptr, 0, &error);
            std::size_t length = 0;
            char const* const json = nox_api_get_result_json_buffer(result, &length, &error);
            if (error.code != 0 || !c_host_read(&model, json, length)) {
                state.SkipWithError("the C host cannot read a result");
                break;
            }
            tokens += model.token_count;
            nox_api_dec_ref(result, &error);
        }
    }
    c_host_free(&model);
    nox_api_dec_ref(analyzer, &error);
    nox_api_dec_ref(engine, &error);
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peak_megabytes();
}

void BM_Wrapper(benchmark::State& state)
{
    auto const& texts = documents(static_cast<std::size_t>(state.range(0)));
    if (!have_data(state, texts)) {
        return;
    }
    velmor::engine::Engine const engine({{"root_path", data_folder}, {"zorvik", data_folder}});
    velmor::analyzer::Analyzer const analyzer(engine, {{"language", "english"}});
    std::size_t tokens = 0;
    std::size_t readings = 0;
    std::size_t concepts = 0;
    for (auto _ : state) {
        for (std::string const& text : texts) {
            velmor::analyzer::Results const results = analyzer(text);
            for (auto const& sentence : *results.parse_results(true)) {
                for (auto const& member : static_cast<velmor::common::Sentence const&>(sentence).annotations) {
                    if (member.type == velmor::common::annotation_token) {
                        ++tokens;
                        readings += static_cast<velmor::common::Token const&>(member).readings.size();
                    } else if (member.type == velmor::common::annotation_concept) {
                        ++concepts;
                    }
                }
            }
        }
    }
    benchmark::DoNotOptimize(readings + concepts);
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peak_megabytes();
}

BENCHMARK(BM_CHost)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Wrapper)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
