// A document's lookup chain: three links over a 100,000-form lexicon walked
// for a 10,000-token text with Zipf-like word frequencies, with the
// document's lookup cache cold (a new document) and warm (every known word
// already stored). Counts heap allocations per token.
//
//   build/bench/lookup_chain_bench --benchmark_counters_tabular=true

#include "bench/invented_stems.hpp"
#include "document/lookup_cache.hpp"
#include "lookup/lookup_chain.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/word_lookup.hpp"
#include "support/lexicon_network.hpp"

#include "bench/counted_allocations.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures what one token costs when it goes through a chain of three lookup links. The text and
// lexicon are made once, on first use, from a fixed seed, so the benchmarks share the same words
// and network. Each benchmark run then builds its own cache and chain over that network and walks
// the whole text once per iteration. The cache has to outlive the chain, because the links hold a
// plain pointer to it.
struct Data {
    std::shared_ptr<nox::afst::PreparedNetwork const> lexicon;
    std::vector<std::string> known_text; // known words only
    std::vector<std::string> mixed_text; // one token in ten unknown
};

// The function-local static runs the lambda on the first call and later calls return the same
// object. Callers reach it before their timing loop starts, so building the lexicon is not
// measured.
Data const& data()
{
    static Data const made = [] {
        Data d;
        std::mt19937 random(20261212);
        velmor_bench::Syllables const syllables{
            {"b", "br", "c", "d", "dr", "f", "g", "gr", "k", "l", "m", "n", "p", "r", "s", "st", "t", "tr", "v", "z"},
            {"a", "e", "i", "o", "u", "ai", "ea", "ou"},
            {"", "", "n", "r", "l", "st", "nd", "ck", "m", "t"}};
        std::map<std::string, std::vector<std::string>> analyses;
        // The size counts distinct forms, not analyses. One round adds at most three forms, so the
        // map ends with 100,000 to 100,002. A stem drawn twice adds no form but appends its
        // analyses to the existing lists again.
        while (analyses.size() < 100000) {
            std::string const stem = syllables.invent(random, 1 + static_cast<int>(random() % 3));
            analyses[stem].push_back(stem + "+Nn+Sg");
            analyses[stem + "s"].push_back(stem + "+Nn+Pl");
            analyses[stem + "ed"].push_back(stem + "+V+Past");
        }
        velmor_test::NetworkMaker maker;
        std::vector<std::string> forms;
        for (auto const& [form, list] : analyses) {
            for (std::string const& analysis : list) {
                maker.add_entry(form, analysis);
            }
            forms.push_back(form);
        }
        d.lexicon = nox::afst::prepare_network(maker.loaded(true));
        // The map hands out its forms in alphabetical order; without the shuffle the frequent
        // ranks would all go to words at the start of the alphabet.
        std::shuffle(forms.begin(), forms.end(), random);
        // Rank r drawn with weight 1/r, as words in running text.
        std::vector<double> weights;
        for (std::size_t rank = 1; rank <= 20000; ++rank) {
            weights.push_back(1.0 / static_cast<double>(rank));
        }
        // Draws an index from 0 to 19,999, so only the first 20,000 shuffled forms can occur. The
        // weights add up to about 10.5, which gives the first form about 9.5% of the draws, or
        // some 950 of the 10,000 tokens.
        std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
        for (int i = 0; i < 10000; ++i) {
            std::string const& word = forms[zipf(random)];
            d.known_text.push_back(word);
            // The syllable tables contain neither q nor x, so a form with "qx" added cannot be in
            // the lexicon. Positions 9, 19, 29 and so on get it, 1,000 tokens in all.
            d.mixed_text.push_back(i % 10 == 9 ? word + "qx" : word);
        }
        return d;
    }();
    return made;
}

// The links as a document gets them: plain, lower-casing, plain with a
// property suffix, all over the one shared network.
nox::core::LookupChain make_chain(nox::core::ILookupCache* cache)
{
    auto const& lexicon = data().lexicon;
    nox::core::LookupChain chain;
    chain.push_back(
        std::make_shared<nox::core::LookupProxy>(std::make_shared<nox::afst::WordLookup>(lexicon, nullptr), cache));
    chain.push_back(std::make_shared<nox::core::LookupProxy>(
        std::make_shared<nox::afst::WordLookup>(lexicon, nox::afst::get_lowercase_converter()), cache));
    chain.push_back(
        std::make_shared<nox::core::LookupProxy>(std::make_shared<nox::afst::WordLookup>(lexicon, nullptr), cache));
    // Must follow the third push_back: back() is then the last link, and the two before it keep
    // their suffix as it was.
    chain.back()->suffix = "+Guess";
    return chain;
}

void walk(benchmark::State& state, std::vector<std::string> const& text, bool warm)
{
    nox::LookupCache cache;
    nox::core::LookupChain const chain = make_chain(&cache);
    // An untimed pass over the same text fills the cache before the first measured iteration.
    if (warm) {
        for (std::string const& word : text) {
            nox::core::lookup_chain(chain, word);
        }
    }
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            // Cleared before every pass with the clock stopped. Only the start of a pass is cold:
            // a word that comes again can find what its earlier occurrence stored.
            cache.clear();
            state.ResumeTiming();
        }
        // Read after the clearing, so that only the allocations of the walk itself are counted.
        std::uint64_t const before = allocations.load();
        for (std::string const& word : text) {
            benchmark::DoNotOptimize(nox::core::lookup_chain(chain, word));
        }
        allocated += allocations.load() - before;
    }
    auto const tokens = static_cast<double>(state.iterations() * text.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(tokens));
    state.counters["allocs_per_token"] = static_cast<double>(allocated) / tokens;
}

void BM_ChainWarmKnown(benchmark::State& state)
{
    walk(state, data().known_text, true);
}
void BM_ChainColdKnown(benchmark::State& state)
{
    walk(state, data().known_text, false);
}
// Against BM_ChainWarmKnown this shows what the unknown tenth of the text costs.
void BM_ChainWarmMixed(benchmark::State& state)
{
    walk(state, data().mixed_text, true);
}
// Uses the same links but calls the function that goes past the cache. It has its own loop instead
// of walk(), so it reports no allocation counter.
void BM_ChainNoCache(benchmark::State& state)
{
    nox::LookupCache cache;
    nox::core::LookupChain const chain = make_chain(&cache);
    for (auto _ : state) {
        for (std::string const& word : data().known_text) {
            benchmark::DoNotOptimize(nox::core::lookup_chain_no_cache(chain, word));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * data().known_text.size()));
}

BENCHMARK(BM_ChainWarmKnown);
BENCHMARK(BM_ChainColdKnown);
BENCHMARK(BM_ChainWarmMixed);
BENCHMARK(BM_ChainNoCache);

} // namespace
