// The rule compiler, one core: 10,000 rules of mixed shapes through the
// whole compilation (build_domain over a generated source), and the per-rule
// steps on hand-built trees, split into the rule network build, the rest of
// the network work (matching form, relabelling, candidate filter, top-level
// labels) and storing both rows. Peak RSS of the process is reported with
// each run.

#include "compiler/builder/network_visitors.hpp"
#include "compiler/builder/result_store.hpp"
#include "compiler/builder/rule_filter.hpp"
#include "compiler/builder/rule_network.hpp"
#include "compiler/builder/rule_specialization.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/compile_driver.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/frontend/capture_passes.hpp"
#include "core-afst/src/builder.hpp"
#include "foundation/options.hpp"

#include "support/rule_source.hpp"
#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace velmor_test::tree;
using Type = node::RuleOperator::Type;

double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Eight shapes, each word distinct per rule: sequences (forward rules),
// gaps, closures, alternatives, unordered groups, negations, captures and
// nested concept patterns.
std::vector<node::Rule> mixed_rules(std::size_t count)
{
    std::vector<node::Rule> rules;
    rules.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto const w = [i](char const* word) { return std::string(word) + std::to_string(i); };
        node::RuleElements elements;
        switch (i % 8) {
        case 0:
            elements = {token().literal(w("new")), token().literal(w("york")), op(Type::skip), concept_ref("City")};
            break;
        case 1:
            elements = {token().stem(w("bank")).pos("Nn"), token().literal(w("of")).closure("?"), concept_ref("Place")};
            break;
        case 2:
            elements = {group({token().literal(w("mr")), op(Type::alternative), token().literal(w("mrs"))}),
                        capture("Name", {token().pos("Prop").closure("+")})};
            break;
        case 3:
            elements = {group({token().literal(w("red")), op(Type::unordered_shortest), token().literal(w("car"))})};
            break;
        case 4:
            elements = {negation({token().literal(w("not"))}), token().stem(w("go")), op(Type::any_tokens),
                        token().literal(w("home"))};
            break;
        case 5:
            elements = {concept_ref("Person", {{"role", "ceo"}}, {token().literal(w("john"))}),
                        token().literal(w("smith")).property("Nn")};
            break;
        case 6:
            elements = {token().literal(w("a")), token().literal(w("b")), token().literal(w("c")),
                        token().literal(w("d")), token().literal(w("e")), token().literal(w("f")),
                        token().literal(w("g"))};
            break;
        default:
            elements = {token().literal(w("x")), op(Type::short_match), group({token().literal(w("y"))}, "1,3")};
            break;
        }
        rules.push_back(rule("Target" + std::to_string(i % 50), std::move(elements)));
        rules.back().line = static_cast<std::int32_t>(i + 1);
    }
    return rules;
}

// A store over a fresh database, the rules prepared as add_rule gets them.
struct StoreSetup {
    velmor_test::TempDir dir;
    nox::compiler::Blackboard blackboard{std::make_shared<nox::Options>()};
    std::shared_ptr<nox::compiler::ResultStore> store;
    std::vector<node::Rule> rules;

    explicit StoreSetup(std::size_t count)
    {
        blackboard.options->add("update_lexicons", "none");
        blackboard.set_source_filename("/bench/rules.qel");
        nox::compiler::get_ctx().set_blackboard(&blackboard);
        blackboard.database =
            std::make_shared<nox::compiler::DomainDatabase>(blackboard, (dir.path() / "domain.dom").string(), 1, true);
        store = std::make_shared<nox::compiler::ResultStore>(blackboard);
        store->open("/bench/rules.qel");
        rules = mixed_rules(count);
        for (auto& rule : rules) {
            nox::compiler::rename_capture_groups(rule);
            nox::compiler::detail::expand_multi_tokens(rule);
            nox::compiler::collect_ids(*store, rule);
            nox::compiler::assign_ids(*store, rule);
        }
    }
    ~StoreSetup() { nox::compiler::get_ctx().set_blackboard(nullptr); }
};

void BM_RuleNetworkBuild(benchmark::State& state)
{
    StoreSetup setup(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (auto const& rule : setup.rules) {
            auto builder = std::make_shared<nox::afst::Builder>();
            benchmark::DoNotOptimize(&nox::compiler::detail::push_ast_rule(builder, *setup.store, rule));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_RuleNetworkBuild)->Arg(10000)->Unit(benchmark::kMillisecond);

// Everything add_rule does but storing.
void BM_RuleNetworksAndFilters(benchmark::State& state)
{
    StoreSetup setup(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (auto const& rule : setup.rules) {
            auto builder = std::make_shared<nox::afst::Builder>();
            auto& network = nox::compiler::detail::push_ast_rule(builder, *setup.store, rule);
            benchmark::DoNotOptimize(nox::compiler::rule::specialization::rule_specialization_type(rule));
            nox::compiler::replace_rule_ids(network);
            auto filter = std::make_shared<nox::afst::Builder>();
            nox::compiler::make_bitset_fst(filter, *setup.store, rule);
            nox::compiler::replace_rule_ids(*filter->current->network);
            benchmark::DoNotOptimize(nlohmann::json{{"tlb", nox::compiler::toplevel_arcs_fst(network)}}.dump());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_RuleNetworksAndFilters)->Arg(10000)->Unit(benchmark::kMillisecond);

// add_rule itself, rows included, in one transaction as collect runs it.
void BM_AddRule(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = std::make_unique<StoreSetup>(static_cast<std::size_t>(state.range(0)));
        node::Root root;
        for (auto const& rule : setup->rules) {
            root.statements.push_back(rule);
        }
        state.ResumeTiming();
        // collect runs the passes again: the ids are found, not added.
        setup->store->collect(root);
        state.PauseTiming();
        setup.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_AddRule)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole compilation of a generated source of 10,000 rules (parse,
// passes, rule storage, lexicons, saving).
void BM_BuildDomainGeneratedRules(benchmark::State& state)
{
    velmor_test::RuleSourceShape shape;
    shape.rules = static_cast<std::size_t>(state.range(0));
    shape.lexicon_entries = 100;
    shape.seed = 7;
    auto const source = velmor_test::generate_rule_source(shape);
    for (auto _ : state) {
        state.PauseTiming();
        velmor_test::TempDir dir;
        std::ofstream(dir.path() / "rules.qel") << source.text;
        auto const options = nlohmann::json{{"domains", dir.path().string()}, {"threads", "1"}}.dump();
        state.ResumeTiming();
        auto const answer = nlohmann::json::parse(nox::compiler::build_domain(options));
        if (!answer["return"].get<bool>()) {
            state.SkipWithError(answer.dump().substr(0, 400).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.rule_statements));
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_BuildDomainGeneratedRules)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One rule of nested optional repetitions, ((<>{1,n}){1,n}){1,n}, through
// the whole compilation: small once repeated (n^3 states), its
// determinisation meets subsets of thousands of states each. From n = 20 on
// it is refused within the rule's budget; "refused" tells which.
void BM_NestedOptionalRepetition(benchmark::State& state)
{
    auto const n = std::to_string(state.range(0));
    std::string const source = "rule:{ ((<>{1," + n + "}){1," + n + "}){1," + n + "} } = Rep;\n";
    bool refused = false;
    for (auto _ : state) {
        state.PauseTiming();
        velmor_test::TempDir dir;
        std::ofstream(dir.path() / "rules.qel") << source;
        auto const options = nlohmann::json{{"domains", dir.path().string()}, {"threads", "1"}}.dump();
        state.ResumeTiming();
        auto const answer = nlohmann::json::parse(nox::compiler::build_domain(options));
        refused = !answer["return"].get<bool>();
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_NestedOptionalRepetition)->Arg(5)->Arg(10)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
