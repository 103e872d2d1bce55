// Compound splitting and guessing throughput over generated lexicons:
// compounds of two to six invented nouns (with and without a linking "s")
// through compound_v3, lower-case hash tags through the tag lookup, and
// misspelt words through the guesser with its repairs. Then the cost of
// making each lookup kind, as the lookup chains do per document, over a
// network of a million arcs prepared once (microseconds), beside the one
// preparation itself.
//
//   build/bench/compound_bench --benchmark_counters_tabular=true

#include "bench/invented_stems.hpp"
#include "lookup/cleaner_lookup.hpp"
#include "lookup/compound_lookup.hpp"
#include "lookup/endings_lookup.hpp"
#include "lookup/guesser_lookup.hpp"
#include "lookup/icu_lookup.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/tag_lookup.hpp"
#include "lookup/word_lookup.hpp"
#include "support/lexicon_network.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string invent_stem(std::mt19937& random)
{
    static velmor_bench::Syllables const syllables{{"b", "br", "d", "dr", "f", "fl",  "g",  "gr", "h",  "k", "l",
                                                    "m", "n",  "p", "pl", "r", "sch", "st", "t",  "tr", "w", "z"},
                                                   {"a", "e", "i", "o", "u", "ei", "au", "ie"},
                                                   {"", "n", "r", "l", "nd", "ck", "m", "t", "rk", "ld"}};
    int const count = 1 + static_cast<int>(random() % 2);
    return syllables.invent(random, count);
}

// A path for `word`: each letter copied to the output when `copy`, else
// "eps"; then "EPS":`last` when `last` is not empty; the end is final.
void add_path(velmor_test::NetworkMaker& maker, std::string const& word, bool copy, std::string const& last)
{
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (char c : word) {
        inputs.emplace_back(1, c);
        outputs.push_back(copy ? inputs.back() : "eps");
    }
    if (!last.empty()) {
        inputs.emplace_back("EPS");
        outputs.push_back(last);
    }
    maker.add_path(inputs, outputs);
}

struct Data {
    std::vector<std::string> stems;
    std::shared_ptr<nox::afst::AFst> sections; // stem -> "Stem+Nn"
    std::shared_ptr<nox::afst::AFst> guesser;  // stem -> stem, letter by letter
    std::shared_ptr<nox::afst::AFst> lexicon;  // stem -> "stem+Nn"
    // The three prepared once and shared, as the lookup chains use them.
    std::shared_ptr<nox::afst::PreparedNetwork const> sections_prepared;
    std::shared_ptr<nox::afst::PreparedNetwork const> guesser_prepared;
    std::shared_ptr<nox::afst::PreparedNetwork const> lexicon_prepared;
    std::vector<std::string> short_compounds; // 2 or 3 stems
    std::vector<std::string> long_compounds;  // 5 or 6 stems
    std::vector<std::string> misspelt;        // one swap or one extra letter
};

Data const& data()
{
    static Data const made = [] {
        Data d;
        std::mt19937 random(7);
        std::set<std::string> seen;
        while (d.stems.size() < 3000) {
            std::string stem = invent_stem(random);
            if (stem.size() >= 3 && seen.insert(stem).second) {
                d.stems.push_back(stem);
            }
        }
        velmor_test::NetworkMaker sections;
        velmor_test::NetworkMaker guesser;
        velmor_test::NetworkMaker lexicon;
        for (std::string const& stem : d.stems) {
            std::string label = stem + "+Nn";
            label[0] = static_cast<char>(label[0] - 'a' + 'A');
            add_path(sections, stem, false, label);
            add_path(guesser, stem, true, "");
            add_path(lexicon, stem, true, "+Nn");
        }
        d.sections = sections.loaded(false);
        d.guesser = guesser.loaded(false);
        d.lexicon = lexicon.loaded(false);
        d.sections_prepared = nox::afst::prepare_network(d.sections);
        d.guesser_prepared = nox::afst::prepare_network(d.guesser);
        d.lexicon_prepared = nox::afst::prepare_network(d.lexicon);
        auto compound = [&](int parts) {
            std::string word;
            for (int i = 0; i < parts; ++i) {
                if (i > 0 && random() % 4 == 0) {
                    word += 's';
                }
                word += d.stems[random() % d.stems.size()];
            }
            return word;
        };
        for (int i = 0; i < 1000; ++i) {
            d.short_compounds.push_back(compound(2 + static_cast<int>(random() % 2)));
            d.long_compounds.push_back(compound(5 + static_cast<int>(random() % 2)));
        }
        for (std::string const& stem : d.stems) {
            if (stem.size() < 5 || d.misspelt.size() >= 1000) {
                continue;
            }
            std::string word = stem;
            std::size_t const at = 1 + random() % (word.size() - 2);
            if (random() % 2 == 0 && word[at] != word[at + 1]) {
                std::swap(word[at], word[at + 1]);
            } else {
                word.insert(at, 1, 'q');
            }
            d.misspelt.push_back(word);
        }
        return d;
    }();
    return made;
}

// Looks the words up one after the other, round and round; reports words
// per second and readings per word.
void look_up(benchmark::State& state, nox::afst::LookupInterface& lookup, std::vector<std::string> const& words)
{
    std::size_t done = 0;
    std::size_t readings = 0;
    for (auto _ : state) {
        auto const found = lookup.up(words[done % words.size()]);
        readings += found.size();
        benchmark::DoNotOptimize(found.data());
        ++done;
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
    state.counters["readings/word"] = done == 0 ? 0.0 : static_cast<double>(readings) / static_cast<double>(done);
}

void compounds(benchmark::State& state, std::vector<std::string> const& words)
{
    nox::afst::CompoundLookupV3 lookup(data().sections_prepared, nox::afst::get_lowercase_converter(),
                                       nlohmann::json::object());
    look_up(state, lookup, words);
}

void BM_CompoundV3_ShortCompounds(benchmark::State& state)
{
    compounds(state, data().short_compounds);
}
void BM_CompoundV3_LongCompounds(benchmark::State& state)
{
    compounds(state, data().long_compounds);
}

void BM_TagLookup_LowerCaseTags(benchmark::State& state)
{
    nox::afst::TagLookup lookup(data().sections_prepared, nullptr);
    std::vector<std::string> tags;
    for (std::string const& word : data().short_compounds) {
        tags.push_back("#" + word);
    }
    look_up(state, lookup, tags);
}

void guesses(benchmark::State& state, std::vector<std::string> const& words)
{
    nox::afst::GuesserLookup lookup(data().guesser_prepared, data().lexicon_prepared, nullptr);
    look_up(state, lookup, words);
}

void BM_Guesser_KnownWords(benchmark::State& state)
{
    guesses(state, data().stems);
}
void BM_Guesser_MisspeltWords(benchmark::State& state)
{
    guesses(state, data().misspelt);
}

// A lexicon of random letter strings (few shared prefixes), grown until its
// network has a million arcs.
struct Large {
    std::shared_ptr<nox::afst::AFst> network;
    std::shared_ptr<nox::afst::PreparedNetwork const> prepared;
    double arcs = 0;
};

Large const& large()
{
    static Large const made = [] {
        Large l;
        std::mt19937 random(11);
        velmor_test::NetworkMaker maker;
        std::set<std::string> words;
        while (words.size() < 190000) {
            std::string word(6 + random() % 5, 'a');
            for (char& c : word) {
                c = static_cast<char>('a' + random() % 26);
            }
            if (words.insert(word).second) {
                maker.add_entry(word, word + "+Nn");
            }
        }
        l.network = maker.loaded(false);
        l.prepared = nox::afst::prepare_network(l.network);
        l.arcs = static_cast<double>(l.prepared->compact()->num_arcs());
        return l;
    }();
    return made;
}

// Makes and drops one lookup per iteration, as a lookup chain per document.
template <typename Make>
void construct(benchmark::State& state, Make make)
{
    Large const& l = large();
    for (auto _ : state) {
        auto lookup = make(l);
        benchmark::DoNotOptimize(&lookup);
    }
    state.counters["arcs"] = l.arcs;
}

void BM_Construct_Plain(benchmark::State& state)
{
    construct(state, [](Large const& l) { return nox::afst::WordLookup(l.prepared, nullptr); });
}
void BM_Construct_CompoundV2(benchmark::State& state)
{
    construct(state, [](Large const& l) {
        return nox::afst::CompoundLookupV2(l.prepared, nox::afst::get_lowercase_converter());
    });
}
void BM_Construct_CompoundV3(benchmark::State& state)
{
    nlohmann::json const parameters = {{"max_components", 6}};
    construct(state, [&](Large const& l) {
        return nox::afst::CompoundLookupV3(l.prepared, nox::afst::get_lowercase_converter(), parameters);
    });
}
void BM_Construct_CompoundNumbers(benchmark::State& state)
{
    nlohmann::json const parameters = nlohmann::json::object();
    construct(state, [&](Large const& l) {
        return nox::afst::CompoundLookupNumbers(l.prepared, nox::afst::get_lowercase_converter(), parameters);
    });
}
void BM_Construct_Cleaner(benchmark::State& state)
{
    construct(state, [](Large const& l) { return nox::afst::CleanerLookup(l.prepared, nullptr); });
}
void BM_Construct_Guesser(benchmark::State& state)
{
    construct(state, [](Large const& l) { return nox::afst::GuesserLookup(l.prepared, l.prepared, nullptr); });
}
void BM_Construct_Endings(benchmark::State& state)
{
    construct(state, [](Large const& l) { return nox::afst::EndingsLookup(l.prepared, nullptr); });
}
void BM_Construct_Tag(benchmark::State& state)
{
    construct(state, [](Large const& l) { return nox::afst::TagLookup(l.prepared, nullptr); });
}
void BM_Construct_Icu(benchmark::State& state)
{
    construct(state, [](Large const&) { return nox::afst::ICULookup(nullptr); });
}
// A lookup made straight from the loaded network: its own label tables, no
// arc array (the network is walked in place).
void BM_Construct_CompoundV2_FromLoadedNetwork(benchmark::State& state)
{
    construct(state, [](Large const& l) {
        return nox::afst::CompoundLookupV2(l.network, nox::afst::get_lowercase_converter());
    });
}
// The one preparation per loaded network the lookups above share (and what
// every compound and tag lookup used to cost when it made its own).
void BM_PrepareNetwork(benchmark::State& state)
{
    construct(state, [](Large const& l) { return nox::afst::prepare_network(l.network); });
}

BENCHMARK(BM_CompoundV3_ShortCompounds);
BENCHMARK(BM_CompoundV3_LongCompounds);
BENCHMARK(BM_TagLookup_LowerCaseTags);
BENCHMARK(BM_Guesser_KnownWords);
BENCHMARK(BM_Guesser_MisspeltWords);
BENCHMARK(BM_Construct_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_CompoundV2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_CompoundV3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_CompoundNumbers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_Cleaner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_Guesser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_Endings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_Tag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_Icu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Construct_CompoundV2_FromLoadedNetwork)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareNetwork)->Unit(benchmark::kMicrosecond);

} // namespace
