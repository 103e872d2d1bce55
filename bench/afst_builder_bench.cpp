// Builds a lexicon network of 100,000 generated word forms through the
// network builder: one rule per form, the union of all rules, then
// determinisation, minimisation and epsilon removal. Reports the build time
// and the network's size. Argument 0: an acceptor of the forms alone;
// argument 1: a transducer (each form's tag on the output side after the
// form); argument 2: the same with a distinct output symbol per form (as
// lexicons that map forms to entry numbers have).
//
// BM_CountedRepetition: one rule (ab){n} through close_group with the
// modifier "n", for counts up to the builder's repetition limit; the time
// should grow with n, not with n squared.

#include "core-afst/src/builder.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/unicode.hpp"

namespace {

constexpr std::size_t form_count = 100000;

struct Entry {
    std::string form;
    std::string tag;
};

// Word forms made of syllables (with a few non-ASCII letters) and
// inflection endings, so that forms share prefixes and suffixes like a real
// lexicon. Deterministic: the same list on every run.
std::vector<Entry> const& lexicon()
{
    static std::vector<Entry> const entries = [] {
        static char const* const onsets[] = {"b", "d", "f", "g",  "k",  "l",  "m",  "n",  "p",  "r",   "s",
                                             "t", "v", "z", "br", "dr", "kl", "pr", "st", "tr", "sch", "ž"};
        static char const* const nuclei[] = {"a", "e", "i", "o", "u", "ei", "au", "ä", "ö", "é"};
        static char const* const codas[] = {"", "n", "r", "l", "s", "t", "nd", "rk"};
        struct Ending {
            char const* text;
            char const* tag;
        };
        static Ending const endings[] = {{"", "+Sg"},     {"en", "+Pl"},   {"er", "+Comp"}, {"est", "+Sup"},
                                         {"ung", "+Nom"}, {"te", "+Past"}, {"s", "+Gen"}};
        std::map<std::string, std::string> forms;
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        auto next = [&state](std::size_t bound) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return static_cast<std::size_t>(state % bound);
        };
        while (forms.size() < form_count) {
            std::string stem;
            auto const syllables = 1 + next(3);
            for (std::size_t i = 0; i < syllables; ++i) {
                stem += onsets[next(std::size(onsets))];
                stem += nuclei[next(std::size(nuclei))];
                stem += codas[next(std::size(codas))];
            }
            for (auto const& ending : endings) {
                if (forms.size() == form_count) {
                    break;
                }
                forms.emplace(stem + ending.text, ending.tag);
            }
        }
        std::vector<Entry> list;
        list.reserve(forms.size());
        for (auto& [form, tag] : forms) {
            list.push_back({form, tag});
        }
        return list;
    }();
    return entries;
}

void add_entry(nox::afst::Builder& builder, Entry const& entry, long kind, std::size_t index)
{
    builder.open_rule();
    auto it = entry.form.cbegin();
    while (it != entry.form.cend()) {
        auto const start = it;
        nox::string::unicode::next(it, entry.form.cend());
        std::string const character(start, it);
        builder.pushArc(character, character);
    }
    if (kind == 1) {
        builder.pushArc("eps", entry.tag);
    } else if (kind == 2) {
        builder.pushArc("eps", "#" + std::to_string(index));
    }
    builder.close_rule();
}

void BM_BuildLexicon(benchmark::State& state)
{
    auto const& entries = lexicon();
    auto const kind = static_cast<long>(state.range(0));
    std::int64_t states = 0;
    std::int64_t arcs = 0;
    for (auto _ : state) {
        nox::afst::Builder builder;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            add_entry(builder, entries[i], kind, i);
        }
        builder.applyUnion(0);
        auto const* network = builder.build(true);
        states = network->NumStates();
        arcs = 0;
        for (nox::afst::StateId s = 0; s < states; ++s) {
            arcs += static_cast<std::int64_t>(network->NumArcs(s));
        }
        benchmark::DoNotOptimize(network);
    }
    state.counters["forms"] = static_cast<double>(entries.size());
    state.counters["states"] = static_cast<double>(states);
    state.counters["arcs"] = static_cast<double>(arcs);
}

void BM_CountedRepetition(benchmark::State& state)
{
    auto const modifier = std::to_string(state.range(0));
    std::int64_t states = 0;
    for (auto _ : state) {
        nox::afst::Builder builder;
        builder.open_rule();
        builder.open_group();
        builder.pushArc("a");
        builder.pushArc("b");
        builder.close_group(modifier);
        builder.close_rule();
        states = builder.current->network->NumStates();
        benchmark::DoNotOptimize(states);
    }
    state.counters["states"] = static_cast<double>(states);
}

void repetition_counts(benchmark::internal::Benchmark* benchmark)
{
    for (std::uint32_t const count : {1000u, 10000u, 100000u}) {
        if (count <= nox::afst::max_repetition_count) {
            benchmark->Arg(count);
        }
    }
}

} // namespace

BENCHMARK(BM_CountedRepetition)->Apply(repetition_counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLexicon)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
