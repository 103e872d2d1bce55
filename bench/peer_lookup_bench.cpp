// Word lookup side by side with the libraries of foma (apply_up) and HFST
// (lookup_fd), each called in process on one thread, over one real lexicon
// and one real text: apertium-eng-cat's English analyser listed as form and
// analysis pairs, and the King James Bible as tokens (maximal runs of ASCII
// letters and apostrophes, looked up in their exact case). Each library gets
// the same pairs as a network of its own; every distinct token is looked up
// in all of them first and the analyses compared (mismatches are reported),
// then whole passes over the text are timed and the ratios printed.
//
//   scripts/make-bench-data.sh build/bench-data   (once; GPL data, made from
//                                                  Debian packages, never committed)
//   build/bench/peer_lookup_bench [--benchmark_min_time=2]
//
// Without the data it says so and ends with success. VELMOR_BENCH_DATA
// names another folder for the data.

#include "core-afst/src/afst.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/word_analyses.hpp"
#include "lookup/word_lookup.hpp"
#include "support/lexicon_network.hpp"

#include <benchmark/benchmark.h>

#ifdef VELMOR_HAVE_FOMA
#include <fomalib.h>
#endif
#ifdef VELMOR_HAVE_HFST
#include <HfstTransducer.h>
#include <implementations/HfstBasicTransducer.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Analyses = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>; // form, analysis

// The tokens keep the order and repetitions of the text, as the timed passes need them; the
// distinct ones for the comparison are derived in main().
struct Data {
    Entries entries;
    std::vector<std::string> tokens;
};

// An environment variable that is set but empty counts as not set, and the folder fixed at build
// time is used.
std::string data_folder()
{
    char const* set = std::getenv("VELMOR_BENCH_DATA");
    return set != nullptr && *set != '\0' ? set : VELMOR_BENCH_DATA_DIR;
}

// Appends to the data and returns false if a file cannot be opened or yields nothing usable;
// main() then skips the whole benchmark.
bool read_data(std::string const& folder, Data& data)
{
    std::ifstream lexicon(folder + "/eng-cat.tsv");
    std::ifstream text(folder + "/kjv.txt");
    if (!lexicon || !text) {
        return false;
    }
    std::string line;
    while (std::getline(lexicon, line)) {
        auto const tab = line.find('\t');
        // Drops lines with no tab, an empty form or an empty analysis. In "cats", tab,
        // "cat<n><pl>" the tab is at 4, so the form is the first four bytes and the analysis
        // starts at 5. A second tab would stay in the analysis.
        if (tab != std::string::npos && tab > 0 && tab + 1 < line.size()) {
            data.entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        }
    }
    std::string token;
    char c = 0;
    while (text.get(c)) {
        // Any other byte ends the token, including each byte of a non-ASCII letter: "Abraham's
        // wife," gives "Abraham's" and "wife".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'') {
            token.push_back(c);
        } else if (!token.empty()) {
            data.tokens.push_back(std::move(token));
            // A moved-from string has no defined content, so it is emptied before the next token
            // is collected. The empty string also makes a run of separators add nothing.
            token.clear();
        }
    }
    // A text that ends in a letter has no separator to close its last token.
    if (!token.empty()) {
        data.tokens.push_back(std::move(token));
    }
    return !data.entries.empty() && !data.tokens.empty();
}

// The code points of a text, each its own symbol, tags ("<...>") whole.
std::vector<std::string> symbols(std::string const& text, bool whole_tags)
{
    std::vector<std::string> out;
    for (std::string const& c : velmor_test::code_points(text)) {
        // As long as the last symbol starts with '<' and does not yet end in '>', it takes the
        // next code point. "cat<n>" gives "c", "a", "t", then "<" grows to "<n" and "<n>", and
        // whatever follows starts a new symbol.
        if (whole_tags && !out.empty() && out.back().front() == '<' && out.back().back() != '>') {
            out.back() += c;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A letter tree over aligned symbol pairs (form symbol, analysis symbol),
// the shorter side padded with epsilons; each library minimises it its way.
struct PairTrie {
    struct Arc {
        int from;
        std::string input;
        std::string output;
        int to;
    };
    std::vector<Arc> arcs;
    std::vector<int> finals;
    // State 0 is the root and exists from the start. New states are numbered without gaps, which
    // lets Hfst add them by counting.
    int states = 1;

    PairTrie(Entries const& entries, std::string const& epsilon)
    {
        // Maps a state and a symbol pair to the state they lead to. Entries that begin with the
        // same pairs share those arcs, so no arc is listed twice.
        std::map<std::tuple<int, std::string, std::string>, int> next;
        for (auto const& [form, analysis] : entries) {
            std::vector<std::string> const in = symbols(form, false);
            std::vector<std::string> const out = symbols(analysis, true);
            int state = 0;
            // Runs to the longer side. "cats" with "cat<n><pl>" takes five steps: c:c, a:a, t:t,
            // s:<n> and epsilon:<pl>.
            for (std::size_t i = 0; i < std::max(in.size(), out.size()); ++i) {
                std::string const& a = i < in.size() ? in[i] : epsilon;
                std::string const& b = i < out.size() ? out[i] : epsilon;
                auto const key = std::make_tuple(state, a, b);
                auto found = next.find(key);
                if (found == next.end()) {
                    found = next.emplace(key, states++).first;
                    arcs.push_back(Arc{state, a, b, found->second});
                }
                state = found->second;
            }
            // The state after the last pair accepts the entry, even when longer entries go on from
            // it. An entry listed twice ends in the same state and adds it here again.
            finals.push_back(state);
        }
    }
};

// ---------------------------------------------------------------------------
// The three lookups

struct Velmor {
    // Shared by the lookups, which are created separately for the agreement check and for each
    // timed benchmark.
    std::shared_ptr<nox::afst::PreparedNetwork const> prepared;

    explicit Velmor(Entries const& entries)
    {
        velmor_test::NetworkMaker maker;
        for (auto const& [form, analysis] : entries) {
            maker.add_entry(form, analysis);
        }
        prepared = nox::afst::prepare_network(maker.loaded(true));
    }
};

#ifdef VELMOR_HAVE_FOMA
// Owns the network and the handle that walks it. Copying is ruled out because two objects would
// release the same pair.
struct Foma {
    struct fsm* network = nullptr;
    struct apply_handle* handle = nullptr;

    explicit Foma(Entries const& entries)
    {
        // Each library has its own spelling of epsilon, so the tree is built separately for each
        // with that library's symbol.
        PairTrie const trie(entries, "@_EPSILON_SYMBOL_@");
        // A writable array, because foma's interface takes plain char pointers; the const_casts
        // below are there for the same reason.
        char name[] = "eng";
        struct fsm_construct_handle* made = fsm_construct_init(name);
        for (PairTrie::Arc const& arc : trie.arcs) {
            // Upper side the analysis, lower side the form: apply_up reads forms.
            fsm_construct_add_arc(made, arc.from, arc.to, const_cast<char*>(arc.output.c_str()),
                                  const_cast<char*>(arc.input.c_str()));
        }
        for (int state : trie.finals) {
            fsm_construct_set_final(made, state);
        }
        fsm_construct_set_initial(made, 0);
        // Each step passes its result straight to the next, and only the last network is kept for
        // the destructor to release.
        network = fsm_minimize(fsm_determinize(fsm_construct_done(made)));
        handle = apply_init(network);
    }
    ~Foma()
    {
        // The handle works on the network, so it goes first.
        apply_clear(handle);
        fsm_destroy(network);
    }
    Foma(Foma const&) = delete;
    Foma& operator=(Foma const&) = delete;

    // Every analysis, through apply_up's iteration; `count` only counts them.
    template <typename Each>
    void up(std::string const& word, Each each)
    {
        // The call with a word starts a new search; calls with null continue it until no result is
        // left. The text passed to the callback belongs to foma and may be overwritten by the next
        // call, so a callback that keeps it must copy it.
        char* result = apply_up(handle, const_cast<char*>(word.c_str()));
        while (result != nullptr) {
            each(result);
            result = apply_up(handle, nullptr);
        }
    }
};
#endif

#ifdef VELMOR_HAVE_HFST
struct Hfst {
    std::unique_ptr<hfst::HfstTransducer> transducer;

    explicit Hfst(Entries const& entries)
    {
        PairTrie const trie(entries, hfst::internal_epsilon);
        hfst::implementations::HfstBasicTransducer basic;
        // Starts at 1 because a new basic transducer already has state 0, which serves as the
        // root.
        for (int s = 1; s < trie.states; ++s) {
            basic.add_state(static_cast<hfst::implementations::HfstState>(s));
        }
        // All weights are 0, the neutral weight of the tropical type, so no analysis is preferred
        // to another.
        for (PairTrie::Arc const& arc : trie.arcs) {
            basic.add_transition(static_cast<hfst::implementations::HfstState>(arc.from),
                                 hfst::implementations::HfstBasicTransition(
                                     static_cast<hfst::implementations::HfstState>(arc.to), arc.input, arc.output, 0));
        }
        for (int state : trie.finals) {
            basic.set_final_weight(static_cast<hfst::implementations::HfstState>(state), 0);
        }
        transducer = std::make_unique<hfst::HfstTransducer>(basic, hfst::TROPICAL_OPENFST_TYPE);
        // Minimised before the conversion, since the optimized lookup format is made for lookup
        // and not for further operations on the network.
        transducer->minimize();
        transducer->convert(hfst::HFST_OLW_TYPE);
    }

    // lookup_fd hands over a newly allocated set of paths; the unique_ptr takes ownership of it.
    std::unique_ptr<hfst::HfstOneLevelPaths> up(std::string const& word) const
    {
        return std::unique_ptr<hfst::HfstOneLevelPaths>(transducer->lookup_fd(word));
    }
};

// Joins the output symbols of one path into a text that can be compared with the other libraries'
// analyses: "c", "a", "t", "<n>", "@_EPSILON_SYMBOL_@" becomes "cat<n>". The length test keeps a
// lone "@" or "@@" as ordinary text.
std::string joined(hfst::StringVector const& path)
{
    std::string text;
    for (std::string const& symbol : path) {
        // Epsilons and flag diacritics ("@...@") write nothing.
        bool const special = symbol.size() > 2 && symbol.front() == '@' && symbol.back() == '@';
        if (!special) {
            text += symbol;
        }
    }
    return text;
}
#endif

struct Peers {
    Data data;
    std::vector<std::string> distinct;
    std::unique_ptr<Velmor> velmor;
#ifdef VELMOR_HAVE_FOMA
    std::unique_ptr<Foma> foma;
#endif
#ifdef VELMOR_HAVE_HFST
    std::unique_ptr<Hfst> hfst;
#endif
};

// The benchmark functions receive only their state, so they reach the data through this pointer.
// main() sets it to a local object that lives until the runs are over, and nothing may use it
// earlier.
Peers* peers = nullptr;

// Runs the maker once and prints its wall-clock time; this is a single measurement, not an
// average.
template <typename Make>
auto timed(char const* what, Make make)
{
    auto const start = std::chrono::steady_clock::now();
    auto made = make();
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    std::printf("  %-34s %8.2f s\n", what, took.count());
    return made;
}

// ---------------------------------------------------------------------------
// Agreement

Analyses sorted(Analyses list)
{
    // The sort has to come first, because unique drops only equal neighbours. Equal lists then
    // mean equal sets of analyses. main() uses the same function to get the distinct tokens.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Both lists run parallel to the distinct tokens: entry i of each belongs to token i, so they must
// have the same length. The attribute avoids a warning when neither peer library is built in and
// nothing calls this.
[[maybe_unused]] void compare(char const* peer, std::vector<Analyses> const& ours, std::vector<Analyses> const& theirs)
{
    std::size_t mismatches = 0;
    std::size_t analyses = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        analyses += theirs[i].size();
        if (ours[i] == theirs[i]) {
            continue;
        }
        // The count goes up for every mismatch, but only the first five are printed.
        if (++mismatches <= 5) {
            std::printf("    mismatch on '%s': velmor %zu analyses, %s %zu\n", peers->distinct[i].c_str(),
                        ours[i].size(), peer, theirs[i].size());
        }
    }
    std::printf("  %-8s %zu analyses of %zu distinct tokens; %zu tokens analysed differently from velmor\n", peer,
                analyses, ours.size(), mismatches);
}

void check_agreement()
{
    std::vector<Analyses> ours;
    nox::afst::WordLookup lookup(peers->velmor->prepared, nullptr);
    std::size_t known = 0;
    for (std::string const& word : peers->distinct) {
        ours.push_back(lookup.up(word));
        known += ours.back().empty() ? 0 : 1;
    }
    std::printf("  velmor   %zu of %zu distinct tokens known\n", known, ours.size());
#ifdef VELMOR_HAVE_FOMA
    std::vector<Analyses> foma;
    for (std::string const& word : peers->distinct) {
        Analyses found;
        // The callback makes a string from each result at once, because foma's buffer does not
        // last beyond the next step.
        peers->foma->up(word, [&](char const* text) { found.emplace_back(text); });
        foma.push_back(sorted(std::move(found)));
    }
    compare("foma", ours, foma);
#endif
#ifdef VELMOR_HAVE_HFST
    std::vector<Analyses> hfst;
    for (std::string const& word : peers->distinct) {
        Analyses found;
        // The paths are held in a named pointer so that they live as long as the loop over them.
        std::unique_ptr<hfst::HfstOneLevelPaths> const paths = peers->hfst->up(word);
        for (hfst::HfstOneLevelPath const& path : *paths) {
            // A path is a weight and its symbols; only the symbols matter here.
            found.push_back(joined(path.second));
        }
        hfst.push_back(sorted(std::move(found)));
    }
    compare("hfst", ours, hfst);
#endif
}

// ---------------------------------------------------------------------------
// Timed passes: one iteration looks up every token of the text in order.

void finish(benchmark::State& state, std::size_t analyses)
{
    auto const tokens = static_cast<std::int64_t>(peers->data.tokens.size());
    state.SetItemsProcessed(state.iterations() * tokens);
    // The analyses are summed over all iterations, so they are divided by the tokens of all
    // iterations. The lower bound of 1 avoids dividing by zero when no iteration ran.
    state.counters["analyses/token"] =
        static_cast<double>(analyses) / static_cast<double>(std::max<std::int64_t>(state.iterations() * tokens, 1));
}

void BM_Velmor_Up(benchmark::State& state)
{
    // The lookup object is made once, outside the loop, so its setup is not part of the time per
    // token.
    nox::afst::WordLookup lookup(peers->velmor->prepared, nullptr);
    std::size_t analyses = 0;
    for (auto _ : state) {
        for (std::string const& word : peers->data.tokens) {
            std::vector<std::string> const found = lookup.up(word);
            analyses += found.size();
        }
    }
    finish(state, analyses);
}

// Does the same work as BM_Velmor_Up but passes one result object to every call instead of
// receiving a new vector of strings each time, so the difference shows the cost of returning
// results. The sum relies on each call replacing the analyses of the word before.
void BM_Velmor_UpReusing(benchmark::State& state)
{
    nox::afst::WordLookup lookup(peers->velmor->prepared, nullptr);
    nox::afst::WordAnalyses found;
    std::size_t analyses = 0;
    for (auto _ : state) {
        for (std::string const& word : peers->data.tokens) {
            lookup.up(word, found);
            analyses += found.size();
        }
    }
    finish(state, analyses);
}

#ifdef VELMOR_HAVE_FOMA
void BM_Foma_ApplyUp(benchmark::State& state)
{
    std::size_t analyses = 0;
    for (auto _ : state) {
        for (std::string const& word : peers->data.tokens) {
            peers->foma->up(word, [&](char const* text) {
                // Nothing else uses the text, so this keeps the compiler from treating the result
                // as unneeded.
                benchmark::DoNotOptimize(text);
                ++analyses;
            });
        }
    }
    finish(state, analyses);
}
#endif

#ifdef VELMOR_HAVE_HFST
void BM_Hfst_LookupFd(benchmark::State& state)
{
    std::size_t analyses = 0;
    for (auto _ : state) {
        for (std::string const& word : peers->data.tokens) {
            // Counts paths as the library returns them, whereas the agreement check joins them to
            // texts and drops duplicates, so the two totals need not match. The temporary set is
            // released within the statement, which puts its release in the measured time as well.
            analyses += peers->hfst->up(word)->size();
        }
    }
    finish(state, analyses);
}
#endif

// Keeps the tokens-per-second rate of every run for the ratios.
class RateReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the benchmark's function name, the same names that main() registers and later asks
    // for.
    std::map<std::string, double> rates;

    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs) {
            auto const found = run.counters.find("items_per_second");
            // Aggregate rows such as mean and median are passed over. With several repetitions the
            // rate of the last one stays.
            if (found != run.counters.end() && run.run_type == Run::RT_Iteration) {
                rates[run.run_name.function_name] = found->second.value;
            }
        }
        // The base class still prints the usual table; this class only listens in.
        ConsoleReporter::ReportRuns(runs);
    }
};

// Prints nothing if either benchmark did not run, as when a library is not built in or a filter
// left it out. With 3 M tokens per second against 1.5 M it prints 2.00x, so a value above 1 means
// the first one is faster.
void print_ratio(RateReporter const& reporter, char const* ours, char const* theirs)
{
    auto const a = reporter.rates.find(ours);
    auto const b = reporter.rates.find(theirs);
    if (a != reporter.rates.end() && b != reporter.rates.end() && b->second > 0) {
        std::printf("  %-22s / %-18s %6.2fx  (%.2f M / %.2f M tokens/s)\n", ours, theirs, a->second / b->second,
                    a->second / 1e6, b->second / 1e6);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark library's own options out of the arguments before anything else happens.
    benchmark::Initialize(&argc, argv);
    // Line buffering shows each progress line as it is finished, even when the output goes to a
    // file or a pipe. It is set before this program prints its own first line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string const folder = data_folder();
    Peers made;
    if (!read_data(folder, made.data)) {
        std::printf("peer_lookup_bench: skipped: no lexicon and text in %s "
                    "(make them with scripts/make-bench-data.sh %s)\n",
                    folder.c_str(), folder.c_str());
        // Missing data is not a failure, so the exit status stays 0. Nothing has been built or
        // registered by then.
        return 0;
    }
    // Has to be set before check_agreement() and the benchmarks, which read everything through it.
    peers = &made;
    // Works on a copy, so the tokens themselves stay in text order for the timed passes.
    made.distinct = sorted(made.data.tokens);
    std::printf("lexicon: %zu analyses; text: %zu tokens, %zu distinct\n", made.data.entries.size(),
                made.data.tokens.size(), made.distinct.size());
    std::printf("building the lexicons:\n");
    made.velmor =
        timed("velmor (network maker, minimised)", [&] { return std::make_unique<Velmor>(made.data.entries); });
    std::printf("  velmor network: %zu states, %zu arcs\n", made.velmor->prepared->compact()->num_states(),
                made.velmor->prepared->compact()->num_arcs());
#ifdef VELMOR_HAVE_FOMA
    made.foma = timed("foma (determinised, minimised)", [&] { return std::make_unique<Foma>(made.data.entries); });
    // Registered here and not by a macro, so that a benchmark exists only once its lexicon has
    // been built.
    benchmark::RegisterBenchmark("BM_Foma_ApplyUp", BM_Foma_ApplyUp)->Unit(benchmark::kMillisecond);
#else
    std::printf("  foma: not built in (libfoma-dev missing)\n");
#endif
#ifdef VELMOR_HAVE_HFST
    made.hfst = timed("hfst (minimised, optimized lookup)", [&] { return std::make_unique<Hfst>(made.data.entries); });
    benchmark::RegisterBenchmark("BM_Hfst_LookupFd", BM_Hfst_LookupFd)->Unit(benchmark::kMillisecond);
#else
    std::printf("  hfst: not built in (libhfst-dev missing)\n");
#endif
    benchmark::RegisterBenchmark("BM_Velmor_Up", BM_Velmor_Up)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Velmor_UpReusing", BM_Velmor_UpReusing)->Unit(benchmark::kMillisecond);

    std::printf("agreement over the distinct tokens:\n");
    check_agreement();
    // Pushes out the printed lines before the reporter starts writing its table, which keeps the
    // two in order.
    std::fflush(stdout);

    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("ratios (tokens per second, one thread):\n");
    // Both peers are asked for whether or not they were built in; print_ratio() passes over those
    // without a rate.
    for (char const* peer : {"BM_Foma_ApplyUp", "BM_Hfst_LookupFd"}) {
        print_ratio(reporter, "BM_Velmor_Up", peer);
        print_ratio(reporter, "BM_Velmor_UpReusing", peer);
    }
    return 0;
}
