#include "engine/domain_collection.hpp"

#include "domain_collection_fixture.hpp"
#include "outside_changes.hpp"

#include "foundation/file_stamp.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

// Every file step that a load of a source folder and its compilation go
// through, against every change others make to the folder's files: at each
// step in turn (the step hook) one change is made once, and the load must
// still answer a version of the sources that was on disk during it, refuse
// nothing, cost at most one more compilation, and leave a folder whose next
// loads answer the sources and, once current, write nothing.

namespace {

// Who else loads the folder at the step, once the change is made.
enum class Other { none, engine, process };

struct Scenario {
    bool edited; // the source was edited (V1 -> V2) before the load
    Other other;
    // The folder changed is a dependency of the folder loaded.
    bool dependency = false;
};

// The changes worth making at a step. Any other is the same as at the step
// before, with nothing read in between that it touches: amid a read of the
// domain file or companion (half its bytes read), a change of status alone
// or a file renamed over the path leaves the read as it leaves one whose
// status was just taken, so only bytes written in place are; where a build
// reads the sources it listed, only a change of the source is, and amid a
// read of a source only those that bear on the reads of sources. One made
// only amid a read is made nowhere else. A change amid a read of a source
// is told by what follows in its own folder's compilation, and a source
// held to its error by a load alone.
bool worth_making(Change const& change, std::string const& step, Scenario const& scenario)
{
    if (change.unreadable && (scenario.dependency || scenario.other != Other::none)) {
        return false;
    }
    // Before the sources are read, by the load alone: another load that read
    // the edit would answer it, as it may.
    if (change.undone_before_install) {
        return (step == "compile" || step == "read sources") && !scenario.dependency && scenario.other == Other::none;
    }
    // Made once this load's build has made its pair and let the lock on
    // the pair in place go, before it takes it to put its own there: the
    // other load in this process puts the folder without the source there
    // first.
    if (change.another_puts_it) {
        return step == "copy" && scenario.other == Other::engine;
    }
    if (step == "read source rest") {
        return change.amid_source && !scenario.dependency;
    }
    if (step == "work copy rest" || step == "read domain rest") {
        return change.mixes;
    }
    if (change.amid_only) {
        return false;
    }
    if (step == "read sources") {
        return change.of == Of::source;
    }
    return true;
}

// The state the step hook acts on: the change made at the first `step` of
// the loading thread, then the other load started and given a while.
struct Cell {
    std::size_t at = 0; // the change is made at the loading thread's step of this index
    std::string step;   // its name
    Change const* change = nullptr;
    Folder* folder = nullptr;
    std::thread::id loader;
    bool made = false;
    bool every = false; // made at every step of that name, not once
    bool finished = false;
    std::map<std::string, int> steps; // of the loading thread
    std::vector<std::string> sequence;
    std::function<void()> other; // starts the other load

    static Cell*& current()
    {
        static Cell* cell = nullptr;
        return cell;
    }
    // Pairs put in place by any thread of this process.
    static std::atomic<int>& pairs()
    {
        static std::atomic<int> count{0};
        return count;
    }
    // The folder whose source the changes remove, and whether a pair of
    // this process replaced one built without that source: some build (the
    // other process's too, which may then compile again and answer the
    // source back) saw the folder without it and put that in place, so the
    // source's return was a change of its own. Told from the pair in place
    // (its companion's record and domain id), read under the replacing
    // build's exclusive lock, so no timing of the other process's can hide
    // it.
    static Folder const*& watched()
    {
        static Folder const* folder = nullptr;
        return folder;
    }
    static std::atomic<bool>& replaced_one_without_source()
    {
        static std::atomic<bool> seen{false};
        return seen;
    }
    static void hook(std::string const& name)
    {
        if (name == "rename domain") {
            ++pairs();
        }
        if (name == "rename companion" && watched() != nullptr && watched()->pair_lacks_source()) {
            replaced_one_without_source() = true;
        }
        Cell* const cell = current();
        if (cell == nullptr || std::this_thread::get_id() != cell->loader) {
            return;
        }
        ++cell->steps[name];
        cell->sequence.push_back(name);
        if (cell->made && !cell->finished && cell->change != nullptr && cell->change->finish &&
            (cell->change->finish_at == nullptr || name == cell->change->finish_at)) {
            cell->finished = true;
            cell->change->finish(*cell->folder);
        }
        bool const again = cell->every && cell->made && name == cell->step;
        if (!again && (cell->made || cell->sequence.size() != cell->at + 1)) {
            return;
        }
        cell->step = name;
        cell->made = true;
        if (cell->change != nullptr) {
            cell->change->act(*cell->folder);
        }
        if (cell->other) {
            cell->other();
        }
    }
};

// What `engine`, forgetting what it loaded before, answers of a load, or
// its failure.
std::string fresh_answer(nox::Engine& engine, Load const& load)
{
    try {
        engine.release_domains();
        return load(engine);
    } catch (std::exception const& error) {
        return std::string("failed: ") + error.what();
    }
}

// Another engine's load in a thread of its own, started at the step and let
// run for a while before the held load goes on (it may wait for a lock the
// held load holds); its answer or failure. The engine forgets what it loaded
// before each load.
struct OtherEngine {
    std::shared_ptr<nox::Engine> engine;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    std::string answer;

    void start(Load const& load)
    {
        done = false;
        thread = std::thread([this, load] {
            std::string const got = fresh_answer(*engine, load);
            std::lock_guard<std::mutex> const lock(mutex);
            answer = got;
            done = true;
            done_signal.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        done_signal.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
    }
    std::string finish()
    {
        thread.join();
        return answer;
    }
};

// Another process, forked once with an engine of its own: it loads the
// folder whenever told (forgetting what it loaded before), and writes its
// answer back, one line a load.
struct OtherProcess {
    pid_t child = -1;
    int go[2] = {-1, -1};
    int back[2] = {-1, -1};

    void fork_now(Domains& domains, Load const& load)
    {
        auto const engine = domains.installation.engine();
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(back), 0);
        child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            nox::compiler::set_file_step_hook(nullptr);
            ::close(go[1]);
            ::close(back[0]);
            for (char byte = 0; ::read(go[0], &byte, 1) == 1;) {
                std::string got = fresh_answer(*engine, load);
                std::replace(got.begin(), got.end(), '\n', ' ');
                got += '\n';
                if (::write(back[1], got.data(), got.size()) != static_cast<ssize_t>(got.size())) {
                    break;
                }
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(back[1]);
    }
    void start()
    {
        char const byte = 'G';
        [[maybe_unused]] ssize_t const written = ::write(go[1], &byte, 1);
        pollfd ready{back[0], POLLIN, 0};
        ::poll(&ready, 1, 50);
    }
    // The answer of the load last started.
    std::string finish()
    {
        std::string line;
        char byte = 0;
        while (::read(back[0], &byte, 1) == 1 && byte != '\n') {
            line.push_back(byte);
        }
        return line;
    }
    ~OtherProcess()
    {
        if (child > 0) {
            ::close(go[1]);
            ::close(back[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
        }
    }
};

// Compiles the folder from V0 (keeping its files), from V0 again to V9
// (keeping its domain file) and to V1 (the pair in place), and, when
// edited, saves V2. With a dependency, the folder loaded is another that
// uses this one's concepts.
Load prepare(Domains& domains, Folder& folder, velmor_test::TempDir& user, Scenario const& scenario)
{
    Load load{folder.path, folder.dom};
    if (scenario.dependency) {
        user.write("user.qel", "lexicon:{ user } = User;\n");
        user.write("domain.dom_info", json{{"dependencies", json::array({folder.path})}}.dump());
        load.loaded = fs::canonical(user.path()).string();
    }
    auto const save = [&](std::string const& version, char const* second) {
        rename_over(folder.second, std::string("rule:{ <\"second\"> } = ") + second + ";\n");
        fs::last_write_time(folder.second, fs::file_time_type::clock::now() - std::chrono::hours(1));
        folder.become(version);
        domains.engine->release_domains();
        load(*domains.engine);
    };
    save("V0", "W0");
    folder.earlier_dom = contents(folder.dom);
    folder.earlier_inc = contents(folder.inc);
    folder.earlier_time = fs::last_write_time(folder.dom);
    // Another build from V0's pair, of other sources of the same sizes, then
    // V0's pair put back and the pair in place built from it alike.
    save("V9", "W9");
    folder.other_dom = contents(folder.dom);
    rename_over(folder.dom, folder.earlier_dom);
    rename_over(folder.inc, folder.earlier_inc);
    save("V1", "W1");
    // Else a read of half of each would differ from the file in size.
    EXPECT_EQ(folder.other_dom.size(), contents(folder.dom).size()) << "the other build's domain file";
    if (scenario.edited) {
        folder.become("V2");
    }
    domains.engine->release_domains();
    folder.keep_as_prepared();
    return load;
}

// A load under the hook: what it answered (or its failure) and its steps.
std::string hooked(Cell& cell, nox::Engine& engine, Load const& load)
{
    cell.loader = std::this_thread::get_id();
    Cell::current() = &cell;
    nox::compiler::set_file_step_hook(&Cell::hook);
    std::string answer;
    std::string const failure = exception_text([&] { answer = load(engine); });
    nox::compiler::set_file_step_hook(nullptr);
    Cell::current() = nullptr;
    // A copy caught halfway at the load's last step ends after it.
    if (cell.made && !cell.finished && cell.change != nullptr && cell.change->finish) {
        cell.finished = true;
        cell.change->finish(*cell.folder);
    }
    return failure == "<no nox::Exception>" ? answer : failure;
}

// The steps a load of the scenario goes through with nothing changed.
std::vector<std::string> steps_of(Domains& domains, Load const& load)
{
    Cell cell;
    cell.at = std::numeric_limits<std::size_t>::max();
    hooked(cell, *domains.engine, load);
    return cell.sequence;
}

void run_scenario(Scenario const& scenario)
{
    // Each change is made to the folder as prepared, put back each time,
    // and loaded by engines that forget what they loaded before.
    Domains domains;
    Folder folder;
    velmor_test::TempDir user;
    Load const load = prepare(domains, folder, user, scenario);
    Cell::watched() = &folder;
    struct Unwatch {
        ~Unwatch() { Cell::watched() = nullptr; }
    } const unwatch;
    auto const sequence = steps_of(domains, load);
    OtherEngine engine_b;
    OtherProcess process_b;
    if (scenario.other == Other::engine) {
        engine_b.engine = domains.installation.engine();
    } else if (scenario.other == Other::process) {
        process_b.fork_now(domains, load);
    }
    std::set<std::string> const reached(sequence.begin(), sequence.end());
    std::vector<char const*> expected = {"compile",        "read sources", "read source rest", "work copy",
                                         "work copy rest", "read domain",  "read domain rest", "read rules"};
    if (scenario.edited) {
        expected.insert(expected.end(), {"copy", "lock", "link", "rename companion", "rename domain"});
    } else {
        expected.push_back("current");
    }
    for (char const* step : expected) {
        EXPECT_EQ(reached.count(step), 1U) << step << " not reached";
    }
    int const folders = scenario.dependency ? 2 : 1;
    // Each change once at the step; a change of status alone also at every
    // step of that name, as a file touched every few milliseconds.
    std::vector<Change> const all = changes();
    std::vector<std::pair<Change const&, bool>> cells;
    for (Change const& change : all) {
        cells.emplace_back(change, false);
        if (change.status_only() && !change.finish && scenario.other == Other::none) {
            cells.emplace_back(change, true);
        }
    }
    std::string const before = scenario.edited ? "V2" : "V1";
    for (std::size_t at = 0; at < sequence.size(); ++at) {
        for (auto const& [change, every] : cells) {
            if (!worth_making(change, sequence[at], scenario)) {
                continue;
            }
            SCOPED_TRACE("step " + std::to_string(at) + " (" + sequence[at] + "): " + change.title +
                         (every ? ", every time" : ""));
            folder.restore();
            domains.engine->release_domains();
            Cell cell;
            cell.at = at;
            cell.every = every;
            cell.change = &change;
            cell.folder = &folder;
            if (scenario.other == Other::engine) {
                cell.other = [&] { engine_b.start(load); };
            } else if (scenario.other == Other::process) {
                cell.other = [&] { process_b.start(); };
            }
            Cell::pairs() = 0;
            Cell::replaced_one_without_source() = false;
            std::string const answer = hooked(cell, *domains.engine, load);
            std::string const after = change.saves != nullptr ? change.saves : before;
            EXPECT_TRUE(cell.made);
            // Never stale: while the source is missing, the folder without
            // it ("") is on disk too. Refused only with cause: no change here
            // is one during each compilation (a source gone while a build
            // reads the sources is one during that compilation only).
            auto const held = [&](std::string const& got) {
                return got == before || got == after || (change.removes && got.empty());
            };
            // A source there but unreadable keeps its error when a build
            // that listed it opens it: made at any step after the listing
            // (which follows "compile") before a read of a source by the
            // passes, as the second source is read after the other in each
            // pass. The source check under the pair's lock lists the folder
            // first, where a folder is no source: the build gives way, and
            // the next lists it without it.
            auto const later = sequence.begin() + static_cast<std::ptrdiff_t>(at) + 1;
            auto const read_later = std::find(later, sequence.end(), "read source rest");
            bool const opened_unreadable = change.unreadable && sequence[at] != "compile" &&
                                           read_later != sequence.end() &&
                                           std::find(later - 1, read_later, "lock") == read_later;
            if (opened_unreadable) {
                EXPECT_THAT(answer,
                            ::testing::HasSubstr("Cannot open file [" + folder.second.string() + "]: Is a directory"));
                EXPECT_EQ(cell.steps["compile"], folders) << "a load held to the error compiles once";
            } else if (change.unreadable) {
                // Listed without it, or read before it went.
                EXPECT_TRUE(answer == before || answer == before + "+") << "answered " << answer;
            } else {
                EXPECT_TRUE(held(answer)) << "answered " << answer;
            }
            // What a build finds amid its read of a source, or missing when
            // it opens it, makes it give way at once: the next step is the
            // load's next compilation (a build that read on would reach
            // other steps first).
            auto const made_at = cell.sequence.begin() + static_cast<std::ptrdiff_t>(at);
            if (change.amid_source && !change.unreadable && made_at < cell.sequence.end()) {
                auto const failed = std::find(made_at, cell.sequence.end(), "read source failed");
                if (!change.removes) {
                    EXPECT_EQ(failed, made_at + 1) << "the read amid which its file was cut went on";
                }
                if (failed != cell.sequence.end()) {
                    EXPECT_TRUE(failed + 1 != cell.sequence.end() && *(failed + 1) == "compile")
                        << "a build that found a source gone or cut read on";
                }
            }
            // A change costs at most one more compilation, and one of a
            // file's status alone, however often made, none.
            if (change.status_only()) {
                EXPECT_EQ(cell.steps["compile"], folders) << "compilations";
            } else {
                EXPECT_LE(cell.steps["compile"], folders + 1) << "compilations";
            }
            // The other load began after the change: it answers the sources
            // as they were then (and stayed, or came back).
            std::string const other = scenario.other == Other::engine    ? engine_b.finish()
                                      : scenario.other == Other::process ? process_b.finish()
                                                                         : after;
            EXPECT_TRUE(other == after || (change.removes && other.empty())) << "the other load answered " << other;

            // Converges: the engine's next load answers the sources, and so
            // does one that compiles (a pair whose files disagree, an
            // earlier one put back, is replaced then).
            Cell next;
            next.at = std::numeric_limits<std::size_t>::max();
            EXPECT_EQ(hooked(next, *domains.engine, load), after) << "the next load";
            domains.engine->release_domains();
            EXPECT_EQ(hooked(next, *domains.engine, load), after) << "a load that compiles";
            int const pairs = Cell::pairs();
            // Quiet: a load of the current pair compiles once and writes
            // nothing.
            auto const written = folder.pair();
            domains.engine->release_domains();
            Cell quiet;
            quiet.at = std::numeric_limits<std::size_t>::max();
            EXPECT_EQ(hooked(quiet, *domains.engine, load), after) << "a load of the current pair";
            EXPECT_EQ(quiet.steps["compile"], folders) << "a load of the current pair compiles once";
            EXPECT_EQ(quiet.steps["rename domain"], 0);
            EXPECT_EQ(folder.pair(), written) << "a load of the current pair wrote";
            // One pair per change (of this process's builds: the other
            // process's keep what they find). A source removed and added
            // again is two changes when a load found it missing, or a build
            // put the folder without it in place, else none.
            bool const missing_seen =
                (change.removes && (answer.empty() || other.empty() || Cell::replaced_one_without_source())) ||
                (change.unreadable && answer == before + "+");
            int const pairs_for_changes = (scenario.edited ? 1 : 0) + (change.saves != nullptr ? 1 : 0) +
                                          (change.replaces_output ? 1 : 0) + (missing_seen ? 2 : 0);
            EXPECT_LE(pairs, pairs_for_changes) << "pairs put in place";
            if (change.another_puts_it) {
                EXPECT_TRUE(Cell::replaced_one_without_source()) << "the other load's pair was not replaced";
            }
            if (after.empty()) {
                EXPECT_FALSE(fs::exists(folder.source));
            } else {
                EXPECT_EQ(contents(folder.source), change.saved_text.empty() ? source_text(after) : change.saved_text);
            }
        }
    }
}

} // namespace

TEST(OutsideChangesToACurrentPair, AtEachStep)
{
    run_scenario({false, Other::none});
}

TEST(OutsideChangesAfterAOneSourceEdit, AtEachStep)
{
    run_scenario({true, Other::none});
}

TEST(OutsideChangesWithTwoEngines, AtEachStep)
{
    run_scenario({true, Other::engine});
}

TEST(OutsideChangesBesideAnotherProcess, AtEachStep)
{
    run_scenario({true, Other::process});
}

// The changes made to a dependency's files while a domain using its
// concepts loads.
TEST(OutsideChangesToADependency, AtEachStep)
{
    run_scenario({false, Other::none, true});
}
