// Word lookup throughput over a generated lexicon of 100,000+ word forms
// with analyses: known words, unknown words, range walks over running text,
// and many threads sharing one network.
//
//   build/bench/lookup_bench --benchmark_counters_tabular=true

#include "bench/invented_stems.hpp"
#include "lookup/word_lookup.hpp"
#include "lookup/prepared_network.hpp"
#include "support/lexicon_network.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using nox::afst::WordLookup;

// A lexicon made of invented verbs and nouns with their inflected forms.
struct Lexicon {
    std::shared_ptr<nox::afst::AFst> network;
    std::shared_ptr<nox::afst::PreparedNetwork const> prepared; // made once, shared by every lookup
    std::vector<std::string> known;                             // forms in random order
    std::vector<std::string> unknown;                           // forms the lexicon lacks
    std::vector<std::string> zipf; // known forms drawn with frequency 1/rank, as in running text
    std::string text;              // running text, words separated by spaces
    std::vector<std::size_t> token_starts;
};

Lexicon const& lexicon()
{
    static Lexicon const made = [] {
        Lexicon lex;
        std::mt19937 random(20261212);
        auto const analyses = velmor_bench::invent_analyses(random, 100000);
        velmor_test::NetworkMaker maker;
        for (auto const& [form, list] : analyses) {
            for (std::string const& analysis : list) {
                maker.add_entry(form, analysis);
            }
            lex.known.push_back(form);
        }
        lex.network = maker.loaded(true);
        lex.prepared = nox::afst::prepare_network(lex.network);
        std::shuffle(lex.known.begin(), lex.known.end(), random);

        while (lex.unknown.size() < 20000) {
            std::string word = lex.known[random() % lex.known.size()];
            word[random() % word.size()] = static_cast<char>('a' + random() % 26);
            word += static_cast<char>('a' + random() % 26);
            if (analyses.count(word) == 0) {
                lex.unknown.push_back(word);
            }
        }
        std::vector<double> weights(lex.known.size());
        for (std::size_t r = 0; r < weights.size(); ++r) {
            weights[r] = 1.0 / static_cast<double>(r + 1);
        }
        std::discrete_distribution<std::size_t> by_rank(weights.begin(), weights.end());
        for (int i = 0; i < 200000; ++i) {
            lex.zipf.push_back(lex.known[by_rank(random)]);
        }
        // Running text: nine known words to one unknown.
        for (std::size_t i = 0; i < 50000; ++i) {
            lex.token_starts.push_back(lex.text.size());
            lex.text += (i % 10 == 9) ? lex.unknown[i % lex.unknown.size()] : lex.known[i % lex.known.size()];
            lex.text += ' ';
        }
        return lex;
    }();
    return made;
}

void lookup_words(benchmark::State& state, std::vector<std::string> const& words, bool in_place = false)
{
    // One lookup per thread, as one per document, over the shared network.
    WordLookup lookup = in_place ? WordLookup(lexicon().network, nullptr) : WordLookup(lexicon().prepared, nullptr);
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::string> analyses = lookup.up(words[i % words.size()]);
        found += analyses.size();
        benchmark::DoNotOptimize(analyses.data());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["analyses_per_word"] = benchmark::Counter(
        static_cast<double>(found) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)),
        benchmark::Counter::kAvgThreads);
}

void BM_KnownWord(benchmark::State& state)
{
    lookup_words(state, lexicon().known);
}
BENCHMARK(BM_KnownWord)->ThreadRange(1, 8)->UseRealTime();

// Word frequencies as in running text: frequent words stay in the cache.
void BM_KnownWordZipf(benchmark::State& state)
{
    lookup_words(state, lexicon().zipf);
}
BENCHMARK(BM_KnownWordZipf)->ThreadRange(1, 8)->UseRealTime();

// The same without the shared arc array: OpenFst's network walked in place.
void BM_KnownWordInPlace(benchmark::State& state)
{
    lookup_words(state, lexicon().known, true);
}
BENCHMARK(BM_KnownWordInPlace)->ThreadRange(1, 8)->UseRealTime();

void BM_UnknownWord(benchmark::State& state)
{
    lookup_words(state, lexicon().unknown);
}
BENCHMARK(BM_UnknownWord)->ThreadRange(1, 8)->UseRealTime();

// The converter costs a lower-cased copy per word.
void BM_KnownWordLowerCased(benchmark::State& state)
{
    WordLookup lookup(lexicon().prepared, nox::afst::get_lowercase_converter());
    auto const& words = lexicon().known;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup.up(words[i++ % words.size()]).data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KnownWordLowerCased);

// A range walk from every token start to the end of the text, as the domain
// lexicons run it over a text stream; one shared lookup for all threads.
void BM_RangeWalkRunningText(benchmark::State& state)
{
    static WordLookup const shared(lexicon().prepared, nullptr);
    Lexicon const& lex = lexicon();
    char const* const begin = lex.text.data();
    char const* const end = begin + lex.text.size();
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
    for (auto _ : state) {
        auto results =
            shared.up(begin + lex.token_starts[i % lex.token_starts.size()], end, WordLookup::end_on_space{});
        benchmark::DoNotOptimize(results.data());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RangeWalkRunningText)->ThreadRange(1, 8)->UseRealTime();

// What a document pays to make its own word lookup: over the shared
// prepared network, and over the bare loaded network (label tables made
// per lookup).
void BM_MakeWordLookupShared(benchmark::State& state)
{
    for (auto _ : state) {
        WordLookup lookup(lexicon().prepared, nullptr);
        benchmark::DoNotOptimize(&lookup);
    }
}
BENCHMARK(BM_MakeWordLookupShared);

void BM_MakeWordLookupInPlace(benchmark::State& state)
{
    for (auto _ : state) {
        WordLookup lookup(lexicon().network, nullptr);
        benchmark::DoNotOptimize(&lookup);
    }
}
BENCHMARK(BM_MakeWordLookupInPlace);

// Once per loaded network: label tables and arc array.
void BM_PrepareNetwork(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(nox::afst::prepare_network(lexicon().network).get());
    }
    state.counters["input_symbols"] = static_cast<double>(lexicon().network->input_texts.size());
    state.counters["output_symbols"] = static_cast<double>(lexicon().network->output_texts.size());
    auto const& network = *lexicon().network->network;
    std::size_t arcs = 0;
    for (fst::StateIterator<nox::afst::Network> it(network); !it.Done(); it.Next()) {
        arcs += network.NumArcs(it.Value());
    }
    state.counters["states"] = static_cast<double>(network.NumStates());
    state.counters["arcs"] = static_cast<double>(arcs);
    state.counters["start_arcs"] = static_cast<double>(network.NumArcs(network.Start()));
    state.counters["word_forms"] = static_cast<double>(lexicon().known.size());
}
BENCHMARK(BM_PrepareNetwork)->Unit(benchmark::kMicrosecond);

} // namespace
