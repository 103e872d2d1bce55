// The rule matchers: for every sentence, every rule's matcher (or every
// candidate's, by the rule's prefilter; made once and reused after clear())
// runs `match`, in the rule's own form and with every
// rule given the full-automaton matcher (what optimisation level 0 does).
// Counts tokens per second of one core and heap allocations per token. The
// adversarial runs time one sentence: a rule with three gaps over 150 tokens
// of near misses, and a damaged network whose gap leads back to itself.
//
//   build/bench/rule_match_bench --benchmark_counters_tabular=true

#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "foundation/attribute_pairs.hpp"
#include "runtime/matcher_interface.hpp"
#include "runtime/rule_facade.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/id_stream.hpp"
#include "support/bench_domain.hpp"
#include "support/domain_sources.hpp"
#include "support/rule_matching.hpp"

#include "bench/counted_allocations.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using velmor_test::PlacedConcept;
using velmor_test::RuleDomain;
using velmor_test::RuleSentence;

// The benchmarks share one pattern: test data is built once in a function-local static, matchers
// are made before the timed loop, and each iteration clears a matcher, matches a sentence and,
// outside the two adversarial runs, adds up matches. Allocations per pass are the difference of a
// global counter read before and after it. Own-form and full-form rule lists run in parallel, so
// index n means the same rule in both. This vocabulary has to cover the words and concepts the
// rule sources name.
char const vocabulary[] = "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 Person Org Place";

// 200 rules of every shape the compiler makes (chains, gaps, alternatives,
// concept insides, negations) over ten words and three concepts, and 200
// sentences of 5 to 40 tokens with a concept in about every fourth place.
struct Synthetic {
    Synthetic() : rules(source(), vocabulary)
    {
        // A fixed seed and plain remainders, not a standard distribution, whose results differ
        // between libraries, so the sentences are the same in every run.
        std::mt19937 random(11);
        for (std::size_t s = 0; s < 200; ++s) {
            std::string text;
            // The remainder is 0 to 35, so the length is 5 to 40 and length - 1 below cannot wrap.
            std::size_t const length = 5 + random() % 36;
            for (std::size_t k = 0; k < length; ++k) {
                text += (k == 0 ? "w" : " w") + std::to_string(random() % 12); // w10, w11: no rule's
            }
            std::vector<PlacedConcept> concepts;
            for (std::size_t first = 0; first < length; ++first) {
                if (random() % 4 == 0) {
                    // A concept covers one to three tokens, both ends included, cut off at the
                    // sentence end: with length 10, first 9 and a draw of 2, last is min(9, 11) =
                    // 9.
                    std::size_t const last = std::min(length - 1, first + random() % 3);
                    char const* const names[] = {"Person", "Org", "Place"};
                    concepts.push_back({first, last, names[random() % 3]});
                    // Goes on after the concept, so concepts never overlap: one over tokens 4 to 6
                    // makes 7 the next possible start.
                    first = last;
                }
            }
            sentences.push_back(std::make_unique<RuleSentence>(rules, text, concepts));
            tokens += length;
        }
        for (std::size_t n = 0; n < rules.size(); ++n) {
            // The form is read from the rule's attribute text: rt=2 takes the forward matcher,
            // anything else the full one. Both branches are converted to the interface pointer to
            // give the conditional a single type.
            own_form.push_back(rules.row(n).second.find("rt=2") != std::string::npos
                                   ? std::shared_ptr<nox::RuleInterface>(rules.forward(n))
                                   : std::shared_ptr<nox::RuleInterface>(rules.full(n)));
            full_form.push_back(rules.full(n));
            if (rules.row(n).second.find("rt=2") != std::string::npos) {
                // Both chain lists grow in the same step, so the two chain benchmarks compare the
                // same rules in the same order.
                chains.push_back(own_form.back());
                chains_full.push_back(full_form.back());
            }
        }
    }

    // Static because the constructor calls it to initialise the first member, before the object is
    // complete. It has its own generator, so changes to the sentences leave the rules alone.
    static std::string source()
    {
        std::mt19937 random(5);
        // Draws w0 to w9 only. Sentences draw from twelve words, so about one in six of their
        // words can match no rule word.
        auto const word = [&] { return "<\"w" + std::to_string(random() % 10) + "\">"; };
        // The trailing underscore avoids the C++20 keyword.
        auto const concept_ = [&] {
            char const* const names[] = {"Person", "Org", "Place"};
            return std::string(names[random() % 3]);
        };
        std::string text;
        for (std::size_t n = 0; n < 200; ++n) {
            text += "rule:{ ";
            // 200 rules over 8 cases give 25 rules a case: 75 two-word chains, because three cases
            // share that shape, and 25 of each of the other five shapes.
            switch (n % 8) {
            case 0:
            case 1:
            case 2:
                text += word() + " " + word();
                break;
            case 3:
                text += word() + " .. " + word();
                break;
            case 4:
                text += concept_() + " " + word();
                break;
            case 5:
                text += word() + " (" + word() + " | " + concept_() + ")";
                break;
            case 6:
                text += concept_() + "[ " + word() + " ]";
                break;
            default:
                text += word() + " !(" + word() + ") <>";
                break;
            }
            text += " } = Found;\n";
        }
        return text;
    }

    // Declared first, so it is built before the sentences that need it and destroyed after them.
    RuleDomain rules;
    std::vector<std::unique_ptr<RuleSentence>> sentences;
    std::vector<std::shared_ptr<nox::RuleInterface>> own_form;
    std::vector<std::shared_ptr<nox::RuleInterface>> full_form;
    // The plain chains alone, in the forward and in the full form.
    std::vector<std::shared_ptr<nox::RuleInterface>> chains;
    std::vector<std::shared_ptr<nox::RuleInterface>> chains_full;
    // Words of the sentences, each counted once; placed concepts add nothing.
    std::size_t tokens = 0;
};

Synthetic const& synthetic()
{
    // Built on the first call, which the benchmarks make before their timed loop, so the set-up is
    // not measured.
    static Synthetic const data;
    return data;
}

// `candidates`: only the rules whose prefilter accepts the sentence run, as
// rule execution does.
void run_rules(benchmark::State& state, std::vector<std::shared_ptr<nox::RuleInterface>> const& rules,
               bool candidates = false)
{
    auto const& data = synthetic();
    std::vector<std::shared_ptr<nox::matcher::MatcherInterface>> matchers;
    for (auto const& rule : rules) {
        // Matchers are made outside the loop, so their construction counts neither as time nor as
        // allocations. matchers[n] belongs to rules[n], which the prefilter test below relies on.
        matchers.push_back(rule->get_matcher());
    }
    std::size_t tokens = 0;
    std::uint64_t allocated = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        std::uint64_t const before = allocations.load();
        for (auto const& sentence : data.sentences) {
            for (std::size_t n = 0; n < matchers.size(); ++n) {
                // The prefilter runs inside the timed loop, so its cost is part of the candidates'
                // result.
                if (candidates && !rules[n]->is_candidate(&sentence->sentence())) {
                    continue;
                }
                auto const& matcher = matchers[n];
                // The same matcher serves sentence after sentence, so it has to be cleared before
                // each match for the sum below to count this sentence alone.
                matcher->clear();
                matcher->match(sentence->begin(), sentence->end());
                found += matcher->matches().size();
            }
        }
        allocated += allocations.load() - before;
        // Added once per pass, not once per rule: the rate is that of a token going through the
        // whole rule set.
        tokens += data.tokens;
    }
    // The library divides this total by the measured CPU time; the ratios below are already
    // independent of the iteration count.
    state.counters["tokens_per_s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["allocs_per_token"] = static_cast<double>(allocated) / static_cast<double>(tokens);
    state.counters["matches_per_token"] = static_cast<double>(found) / static_cast<double>(tokens);
    // One allocation per match is the match itself; the rest is concept
    // insides and negations.
    state.counters["allocs_per_match"] = static_cast<double>(allocated) / static_cast<double>(found);
    state.counters["rules"] = static_cast<double>(rules.size());
}

void BM_SyntheticOwnForms(benchmark::State& state)
{
    run_rules(state, synthetic().own_form);
}
BENCHMARK(BM_SyntheticOwnForms)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SyntheticCandidates(benchmark::State& state)
{
    run_rules(state, synthetic().own_form, true);
}
BENCHMARK(BM_SyntheticCandidates)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SyntheticCandidatesAllFull(benchmark::State& state)
{
    run_rules(state, synthetic().full_form, true);
}
BENCHMARK(BM_SyntheticCandidatesAllFull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SyntheticAllFull(benchmark::State& state)
{
    run_rules(state, synthetic().full_form);
}
BENCHMARK(BM_SyntheticAllFull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SyntheticChainsForward(benchmark::State& state)
{
    run_rules(state, synthetic().chains);
}
BENCHMARK(BM_SyntheticChainsForward)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SyntheticChainsFull(benchmark::State& state)
{
    run_rules(state, synthetic().chains_full);
}
BENCHMARK(BM_SyntheticChainsFull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The domain of the rule objects benchmark (1,000 rules from the King James
// Bible, tests/support/bench_domain.hpp) over its first 4,000 verses,
// encoded; the rules in their own forms and all in the full-automaton form.
struct KingJames {
    KingJames()
    {
        std::vector<std::vector<std::string>> verses;
        // An empty string means success. On failure the constructor stops here with empty rule
        // lists, and the benchmark has to look at error before it uses the data.
        error = velmor_test::compile_bench_domain(sources, VELMOR_BENCH_DATA_DIR, verses);
        if (!error.empty()) {
            return;
        }
        auto const db = sources.open();
        for (auto const& [key, attributes] : velmor_test::rule_rows(db)) {
            own_form.push_back(nox::make_rule(db, key, attributes));
            // Builds the full-automaton rule directly from the parsed attributes, where make_rule
            // above picks the form itself.
            full_form.push_back(
                std::make_shared<nox::matcher::afst::RuleFacade>(db, key, nox::string2attributes(attributes)));
        }
        nox::DomainFacade facade("bench");
        velmor_test::fill_encoder_and_concepts(facade, db);
        // Copies at most 4,000 verses; a shorter text is taken whole. The explicit template
        // argument is needed because the literal is an int.
        std::vector<std::vector<std::string>> const text(
            verses.begin(), verses.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(verses.size(), 4000)));
        tokens = velmor_test::lay_out_verses(*document, text);
        // Needs the laid-out tokens, and has to be done before a prefilter or matcher reads the
        // document.
        nox::encode_stream(*document, facade);
    }

    std::string error;
    velmor_test::DomainSources sources;
    std::vector<std::shared_ptr<nox::RuleInterface>> own_form;
    std::vector<std::shared_ptr<nox::RuleInterface>> full_form;
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
    std::size_t tokens = 0;
};

void run_king_james(benchmark::State& state, bool full)
{
    static KingJames const data;
    // Both King James benchmarks share this data, so a failed compilation skips both with the same
    // message.
    if (!data.error.empty()) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    auto const& rules = full ? data.full_form : data.own_form;
    std::vector<std::shared_ptr<nox::matcher::MatcherInterface>> matchers;
    for (auto const& rule : rules) {
        matchers.push_back(rule->get_matcher());
    }
    std::size_t tokens = 0;
    std::size_t found = 0;
    std::size_t runs = 0;
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        std::uint64_t const before = allocations.load();
        for (nox::Annotation* a = data.document->head; a != nullptr; a = a->next) {
            // The cast relies on the top level of the document holding nothing but sentences.
            auto* const sentence = static_cast<nox::Sentence*>(a);
            for (std::size_t n = 0; n < rules.size(); ++n) {
                // Unlike the synthetic runs, this one has no mode without the prefilter.
                if (!rules[n]->is_candidate(sentence)) {
                    continue;
                }
                matchers[n]->clear();
                matchers[n]->match(nox::matcher::begin_position(sentence->annotations), nox::matcher::end_position());
                found += matchers[n]->matches().size();
                ++runs;
            }
        }
        allocated += allocations.load() - before;
        tokens += data.tokens;
    }
    state.counters["tokens_per_s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["allocs_per_token"] = static_cast<double>(allocated) / static_cast<double>(tokens);
    state.counters["matches_per_token"] = static_cast<double>(found) / static_cast<double>(tokens);
    // Matcher runs left after the prefilter: 40 candidate rules on a sentence of 20 tokens make 2
    // per token.
    state.counters["runs_per_token"] = static_cast<double>(runs) / static_cast<double>(tokens);
    state.counters["rules"] = static_cast<double>(rules.size());
}

void BM_KingJamesOwnForms(benchmark::State& state)
{
    run_king_james(state, false);
}
BENCHMARK(BM_KingJamesOwnForms)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_KingJamesAllFull(benchmark::State& state)
{
    run_king_james(state, true);
}
BENCHMARK(BM_KingJamesAllFull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// 150 tokens "w1 w2 w3 w1 w2 w3 ...": every gap finds its word, the last
// word never comes.
struct Adversarial {
    Adversarial() : rules("rule:{ <\"w1\"> .. <\"w2\"> .. <\"w3\"> .. <\"w4\"> } = Found;", vocabulary)
    {
        std::string text;
        for (std::size_t k = 0; k < 150; ++k) {
            // k % 3 gives w1, w2, w3 in turn, 50 of each, and never w4. The first three words can
            // be placed in order in 52 * 51 * 50 / 6 = 22,100 ways, which a matcher that tried
            // each one would walk through in vain.
            text += (k == 0 ? "w" : " w") + std::to_string(1 + k % 3);
        }
        sentence = std::make_unique<RuleSentence>(rules, text);
    }
    RuleDomain rules;
    std::unique_ptr<RuleSentence> sentence;
};

void time_sentence(benchmark::State& state, nox::RuleInterface const& rule, RuleSentence const& sentence)
{
    auto matcher = rule.get_matcher();
    for (auto _ : state) {
        matcher->clear();
        matcher->match(sentence.begin(), sentence.end());
        benchmark::DoNotOptimize(matcher->matches().size());
    }
}

void BM_ThreeGapsNearMisses(benchmark::State& state)
{
    static Adversarial const data;
    // Argument 0 times the forward form of the one rule, argument 1 its full form, on the same
    // sentence.
    auto const rule = state.range(0) == 0 ? std::shared_ptr<nox::RuleInterface>(data.rules.forward(0))
                                          : std::shared_ptr<nox::RuleInterface>(data.rules.full(0));
    state.SetLabel(state.range(0) == 0 ? "forward" : "full");
    time_sentence(state, *rule, *data.sentence);
}
BENCHMARK(BM_ThreeGapsNearMisses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The rule's network replaced by one whose gap leads back to the gap itself
// (start -CAPBEG-> 1, 1 -SHRTMATCH-> 1, 1 -w4-> 2 -CAPEND-> 3).
void BM_DamagedCyclicNetwork(benchmark::State& state)
{
    // A separate object from the static of the same name in the benchmark above, so the network
    // replaced here leaves that benchmark's rule intact.
    static Adversarial const data;
    // The library may call this function several times to settle the iteration count; the static
    // initialiser makes the replacement happen only once.
    static bool const damaged = [] {
        namespace ser = nox::afst::serialization;
        auto const& key = data.rules.row(0).first;
        // The stored network lends its symbol tables, and the attributes are written back
        // unchanged, so only states and arcs differ.
        auto const [attributes, stored] = ser::get_fsm_attr(data.rules.db(), key);
        nox::afst::Network made;
        made.SetInputSymbols(stored->InputSymbols());
        made.SetOutputSymbols(stored->OutputSymbols());
        for (int s = 0; s < 4; ++s) {
            made.AddState();
        }
        made.SetStart(0);
        auto const arc = [&](int from, std::uint32_t label, int to) {
            // Output label 0 is epsilon and weight 0 is the neutral weight of the tropical
            // semiring. The cast is needed because OpenFst labels are signed; 0x80000000 becomes
            // negative.
            made.AddArc(from, fst::StdArc(static_cast<int>(label), 0, 0, to));
        };
        arc(0, 0x60000001, 1);
        // The loop under test: state 1 leads to itself, and since the sentence has no w4, the arc
        // to state 2 is never taken.
        arc(1, 0x80000000, 1);
        arc(1, 0x10000000 | data.rules.token_id("w4"), 2);
        arc(2, 0x70000001, 3);
        made.SetFinal(3, 0);
        // Stored under the rule's own key, and before the rule object is made below, so that the
        // rule is built on the damaged network.
        ser::store_fsm(made, data.rules.db(), key, attributes);
        return true;
    }();
    benchmark::DoNotOptimize(damaged);
    auto const rule = std::shared_ptr<nox::RuleInterface>(data.rules.full(0));
    time_sentence(state, *rule, *data.sentence);
}
BENCHMARK(BM_DamagedCyclicNetwork)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
