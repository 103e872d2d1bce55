// The engine's sentence splitter over about 10 MB of real English plain text
// (the King James Bible of the benchmark data, repeated;
// scripts/make-bench-data.sh), with the test language's tokenizer:
//   SplitAndTokenize  Analyzer::text_to_annotations_v2 over the whole text,
//                     in bytes/s and tokens/s;
//   TokenizeOnly      the same sentences tokenised alone, so that the
//                     splitter's share is the difference of the two.

#include "analysis/analyzer.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "segmentation/tokenizer.hpp"
#include "support/document_fixture.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t text_size = 10u << 20;

// The text, or empty when the benchmark data are missing.
std::string const& text()
{
    static std::string const instance = [] {
        std::string bytes;
        std::ifstream in(std::filesystem::path(VELMOR_BENCH_DATA_DIR) / "kjv.txt", std::ios::binary);
        if (!in) {
            return bytes;
        }
        std::ostringstream read;
        read << in.rdbuf();
        std::string const once = read.str();
        if (once.empty()) {
            return bytes;
        }
        while (bytes.size() < text_size) {
            bytes += once;
        }
        return bytes;
    }();
    return instance;
}

std::size_t count_tokens(nox::AnnotationCollection const& document)
{
    std::size_t tokens = 0;
    for (nox::Annotation* s : document) {
        for (nox::Annotation* a : static_cast<nox::Sentence*>(s)->annotations) {
            tokens += a->type == nox::annotation_token ? 1 : 0;
        }
    }
    return tokens;
}

void SplitAndTokenize(benchmark::State& state)
{
    std::string const& t = text();
    if (t.empty()) {
        state.SkipWithError("no benchmark text: cmake --build build --target bench-data");
        return;
    }
    velmor_test::AnalysedDocument analysed;
    nox::Analyzer const& analyzer = *analysed.handle->analyzer;
    nox::Blackboard& document = *analysed.document;
    std::size_t tokens = 0;
    for (auto _ : state) {
        analyzer.text_to_annotations_v2(document, t.data(), t.size());
        state.PauseTiming();
        tokens += count_tokens(*document.annotations);
        state.counters["sentences"] = static_cast<double>(document.sentence_index.size());
        nox::destroy_annotations(*document.annotations);
        document.sentence_index.clear();
        state.ResumeTiming();
    }
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(SplitAndTokenize)->Unit(benchmark::kMillisecond);

void TokenizeOnly(benchmark::State& state)
{
    std::string const& t = text();
    if (t.empty()) {
        state.SkipWithError("no benchmark text: cmake --build build --target bench-data");
        return;
    }
    velmor_test::AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    // The sentence ranges the splitter cuts.
    analysed.handle->analyzer->text_to_annotations_v2(document, t.data(), t.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (nox::Annotation* s : *document.annotations) {
        ranges.emplace_back(s->begin, s->end);
    }
    nox::destroy_annotations(*document.annotations);
    document.sentence_index.clear();
    std::size_t tokens = 0;
    for (auto _ : state) {
        for (auto const& [begin, end] : ranges) {
            document.annotations->push_back(new nox::Sentence(begin, end));
            nox::tokenize(document, t.data() + begin, t.data() + end);
        }
        state.PauseTiming();
        tokens += count_tokens(*document.annotations);
        nox::destroy_annotations(*document.annotations);
        state.ResumeTiming();
    }
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(TokenizeOnly)->Unit(benchmark::kMillisecond);

} // namespace
