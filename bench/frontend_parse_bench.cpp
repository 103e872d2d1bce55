// The front end over a generated source of about 5 MB (10,000 rules of mixed
// shapes, lexicons of 100,000 entries, definitions, decorators, comments):
// building the statement grammar, the define scan, variable substitution and
// the full parse. One core.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/frontend/domain_parser.hpp"
#include "compiler/frontend/source_parser.hpp"
#include "compiler/frontend/variables.hpp"
#include "support/rule_source.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

using namespace nox::compiler;

struct Fixture {
    velmor_test::RuleSource source;
    VariableMap variables;
    std::string resolved;
};

// Built on the first call and shared by the benchmarks that follow. They call it ahead of their
// timed loops, so generation is not measured.
Fixture const& fixture()
{
    static Fixture const made = [] {
        Fixture f;
        velmor_test::RuleSourceShape shape;
        shape.rules = 10000;
        shape.lexicon_entries = 100000;
        shape.seed = 7;
        f.source = velmor_test::generate_rule_source(shape);
        Blackboard blackboard;
        blackboard.set_source_filename("bench.qel");
        // This fills the variables that the substitution below reads, so it has to come first.
        parse_define_data(blackboard, f.source.text, f.variables, "bench.qel");
        auto resolved = resolve_variables(f.source.text, f.variables);
        // Without this stop the parse benchmark would run on text whose variables were not
        // replaced.
        if (!resolved.ok) {
            throw std::runtime_error("generated source does not resolve");
        }
        f.resolved = std::move(resolved.text);
        return f;
    }();
    return made;
}

// Bytes the allocator has handed out and not taken back.
double heap_in_use_mb()
{
    // Large blocks come straight from mmap and are counted in hblkhd, not in uordblks, so the sum
    // is needed to see them all.
    auto const info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_BuildDomainParser(benchmark::State& state)
{
    for (auto _ : state) {
        // The parser is also destroyed within the iteration, so the time covers building and
        // tearing down.
        DomainParser parser;
        benchmark::DoNotOptimize(&parser);
    }
}
BENCHMARK(BM_BuildDomainParser)->Unit(benchmark::kMicrosecond);

void BM_DefineScan(benchmark::State& state)
{
    auto const& f = fixture();
    Blackboard blackboard;
    blackboard.set_source_filename("bench.qel");
    for (auto _ : state) {
        // A new map per pass keeps a scan from meeting the definitions stored by the previous one.
        VariableMap variables;
        auto const outcome = parse_define_data(blackboard, f.source.text, variables, "bench.qel");
        benchmark::DoNotOptimize(outcome.ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.source.text.size()));
}
BENCHMARK(BM_DefineScan)->Unit(benchmark::kMillisecond);

void BM_ResolveVariables(benchmark::State& state)
{
    auto const& f = fixture();
    Blackboard blackboard;
    // The shared grammar context is set to this source and blackboard once, before the timed loop.
    get_ctx().reset(SourceIterator(f.source.text.cbegin()), &blackboard, nullptr);
    for (auto _ : state) {
        auto const resolved = resolve_variables(f.source.text, f.variables);
        benchmark::DoNotOptimize(resolved.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.source.text.size()));
}
BENCHMARK(BM_ResolveVariables)->Unit(benchmark::kMillisecond);

void BM_ParseSource(benchmark::State& state)
{
    auto const& f = fixture();
    Blackboard blackboard;
    blackboard.set_source_filename("bench.qel");
    // Taken after the fixture exists, so its source text and variables do not count towards the
    // tree.
    double const heap_before = heap_in_use_mb();
    double tree_mb = 0;
    for (auto _ : state) {
        // Clears the last pass's results, so they do not pile up across iterations and inflate the
        // heap figure.
        blackboard.results->reset();
        auto const outcome = parse_velmor_source(blackboard, f.resolved, "bench.qel", nullptr);
        // A parse can report success and still yield too few statements, so at least half the
        // generated number is required: with 10,001 generated, 5,000 pass and 4,999 fail.
        if (!outcome.ok || outcome.root.statements.size() < f.source.statements / 2) {
            state.SkipWithError("the generated source did not parse");
            break;
        }
        // Measured while outcome still owns the tree, which is freed at the end of each iteration;
        // the largest pass is kept.
        tree_mb = std::max(tree_mb, heap_in_use_mb() - heap_before);
    }
    auto const megabytes = static_cast<double>(f.resolved.size()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.resolved.size()));
    // kIsRate makes the library divide this total by the elapsed time, so the total over all
    // iterations is passed here.
    state.counters["rules/s"] = benchmark::Counter(static_cast<double>(state.iterations() * f.source.rule_statements),
                                                   benchmark::Counter::kIsRate);
    state.counters["source_MB"] = megabytes;
    // The tree (and the sinks' copy) while the outcome is alive.
    state.counters["tree_MB_per_source_MB"] = tree_mb / megabytes;
}
BENCHMARK(BM_ParseSource)->Unit(benchmark::kMillisecond);

} // namespace
