// The lexicon build of a compilation on generated lexicons: words of 4 to 12
// letters with duplicate texts (other targets), raw entries and 0.1%
// wildcards, one lexicon statement per target, deterministic on every run.
//
// BM_LexiconCompile/<entries>/<threads>: one compilation's lexicon work,
// phase by phase (seconds as counters, <phase>_s wall and <phase>_cpu the
// process's CPU time): parse (the real grammar over one source holding the
// statements), cache (the statement handler caching the entries), markers
// (end markers), buckets (bucket networks on up to 16 threads), patterns
// (the pattern entries' bucket files united and optimised), union (the
// buckets into one network, written in its stored form), store (the row in
// the domain database); then entries_per_s, the peak resident size of the
// run above what the process held before it (peak_mb, bytes_per_entry), the
// bytes of bucket files written and a digest of the stored network (taken
// after the clock stops). BM_FomaLexicon/<entries>: foma's library building the same (form,
// target) pairs into one minimal lexicon network (built in when libfoma-dev
// is installed). BM_LexiconReference/<entries>/<threads>: the same lexicon
// with every entry through the general network builder, for comparison.
// BM_WildcardMarkers/<wildcards>/<unanchored>: the end-marker scan of that
// many wildcards over 100,000 entries, each with a literal prefix (0) or
// with its literal between two "(.)*" (1).

#include "compiler/builder/lexicon_build.hpp"
#include "compiler/builder/lexicon_plan.hpp"
#include "compiler/builder/lexicon_union.hpp"
#include "compiler/builder/result_store.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/frontend/source_parser.hpp"
#include "core-afst/src/builder.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "foundation/exception.hpp"
#include "foundation/fnv1a.hpp"
#include "foundation/options.hpp"

#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#ifdef VELMOR_HAVE_FOMA
#include <fomalib.h>
#endif

#include <chrono>
#include <fstream>
#include <map>
#include <ctime>
#include <filesystem>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace nox::compiler;
using Clock = std::chrono::steady_clock;

struct GeneratedEntry {
    std::string text;
    std::string uri;
};

// `count` entries; `wildcards_per_mille` of them patterns (a literal prefix
// and "(.)*", or with `unanchored` three letters between two "(.)*").
std::vector<GeneratedEntry> generate(std::size_t count, unsigned wildcards_per_mille = 1, unsigned seed = 42,
                                     bool unanchored = false)
{
    std::mt19937_64 random(seed);
    std::vector<GeneratedEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string word;
        auto const length = 4 + random() % 9;
        for (std::size_t j = 0; j < length; ++j) {
            word += static_cast<char>('a' + random() % 26);
        }
        std::string uri = "Concept" + std::to_string(random() % 50);
        auto const kind = random() % 1000;
        if (kind < 50 && !entries.empty()) {
            word = entries[random() % entries.size()].text; // the same text, maybe another target
        } else if (kind < 60) {
            word = R"(""")" + word + R"(""")";
        } else if (kind < 60 + wildcards_per_mille) {
            word = unanchored ? "(.)*" + word.substr(0, 3) + "(.)*" : word.substr(0, 4) + "(.)*";
        }
        entries.push_back({std::move(word), std::move(uri)});
    }
    return entries;
}

// The entries grouped by target (targets in order of first use), one
// lexicon statement per target.
std::vector<std::pair<std::string, std::vector<std::string>>> statements_of(std::vector<GeneratedEntry> const& entries)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> statements;
    std::map<std::string, std::size_t> index;
    for (auto const& entry : entries) {
        auto const [at, added] = index.emplace(entry.uri, statements.size());
        if (added) {
            statements.emplace_back(entry.uri, std::vector<std::string>{});
        }
        statements[at->second].second.push_back(entry.text);
    }
    return statements;
}

std::string source_of(std::vector<GeneratedEntry> const& entries)
{
    std::string source;
    for (auto const& [uri, texts] : statements_of(entries)) {
        source += "lexicon:{\n";
        for (auto const& text : texts) {
            source += text;
            source += ",\n";
        }
        source.resize(source.size() - 2);
        source += "\n} = " + uri + ";\n";
    }
    return source;
}

// The statements as the parser gives them, for a build without the grammars.
std::vector<ast::node::Lexicon> statements_by_hand(std::vector<GeneratedEntry> const& entries)
{
    std::vector<ast::node::Lexicon> lexicons;
    for (auto const& [uri, texts] : statements_of(entries)) {
        ast::node::Lexicon lexicon;
        lexicon.assignment.uri_ = uri;
        for (auto const& text : texts) {
            ast::node::LexiconEntry entry;
            entry.text = text;
            lexicon.entries.push_back(std::move(entry));
        }
        lexicons.push_back(std::move(lexicon));
    }
    return lexicons;
}

// Resident sizes of the process (MB), from /proc: current and peak.
double status_mb(char const* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
        }
    }
    return 0;
}

// Starts a new peak: the kernel's peak resident size returns to the current
// one.
void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double process_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall seconds since the clock's last phase (it moves on to now); the process's CPU
// seconds of the same span go to the counter <name>_cpu, so that figures
// taken on a busy machine can be told apart from the work itself.
struct PhaseClock {
    Clock::time_point wall = Clock::now();
    double cpu = process_cpu_seconds();
};

void phase(benchmark::State& state, PhaseClock& clock, std::string const& name)
{
    auto const now = Clock::now();
    auto const cpu = process_cpu_seconds();
    state.counters[name + "_s"] = std::chrono::duration<double>(now - clock.wall).count();
    state.counters[name + "_cpu"] = cpu - clock.cpu;
    // The process's peak so far: the phase that raises it holds the most.
    state.counters[name + "_peak_mb"] = status_mb("VmHWM:");
    clock.wall = now;
    clock.cpu = cpu;
}

// A compilation's store on a fresh database with the thread count pinned.
struct Compilation {
    explicit Compilation(int threads) : blackboard(std::make_shared<nox::Options>())
    {
        blackboard.options->add("threads", std::to_string(threads));
        get_ctx().set_blackboard(&blackboard);
        blackboard.set_source_filename("bench.qel");
        blackboard.database =
            std::make_shared<DomainDatabase>(blackboard, (dir.path() / "domain.dom").string(), 1, true);
        store = std::make_shared<ResultStore>(blackboard);
        store->nrof_threads = static_cast<std::uint32_t>(get_concurrency_number(blackboard));
    }
    velmor_test::TempDir dir;
    velmor_test::ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
    Blackboard blackboard;
    std::shared_ptr<ResultStore> store;
};

void cache_entries(ResultStore& store, std::vector<GeneratedEntry> const& entries)
{
    for (auto const& entry : entries) {
        AssignCaptureGroup group;
        group.uri_ = entry.uri;
        store.add_entity_to_cache("entities_literal", entry.text, group, "", 1);
    }
}

// 52 bits of the FNV-1a hash of the stored network, so that runs with other
// thread counts or builds can be compared at a glance.
template <typename Bytes>
double digest(Bytes const& bytes)
{
    std::uint64_t const hash = nox::fnv1a(nox::fnv1a_basis, bytes.data(), bytes.size());
    return static_cast<double>(hash & ((std::uint64_t{1} << 52) - 1));
}

// The steps of one input type's build, timed one by one, as the lexicon plan
// runs them.
// `stored`: the stored network's bytes, for a digest taken after the clock
// stops.
void run_phases(benchmark::State& state, ResultStore& store, PhaseClock& clock, bool reference,
                decltype(StoredNetwork::bytes)& stored)
{
    auto& cache = store.entry_cache.at("entities_literal");
    BuildLexiconContext context(&store, "entities_literal", &cache);
    mark_lexicon_entries(context);
    phase(state, clock, "markers");

    auto const threads = static_cast<int>(store.nrof_threads);
    if (reference) {
        std::vector<EntryInfo const*> pointers;
        pointers.reserve(cache.entries.size());
        for (auto const& entry : cache.entries) {
            pointers.push_back(&entry);
        }
        auto count = get_nrof_buckets(threads, static_cast<int>(pointers.size()));
        if (count <= 1) {
            count = get_nrof_buckets_st(static_cast<int>(pointers.size()));
        }
        auto const plan = generate_buckets(pointers, static_cast<std::uint32_t>(count));
        std::vector<std::future<std::string>> tasks;
        auto const launch = threads >= 2 ? std::launch::async : std::launch::deferred;
        for (auto const& bucket : plan) {
            tasks.push_back(std::async(launch, [&bucket] { return union_bucket_ptr(bucket, "entities_literal"); }));
        }
        for (auto& task : tasks) {
            if (auto file = task.get(); !file.empty()) {
                context.bucket_files.push_back(std::move(file));
            }
        }
    } else {
        build_lexicon_buckets(context, threads);
    }
    double temporary_bytes = 0;
    for (auto const& file : context.bucket_files) {
        temporary_bytes += static_cast<double>(std::filesystem::file_size(file));
    }
    phase(state, clock, "buckets");
    state.counters["temporary_bytes"] = temporary_bytes;

    // The pattern entries' network (for the reference, every entry's) ...
    auto builder = std::make_shared<nox::afst::Builder>();
    for (auto const& path : context.bucket_files) {
        builder->read(path);
        std::filesystem::remove(path);
    }
    context.bucket_files.clear();
    std::shared_ptr<nox::afst::Network> network;
    if (builder->stack.front()->children.size() > 1) {
        builder->applyUnion(0);
    }
    if (!builder->stack.front()->children.empty()) {
        builder->build(true);
        network = builder->simple_copy();
    }
    builder.reset();
    phase(state, clock, "patterns");
    // ... united with the plain buckets ...
    auto const& db = store.domain_database->main_db;
    if (context.plain_buckets.empty()) {
        phase(state, clock, "union");
        nox::afst::serialization::store_fsm(*network, db, "entities_literal", "");
        state.counters["states"] = static_cast<double>(network->NumStates());
    } else {
        state.counters["frozen_states"] = static_cast<double>(context.plain_states.size());
        state.counters["frozen_arcs"] = static_cast<double>(context.plain_states.arc_count());
        auto united = unite_lexicon_networks(context.plain_buckets, context.plain_states, network, context.symbols);
        phase(state, clock, "union");
        auto const& bytes = united.bytes;
        nox::afst::serialization::store_binary_data(db.get(), "entities_literal", "", bytes.data(), bytes.size());
        state.counters["states"] = static_cast<double>(united.states);
        state.counters["arcs"] = static_cast<double>(united.arcs);
        stored = std::move(united.bytes);
    }
    // ... then the row.
    phase(state, clock, "store");
}

void lexicon_compile(benchmark::State& state, bool reference)
{
    auto const entries = generate(static_cast<std::size_t>(state.range(0)));
    auto const source = source_of(entries);
    for (auto _ : state) {
        Compilation compilation(static_cast<int>(state.range(1)));
        auto const resident = status_mb("VmRSS:");
        reset_peak();
        auto const begin = Clock::now();
        auto const cpu_begin = process_cpu_seconds();
        PhaseClock clock;
        std::vector<ast::node::Lexicon> by_hand;
        ast::node::Statements parsed;
        try {
            auto result = parse_velmor_source(compilation.blackboard, source, "bench.qel", nullptr);
            if (!result.ok) {
                state.SkipWithError("the generated source does not parse");
                break;
            }
            parsed = std::move(result.root.statements);
            phase(state, clock, "parse");
        } catch (nox::Exception const& error) {
            state.SetLabel(std::string("no parse: ") + error.what()); // a build without the grammars
            by_hand = statements_by_hand(entries);
            clock = PhaseClock();
        }
        for (auto const& statement : parsed) {
            if (auto const* lexicon = boost::get<ast::node::Lexicon>(&statement)) {
                compilation.store->add_lexicon(*lexicon);
            }
        }
        for (auto const& lexicon : by_hand) {
            compilation.store->add_lexicon(lexicon);
        }
        release_free_heap_pages(); // as the lexicon build starts
        phase(state, clock, "cache");
        decltype(StoredNetwork::bytes) stored;
        run_phases(state, *compilation.store, clock, reference, stored);
        auto const seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["total_s"] = seconds;
        state.counters["total_cpu"] = process_cpu_seconds() - cpu_begin;
        state.counters["entries_per_s"] = static_cast<double>(entries.size()) / seconds;
        auto const peak = status_mb("VmHWM:") - resident;
        state.counters["peak_mb"] = peak;
        state.counters["bytes_per_entry"] = peak * 1024 * 1024 / static_cast<double>(entries.size());
        if (!stored.empty()) {
            state.counters["network_digest"] = digest(stored);
        }
    }
}

void BM_LexiconCompile(benchmark::State& state)
{
    lexicon_compile(state, false);
}
BENCHMARK(BM_LexiconCompile)
    ->Args({100000, 1})
    ->Args({100000, 8})
    ->Args({1000000, 1})
    ->Args({1000000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef VELMOR_HAVE_FOMA
// The same (form, target) pairs as one foma network: every character of the
// form on the lower side, then the target on the upper side; a raw entry
// without its quotes and a wildcard as its plain text (foma reads no
// patterns here). A trie built by the library, then determinised and
// minimised.
void BM_FomaLexicon(benchmark::State& state)
{
    auto const entries = generate(static_cast<std::size_t>(state.range(0)));
    char epsilon[] = "@_EPSILON_SYMBOL_@";
    for (auto _ : state) {
        auto const resident = status_mb("VmRSS:");
        reset_peak();
        auto const begin = Clock::now();
        auto const cpu_begin = process_cpu_seconds();
        struct fsm_trie_handle* trie = fsm_trie_init();
        std::string symbol;
        for (auto const& entry : entries) {
            auto text = entry.text;
            if (text.size() >= 6 && text.compare(0, 3, R"(""")") == 0) {
                text = text.substr(3, text.size() - 6);
            }
            for (char const c : text) {
                symbol.assign(1, c);
                fsm_trie_symbol(trie, const_cast<char*>(symbol.c_str()), epsilon);
            }
            fsm_trie_symbol(trie, epsilon, const_cast<char*>(entry.uri.c_str()));
            fsm_trie_end_word(trie);
        }
        struct fsm* network = fsm_minimize(fsm_determinize(fsm_trie_done(trie)));
        auto const seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["total_s"] = seconds;
        state.counters["total_cpu"] = process_cpu_seconds() - cpu_begin;
        state.counters["entries_per_s"] = static_cast<double>(entries.size()) / seconds;
        state.counters["states"] = network->statecount;
        state.counters["arcs"] = network->arccount;
        auto const peak = status_mb("VmHWM:") - resident;
        state.counters["peak_mb"] = peak;
        state.counters["bytes_per_entry"] = peak * 1024 * 1024 / static_cast<double>(entries.size());
        fsm_destroy(network);
    }
}
BENCHMARK(BM_FomaLexicon)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

void BM_LexiconReference(benchmark::State& state)
{
    lexicon_compile(state, true);
}
BENCHMARK(BM_LexiconReference)->Args({100000, 8})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WildcardMarkers(benchmark::State& state)
{
    auto const entries = generate(100000, static_cast<unsigned>(state.range(0) / 100), 42, state.range(1) != 0);
    for (auto _ : state) {
        Compilation compilation(8);
        cache_entries(*compilation.store, entries);
        auto& cache = compilation.store->entry_cache.at("entities_literal");
        PhaseClock clock;
        BuildLexiconContext context(compilation.store.get(), "entities_literal", &cache);
        mark_lexicon_entries(context);
        phase(state, clock, "markers");
        state.counters["wildcards"] = context.wildcard_count;
    }
}
BENCHMARK(BM_WildcardMarkers)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
