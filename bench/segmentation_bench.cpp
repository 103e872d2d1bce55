// The engine's sentence splitter over about 10 MB of real English plain text
// (the King James Bible of the benchmark data, repeated;
// scripts/make-bench-data.sh), with the test language's tokenizer:
//   SplitAndTokenize  Analyzer::text_to_annotations_v2 over the whole text,
//                     in bytes/s and tokens/s;
//   TokenizeOnly      the same sentences tokenised alone, so that the
//                     splitter's share is the difference of the two;
//   SplitUnusual      1 MB of one repeated piece that makes the scanner
//                     look back or ahead often (dotted runs, field colons,
//                     spaces, hyphens at line ends): the work stays linear;
//   FixSentences      the sentence fixer over the sentences of the first
//                     megabyte, their punctuation given the readings the
//                     dictionary lookup would give, in token pairs/s.

#include "analysis/analyzer.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "segmentation/sentence_fixer.hpp"
#include "segmentation/tokenizer.hpp"
#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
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
    // One run before timing: both benchmarks then work on a warm heap.
    analyzer.text_to_annotations_v2(document, t.data(), t.size());
    nox::destroy_annotations(*document.annotations);
    document.sentence_index.clear();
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

void SplitUnusual(benchmark::State& state)
{
    static char const* const pieces[] = {"a.-", "k: v. ", "x ", "ab-\n"};
    std::string const piece = pieces[state.range(0)];
    std::string t;
    while (t.size() < (1u << 20)) {
        t += piece;
    }
    velmor_test::AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    for (auto _ : state) {
        analysed.handle->analyzer->text_to_annotations_v2(document, t.data(), t.size());
        state.PauseTiming();
        nox::destroy_annotations(*document.annotations);
        document.sentence_index.clear();
        document.marked_spans = {};
        state.ResumeTiming();
    }
    state.SetLabel("\"" + std::string(piece[piece.size() - 1] == '\n' ? "ab-\\n" : piece) + "\"");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(SplitUnusual)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The reading the lookup would give a punctuation literal; empty for words.
char const* punctuation_reading(std::string const& literal)
{
    static std::map<std::string, char const*> const table{
        {".", "Punct-Sent"}, {"?", "Punct-Sent"}, {"!", "Punct-Sent"},  {",", "Punct"},
        {";", "Punct"},      {":", "Punct"},      {"'", "Punct-Quote"}, {"\"", "Punct-Quote"},
    };
    auto const found = table.find(literal);
    return found == table.end() ? nullptr : found->second;
}

void FixSentences(benchmark::State& state)
{
    std::string const& t = text();
    if (t.empty()) {
        state.SkipWithError("no benchmark text: cmake --build build --target bench-data");
        return;
    }
    velmor_test::AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    std::size_t const part = std::min<std::size_t>(t.size(), 1u << 20);
    analysed.handle->analyzer->text_to_annotations_v2(document, t.data(), part);
    document.text = t.data();
    document.text_length = part;
    std::vector<std::vector<velmor_test::PlacedToken>> sentences;
    std::size_t pairs = 0;
    for (nox::Annotation* s : *document.annotations) {
        auto const tokens = velmor_test::tokens_in(*static_cast<nox::Sentence*>(s));
        std::vector<velmor_test::PlacedToken>& placed = sentences.emplace_back();
        for (nox::Token const* token : tokens) {
            placed.push_back({token->literal, token->begin, token->end});
        }
        pairs += tokens.size() + 2; // the pairs a walk visits: concept, tokens, end marker
    }
    auto const lay_out = [&] {
        nox::destroy_annotations(*document.annotations);
        document.sentence_index.clear();
        for (auto const& placed : sentences) {
            nox::Sentence* const s =
                velmor_test::lay_out_sentence(*document.annotations, placed, &document.sentence_index);
            for (nox::Token* token : velmor_test::tokens_in(*s)) {
                if (char const* pos = punctuation_reading(token->literal)) {
                    token->morph_data.emplace_back(pos, token->literal, 1.0);
                }
            }
        }
    };
    std::size_t visited = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lay_out();
        state.ResumeTiming();
        nox::fix_sentences(&document);
        visited += pairs;
    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kIsRate);
}
BENCHMARK(FixSentences)->Unit(benchmark::kMillisecond);

} // namespace
