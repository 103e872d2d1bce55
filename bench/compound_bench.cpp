// Compound splitting and guessing throughput over generated lexicons:
// compounds of two to six invented nouns (with and without a linking "s")
// through compound_v3, lower-case hash tags through the tag lookup, and
// misspelt words through the guesser with its repairs.
//
//   build/bench/compound_bench --benchmark_counters_tabular=true

#include "bench/invented_stems.hpp"
#include "lookup/compound_lookup.hpp"
#include "lookup/guesser_lookup.hpp"
#include "lookup/tag_lookup.hpp"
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
    std::vector<std::string> short_compounds;  // 2 or 3 stems
    std::vector<std::string> long_compounds;   // 5 or 6 stems
    std::vector<std::string> misspelt;         // one swap or one extra letter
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
    nox::afst::CompoundLookupV3 lookup(data().sections, nox::afst::get_lowercase_converter(), nlohmann::json::object());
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
    nox::afst::TagLookup lookup(data().sections, nullptr);
    std::vector<std::string> tags;
    for (std::string const& word : data().short_compounds) {
        tags.push_back("#" + word);
    }
    look_up(state, lookup, tags);
}

void guesses(benchmark::State& state, std::vector<std::string> const& words)
{
    nox::afst::GuesserLookup lookup(data().guesser, data().lexicon, nullptr);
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

BENCHMARK(BM_CompoundV3_ShortCompounds);
BENCHMARK(BM_CompoundV3_LongCompounds);
BENCHMARK(BM_TagLookup_LowerCaseTags);
BENCHMARK(BM_Guesser_KnownWords);
BENCHMARK(BM_Guesser_MisspeltWords);

} // namespace
