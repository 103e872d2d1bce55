/*
 * Runs stress scenarios in which worker processes load rule folders while the sources are left
 * alone, edited, switched by git or made read-only. A scenario builds a Case, fills its input with
 * the watched folders and the versions they start with, starts workers and makes its changes
 * through a ChangeLog, which keeps their times. Case::finish then stops the watcher, reads the
 * workers' logs and hands everything to the analysis, so the workers must have ended and the
 * changes must be over before it is called. Loop workers get their start and end times up front,
 * while the held compilations are driven step by step through Commanded. run_case picks the
 * scenario by its letter, and one letter may give several results.
 */
#include "cases.hpp"

#include "case_kit.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace load_stress {

namespace {

namespace fs = std::filesystem;

// A: nothing changes; many engines on two cores.
std::vector<CaseResult> case_a(RunOptions const& options)
{
    Case c(options, "A", "50 unchanged sources, 24 engines in one process and two processes of 2, on two cores");
    std::string const data = c.make_data(c.dir + "/data");
    SourceFolder folder(c.dir + "/sources", 'a', 50, rule_text('a'), c.dir + "/stage");
    // The plan has no name yet because it serves as a template: compile_first names its own copy,
    // and each worker below gets its own name.
    WorkerPlan plan = worker_plan("", folder.path(), data);
    // Runs before the watcher starts, so that the pair it puts in place is not among the events.
    // Case::loads leaves this load out as well, by its worker's name.
    c.compile_first(plan);
    c.input.folders = {folder.path()};
    c.input.paths = {{'a', folder.path()}};
    c.input.initial = {{'a', folder.versions()}};
    c.input.extra = ExtraPairs::any;
    Watcher watcher({folder.path()});
    watcher.start();
    // The start lies two seconds ahead and is handed to all three processes, so that the time they
    // need to come up does not shift one against another.
    std::int64_t const start = now_ns() + 2 * second;
    std::int64_t const until = start + nanoseconds(c.length(60));
    std::vector<Process> workers;
    // Asked for once and shared: on a single processor two_processors adds a note at each call, so
    // a call per worker would repeat it.
    std::string const cpus = c.two_processors();
    int n = 0;
    // Gives w1 with 24 engines, then w2 and w3 with 2 each. The name also picks the log and output
    // files, so two workers with the same name would write to the same files.
    for (int engines : {24, 2, 2}) {
        WorkerPlan worker = plan;
        worker.name = "w" + std::to_string(++n);
        worker.engines = engines;
        worker.cpus = cpus;
        workers.push_back(c.start_loop(worker, start, until));
    }
    c.input.begin = start;
    c.wait_all(workers, deadline_after(until, options));
    // finish takes its changes from a log; an empty one says that nothing was changed.
    ChangeLog const none;
    return {c.finish(&watcher, none)};
}

// B: a source goes a -> b -> a while one compilation is held at each step.
std::vector<CaseResult> case_b(RunOptions const& options)
{
    Case c(options, "B", "a -> b -> a while a compilation is held at each file step");
    std::string const data = c.make_data(c.dir + "/data");
    SourceFolder folder(c.dir + "/sources", 'b', 3, rule_text('b'), c.dir + "/stage");
    WorkerPlan plan = worker_plan("", folder.path(), data);
    c.compile_first(plan);
    c.input.folders = {folder.path()};
    c.input.paths = {{'b', folder.path()}};
    c.input.initial = {{'b', folder.versions()}};
    Watcher watcher({folder.path()});
    watcher.start();
    ChangeLog log;
    // There is no common start time here: the workers wait for commands, so the observed span
    // begins at once.
    c.input.begin = now_ns();
    // The steps of putting a pair in place and of finding it current, then
    // of reading the domain file (a step a build does not come to leaves a
    // note).
    std::vector<std::string> const steps{"copy",          "lock",    "link",        "rename companion",
                                         "rename domain", "current", "read domain", "read rules"};
    int n = 0;
    // The first pass runs held1 with two engines; the second runs held2 and other2 with one engine
    // each. The same steps are thus tried within a process and across processes.
    for (bool const one_process : {true, false}) {
        WorkerPlan held_plan = plan;
        held_plan.name = "held" + std::to_string(++n);
        held_plan.engines = one_process ? 2 : 1;
        Commanded held = c.start_commands(held_plan);
        std::optional<Commanded> second_process;
        if (!one_process) {
            WorkerPlan other_plan = plan;
            other_plan.name = "other" + std::to_string(n);
            second_process.emplace(c.start_commands(other_plan));
        }
        // In the first pass this names the same worker as `held`, so its loads must go to engine 1
        // while engine 0 is held. In the second pass the other process has just its engine 0.
        Commanded& other = one_process ? held : *second_process;
        int const other_engine = one_process ? 1 : 0;
        // One point in time for both workers: the second gets what the first left of the 60
        // seconds, not 60 more.
        std::int64_t const ready_by = now_ns() + 60 * second;
        if (!held.ready(ready_by) || (second_process && !second_process->ready(ready_by))) {
            throw std::runtime_error("the workers of case B did not start");
        }
        std::string const config = one_process ? "two engines of one process" : "an engine and another process";
        for (std::string const& step : steps) {
            // Each step takes two new versions, so that an answer seen in one step cannot be
            // mistaken for a leftover of the step before.
            int const a = folder.next_version();
            int const b = folder.next_version();
            // Puts the folder at version a, the state that the held compilation is to start from.
            folder.write_in_place(log, 0, a);
            if (step == "current") {
                // The pair is current with a when the held compilation starts.
                other.load(other_engine);
                other.wait_idle(other_engine, now_ns() + 60 * second);
            }
            // The hold has to be sent before the load; the other way round the compilation could
            // pass the step before the worker hears of the hold.
            held.hold(0, step);
            held.load(0);
            // False when the load ended without coming to the step, or when 30 seconds went by.
            // The hold is released and the load waited for before going on, so that the next step
            // starts with engine 0 at rest.
            if (!held.wait_held(0, now_ns() + 30 * second)) {
                c.input.notes.push_back(config + ": no compilation came to step \"" + step + "\"");
                held.release(0);
                held.wait_idle(0, now_ns() + 60 * second);
                continue;
            }
            // While engine 0 is held, the source moves on to b and then back to a, with a load by
            // the other engine after each save. The held compilation thus wakes up to a source
            // that reads as it did before, although other versions have come and gone.
            folder.save_by_rename(log, 0, b);
            other.load(other_engine);
            // The result is left unused on purpose of going on: the other load may not end while
            // the first is held, and after 3 seconds the sequence continues. Commanded counts
            // loads per engine, so with both loads outstanding the engine is idle only after two
            // "done" lines.
            other.wait_idle(other_engine, now_ns() + 3 * second);
            folder.save_by_rename(log, 0, a);
            other.load(other_engine);
            other.wait_idle(other_engine, now_ns() + 3 * second);
            c.input.settled.push_back(log.last_end());
            // Pairs the end of the last change with the moment just before the release. The time
            // is taken before the command is sent, so the compilation cannot go on earlier than
            // the record says.
            c.input.let_go.emplace_back(log.last_end(), now_ns());
            held.release(0);
            std::int64_t const deadline = now_ns() + nanoseconds(options.bound);
            // Both waits share one deadline. With one process both read the same stream, and that
            // works because pump lowers the count of whichever engine a "done" line names, not
            // just of the one waited for.
            bool const ended = held.wait_idle(0, deadline) && other.wait_idle(other_engine, deadline);
            if (!ended) {
                c.input.notes.push_back(config + ", step \"" + step + "\": loads still running " +
                                        std::to_string(options.bound) + " s after the hold was let go");
                ++c.input.hung;
            }
            // Both converge.
            held.load(0);
            // The source is at a and no longer changes in this step, so this last load of each
            // engine shows what they settle on after the hold.
            other.load(other_engine);
            held.wait_idle(0, now_ns() + nanoseconds(options.bound));
            other.wait_idle(other_engine, now_ns() + nanoseconds(options.bound));
        }
        // A worker that has not ended by the deadline gives -1 and counts as hung, the same rule
        // as in Case::wait_all.
        if (held.quit(now_ns() + 30 * second) == -1) {
            ++c.input.hung;
        }
        if (second_process && second_process->quit(now_ns() + 30 * second) == -1) {
            ++c.input.hung;
        }
    }
    return {c.finish(&watcher, log)};
}

// C: a slow folder, saves every 0.5-2 s.
std::vector<CaseResult> case_c(RunOptions const& options)
{
    Case c(options, "C", "a compile of about a second, one rule file saved every 0.5-2 s, three engines on two cores");
    std::string const data = c.make_data(c.dir + "/data");
    // With `numbered` set, the rule of file 3 begins with Big3, that of file 0 with Big0. The
    // names Big0 to Big4 are concepts of the lexicon written next, which defines Big0 to Big9.
    SourceFolder folder(c.dir + "/sources", 'c', 5, rule_text('c', "Big", true), c.dir + "/stage");
    // Has to be there before the first compilation, since the rules refer to its concepts. It is
    // not one of the five numbered files, so the saves below leave it alone.
    write_lexicon(folder.path() + "/big.qel", options.words);
    WorkerPlan plan = worker_plan("", folder.path(), data);
    Load const first = c.compile_first(plan);
    c.input.folders = {folder.path()};
    c.input.paths = {{'c', folder.path()}};
    c.input.initial = {{'c', folder.versions()}};
    Watcher watcher({folder.path()});
    watcher.start();
    double const saving = c.length(40);
    std::int64_t const start = now_ns() + 2 * second;
    // With the default of 40 s, saves run from 1 s to 41 s after the start and the workers go on
    // until 53 s. The tail leaves room for slow compilations to catch up with the last save.
    std::int64_t const saves_end = start + second + nanoseconds(saving);
    std::int64_t const until = saves_end + 12 * second;
    WorkerPlan worker = plan;
    worker.name = "w1";
    worker.engines = 3;
    worker.cpus = c.two_processors();
    std::vector<Process> workers;
    workers.push_back(c.start_loop(worker, start, until));
    c.input.begin = start;
    ChangeLog log;
    // A fixed seed repeats the sequence of pauses and files from run to run; how many saves fit
    // still depends on the clock.
    std::mt19937 random(7);
    sleep_until(start + second);
    // The time is checked before the pause, so the last save can come up to about 2 s after
    // saves_end: a check at 40.9 s with a pause of 2 s saves at 42.9 s, still well before the
    // workers stop.
    for (int save = 0; now_ns() < saves_end; ++save) {
        sleep_ms(std::uniform_real_distribution<double>(500, 2000)(random));
        int const file = std::uniform_int_distribution<int>(0, 4)(random);
        // Even saves replace the file by a rename, odd ones write into it, so both ways of saving
        // get about the same share.
        if (save % 2 == 0) {
            folder.save_by_rename(log, file, folder.next_version());
        } else {
            folder.write_in_place(log, file, folder.next_version());
        }
    }
    c.input.settled.push_back(log.last_end());
    c.wait_all(workers, deadline_after(until, options));
    // finish also fills c.input.loads, which the loop below reads; before this call it is empty.
    CaseResult result = c.finish(&watcher, log);
    std::vector<double> installing;
    for (Load const& load : c.input.loads) {
        // Loads that renamed nothing found a pair they could use or failed to place one, and would
        // pull the median away from the cost of compiling.
        if (load.steps.renamed > 0) {
            installing.push_back(seconds(load.end - load.start));
        }
    }
    std::sort(installing.begin(), installing.end());
    char text[160];
    // For an even number of loads the upper of the two middle values is taken: of four it is the
    // third. With no such load the text says 0.00 s. snprintf cuts a text that does not fit
    // instead of writing past the buffer.
    std::snprintf(text, sizeof text,
                  "the first compilation took %.2f s; loads that put a pair in place took %.2f s (median)",
                  seconds(first.end - first.start), installing.empty() ? 0.0 : installing[installing.size() / 2]);
    result.notes.insert(result.notes.begin(), text);
    return {result};
}

// D: git checkout between two branches.
std::vector<CaseResult> case_d(RunOptions const& options)
{
    Case c(options, "D", "git checkout switching 20 of 25 files every 0.5-2 s, three engines");
    std::string const data = c.make_data(c.dir + "/data");
    SourceFolder folder(c.dir + "/sources", 'd', 25, rule_text('d'), c.dir + "/stage");
    std::string const out = c.logs + "/git.out";
    // The identity is given on the command line, so that commits work on a machine where git has
    // none configured. A non-zero exit ends the case with an exception, since the versions
    // recorded afterwards would no longer match the files.
    auto git = [&](std::vector<std::string> args) {
        std::vector<std::string> command{"git",
                                         "-c",
                                         "user.name=load stress",
                                         "-c",
                                         "user.email=stress@localhost",
                                         "-c",
                                         "advice.detachedHead=false"};
        command.insert(command.end(), args.begin(), args.end());
        if (run_command(command, out, folder.path()) != 0) {
            throw std::runtime_error("git failed, see " + out);
        }
    };
    git({"init", "-q"});
    git({"checkout", "-q", "-b", "one"});
    git({"add", "."});
    git({"commit", "-q", "-m", "one"});
    // Branch two starts as a copy of one; then files 0 to 19 get version 1 and are committed.
    // Files 20 to 24 are the same on both branches, so a checkout leaves them alone.
    git({"checkout", "-q", "-b", "two"});
    for (int i = 0; i < 20; ++i) {
        // Changes the files without a log entry: this is preparation, done before the case begins
        // to observe.
        folder.set_quietly(i, 1);
    }
    git({"commit", "-q", "-a", "-m", "two"});
    git({"checkout", "-q", "one"});
    for (int i = 0; i < 20; ++i) {
        // git put version 0 back behind the folder's back. Without this the folder would still
        // report version 1, and the initial versions taken from it below would be wrong.
        folder.assume(i, 0);
    }
    WorkerPlan plan = worker_plan("", folder.path(), data);
    c.compile_first(plan);
    c.input.folders = {folder.path()};
    c.input.paths = {{'d', folder.path()}};
    c.input.initial = {{'d', folder.versions()}};
    Watcher watcher({folder.path()});
    watcher.start();
    std::int64_t const start = now_ns() + 2 * second;
    // With the default of 40 s, switches run from 1 s to 41 s after the start and the workers
    // until 46 s. A last switch may begin up to 2 s late, as its pause is slept after the check.
    std::int64_t const switches_end = start + second + nanoseconds(c.length(40));
    std::int64_t const until = switches_end + 5 * second;
    WorkerPlan worker = plan;
    worker.name = "w1";
    worker.engines = 3;
    std::vector<Process> workers;
    workers.push_back(c.start_loop(worker, start, until));
    c.input.begin = start;
    ChangeLog log;
    std::mt19937 random(11);
    sleep_until(start + second);
    bool on_two = false;
    while (now_ns() < switches_end) {
        sleep_ms(std::uniform_real_distribution<double>(500, 2000)(random));
        on_two = !on_two;
        std::vector<FileChange> files;
        for (int i = 0; i < 20; ++i) {
            // Letter, file, version before and version after: a switch to branch two records 0 to
            // 1 for each of the 20 files, the way back 1 to 0.
            files.push_back({'d', i, on_two ? 0 : 1, on_two ? 1 : 0});
        }
        // The checkout runs inside `record` as one change of 20 files, because git writes them one
        // after another and a load in between can meet a mix of both branches.
        log.record("git checkout", files, [&] { git({"checkout", "-q", on_two ? "two" : "one"}); });
        for (int i = 0; i < 20; ++i) {
            // Keeps the folder's idea of its versions in step with what git has just written.
            folder.assume(i, on_two ? 1 : 0);
        }
    }
    c.input.settled.push_back(log.last_end());
    c.wait_all(workers, deadline_after(until, options));
    return {c.finish(&watcher, log)};
}

// Copies the domain file of `folder` aside under the pair's shared lock.
bool stash_domain(std::string const& folder, std::string const& to)
{
    // The lock is taken on the folder itself, so the folder is opened rather than a file in it. A
    // shared lock waits for the holder of an exclusive one, but lets other shared holders in.
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::flock(fd, LOCK_SH);
    std::error_code error;
    // With an error code, a domain file that is missing at this moment gives false instead of an
    // exception, and the caller just goes without this stash. Closing the descriptor afterwards
    // lets the lock go.
    bool const copied = fs::copy_file(folder + "/domain.dom", to, fs::copy_options::overwrite_existing, error);
    ::close(fd);
    return copied && !error;
}

// E: two folders, one using the other's concepts; every kind of change.
std::vector<CaseResult> case_e(RunOptions const& options)
{
    Case c(options, "E", "two folders (one uses the other's concepts), every kind of change, stops of 4 s");
    std::string const data = c.make_data(c.dir + "/data");
    SourceFolder dependency(c.dir + "/dependency", 'e', 5, rule_text('e'), c.dir + "/stage-dependency");
    // Defines the concept that each rule of the domain folder begins with. It is not one of the
    // numbered files, so no change of this case removes it.
    write_file(dependency.path() + "/base.qel", "lexicon:{ z } = DepBase;\n");
    SourceFolder domain(c.dir + "/domain", 'm', 5, rule_text('m', "DepBase"), c.dir + "/stage-domain");
    // Names the other folder as a dependency. It has to be written before the first compilation,
    // which otherwise would not know where DepBase comes from.
    write_file(domain.path() + "/domain.dom_info",
               nlohmann::json{{"dependencies", nlohmann::json::array({dependency.path()})}}.dump());
    WorkerPlan plan = worker_plan("", domain.path(), data);
    // The workers may put pairs in place in both folders; with an empty list it would be the
    // domain's folder alone.
    plan.pairs = {domain.path(), dependency.path()};
    // If the first answer held no rule of the dependency, changes there could not show in later
    // answers and the case would prove nothing, so it stops here.
    if (parse_answer(c.compile_first(plan).answer).count('e') == 0) {
        throw std::runtime_error("the domain's answer holds no rule of its dependency: see " + c.logs);
    }
    c.input.folders = {domain.path(), dependency.path()};
    c.input.paths = {{'m', domain.path()}, {'e', dependency.path()}};
    c.input.uses = {{'m', {'e'}}};
    c.input.initial = {{'m', domain.versions()}, {'e', dependency.versions()}};
    Watcher watcher({domain.path(), dependency.path()});
    watcher.start();
    std::int64_t const start = now_ns() + 2 * second;
    double const total = c.length(60);
    std::int64_t const until = start + nanoseconds(total) + 4 * second;
    std::vector<Process> workers;
    int n = 0;
    for (int engines : {4, 2, 2}) {
        WorkerPlan worker = plan;
        worker.name = "w" + std::to_string(++n);
        worker.engines = engines;
        workers.push_back(c.start_loop(worker, start, until));
    }
    c.input.begin = start;
    ChangeLog log;
    std::mt19937 random(13);
    // Kept per folder, so that a domain file is put back just where it was taken from. The build
    // id tells later whether a stash differs from the file in place.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> stashes; // folder: (file, build id)
    int stash_count = 0;
    int temporaries = 0;
    std::int64_t next_stash = start;
    // Each cycle of 15 s has 11 s of changes and then a stop of 4 s, in which the loads can catch
    // up with the sources.
    std::int64_t const cycle = 15 * second;
    std::int64_t const changing = 11 * second;
    std::int64_t const changes_end = start + nanoseconds(total);
    bool stopped = true;
    std::map<std::string, int> kinds;
    sleep_until(start + second);
    for (std::int64_t now = now_ns(); now < changes_end; now = now_ns()) {
        // At 27 s after the start, 27 modulo 15 is 12, which is not below 11: the loop notes the
        // last change as settled, once per stop, and sleeps until 30 s, where the next cycle
        // begins. The sleep is cut at changes_end.
        if ((now - start) % cycle >= changing) {
            if (!stopped) {
                c.input.settled.push_back(log.last_end());
                stopped = true;
            }
            sleep_until(std::min(changes_end, now + cycle - (now - start) % cycle));
            continue;
        }
        stopped = false;
        SourceFolder& folder = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? domain : dependency;
        // At most one stash in about 2 s, of the folder picked for this round. It is taken before
        // the round's change, so after later builds it is an older domain file that can be put
        // back.
        if (now >= next_stash) {
            std::string const to = c.dir + "/stash" + std::to_string(++stash_count) + ".dom";
            if (stash_domain(folder.path(), to)) {
                // A stash without a readable, non-empty build id is not kept, because it could not
                // be compared with the file in place.
                if (auto const id = read_domain_id(to); id && !id->empty()) {
                    stashes[folder.path()].emplace_back(to, *id);
                }
            }
            next_stash = now + 2 * second;
        }
        int const file = std::uniform_int_distribution<int>(0, folder.files() - 1)(random);
        int const version = folder.versions()[static_cast<std::size_t>(file)];
        // Versions the file once had, without the present one and without the negative markers,
        // which stand for no version.
        std::vector<int> older;
        for (int const known : folder.history(file)) {
            if (known >= 0 && known != version) {
                older.push_back(known);
            }
        }
        // Must not be called while `older` is empty, since size() - 1 would wrap around to a huge
        // bound. The choice of `kind` below sees to that by falling back to a change that needs no
        // older version.
        auto pick_older = [&] {
            return older[std::uniform_int_distribution<std::size_t>(0, older.size() - 1)(random)];
        };
        double const roll = std::uniform_real_distribution<double>(0, 1)(random);
        std::string kind;
        // A removed file can just be added again, so the shares below hold for files that are
        // present: 20% mv, 20% in place, 12% cp -p, 12% rsync -t, 10% touch, 8% remove and 9% for
        // each way of putting domain.dom back.
        if (version == absent) {
            kind = roll < 0.5 || older.empty() ? "re-add in place" : "re-add cp -p";
        } else if (roll < 0.2) {
            kind = "mv";
        } else if (roll < 0.4) {
            kind = "in place";
        } else if (roll < 0.52) {
            kind = older.empty() ? "mv" : "cp -p older";
        } else if (roll < 0.64) {
            kind = older.empty() ? "in place" : "rsync -t older";
        } else if (roll < 0.74) {
            kind = "touch older";
        } else if (roll < 0.82) {
            int removed = 0;
            for (int const v : folder.versions()) {
                removed += v == absent ? 1 : 0;
            }
            // At most two files of a folder are gone at a time: with two already missing the round
            // does a mv instead, so at least three of the five remain.
            kind = removed < 2 ? "remove" : "mv";
        } else if (roll < 0.91) {
            kind = "domain.dom put back by mv";
        } else {
            kind = "domain.dom put back by cp";
        }
        if (kind.rfind("domain.dom put back", 0) == 0) {
            auto const current = read_domain_id(folder.path() + "/domain.dom");
            std::vector<std::pair<std::string, std::string>> candidates;
            for (auto const& stash : stashes[folder.path()]) {
                // A stash with the id of the file in place would change nothing and is passed
                // over. When the present id cannot be read, all stashes of the folder qualify.
                if (!current || stash.second != *current) {
                    candidates.push_back(stash);
                }
            }
            // Nothing to put back yet, as early in the run: the round becomes a mv, which the
            // chain below carries out.
            if (candidates.empty()) {
                kind = "mv";
            } else {
                auto const& [stash, id] =
                    candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(random)];
                std::string const target = folder.path() + "/domain.dom";
                if (kind == "domain.dom put back by mv") {
                    // The copy is made outside the watched folders and before the change is
                    // recorded, so that the change is the rename alone. Readers see the old file
                    // or the whole old build, never a part. Copying leaves the stash there to be
                    // put back again.
                    std::string const moving = c.dir + "/putting" + std::to_string(++temporaries);
                    fs::copy_file(stash, moving, fs::copy_options::overwrite_existing);
                    log.record_pair(kind, folder.letter(), true, [&] {
                        if (::rename(moving.c_str(), target.c_str()) != 0) {
                            throw std::runtime_error("cannot put back " + target);
                        }
                    });
                } else {
                    // Read beforehand, so that the recorded time covers just the writing. Unlike
                    // the rename, this empties the existing file and fills it again, and a reader
                    // in between can see it empty or cut short. A short write counts as a failure.
                    std::string const bytes = read_file(stash);
                    log.record_pair(kind, folder.letter(), true, [&] {
                        int const fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                            ::close(fd) != 0) {
                            throw std::runtime_error("cannot copy over " + target);
                        }
                    });
                }
            }
        }
        // After a domain file was put back, `kind` matches none of these branches, so a round
        // makes one change.
        if (kind == "mv") {
            folder.move_in(log, file, folder.next_version());
        } else if (kind == "in place" || kind == "re-add in place") {
            folder.write_in_place(log, file, folder.next_version());
        } else if (kind == "cp -p older" || kind == "re-add cp -p") {
            folder.copy_keeping_time(log, file, pick_older());
        } else if (kind == "rsync -t older") {
            folder.rsync_keeping_time(log, file, pick_older());
        } else if (kind == "touch older") {
            folder.touch_older(log, file, random);
        } else if (kind == "remove") {
            folder.remove(log, file);
        }
        // Counted after the fallbacks, so the note tells what was done and not what was rolled.
        ++kinds[kind];
        // Often a burst that lands inside the compilations the last change
        // started, else a pause.
        if (std::uniform_real_distribution<double>(0, 1)(random) < 0.4) {
            sleep_ms(std::uniform_real_distribution<double>(0, 30)(random));
        } else {
            sleep_ms(std::uniform_real_distribution<double>(100, 1200)(random));
        }
    }
    // When the run ends inside a stop, that stop has noted the last change already. With the
    // default of 60 s the last stop covers 56 s to 60 s, so nothing is added here.
    if (c.input.settled.empty() || c.input.settled.back() != log.last_end()) {
        c.input.settled.push_back(log.last_end());
    }
    std::string made;
    for (auto const& [kind, count] : kinds) {
        made += (made.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
    }
    c.input.notes.push_back("changes made: " + made);
    c.wait_all(workers, deadline_after(until, options));
    return {c.finish(&watcher, log)};
}

// F: another user on a folder without write permission, and a read-only
// mount.
std::vector<CaseResult> case_f(RunOptions const& options)
{
    std::vector<CaseResult> results;
    {
        Case c(options, "F", "another user (nobody), the folder and its files chmod a-w");
        std::string const data = c.make_data(c.dir + "/data");
        SourceFolder folder(c.dir + "/sources", 'f', 10, rule_text('f'), c.dir + "/stage");
        WorkerPlan plan = worker_plan("", folder.path(), data);
        // Has to come before write permission is taken away, because compiling puts a pair into
        // the folder.
        c.compile_first(plan);
        // The list is made after the compilation, so it holds the pair's files too, and it is kept
        // to give the permissions back at the end. Entries of subfolders are not visited.
        std::vector<std::string> closed{folder.path()};
        for (auto const& entry : fs::directory_iterator(folder.path())) {
            closed.push_back(entry.path().string());
        }
        for (std::string const& path : closed) {
            fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        c.input.folders = {folder.path()};
        c.input.paths = {{'f', folder.path()}};
        c.input.initial = {{'f', folder.versions()}};
        c.input.extra = ExtraPairs::any;
        Watcher watcher({folder.path()});
        watcher.start();
        std::int64_t const start = now_ns() + 2 * second;
        std::int64_t const until = start + nanoseconds(c.length(10));
        WorkerPlan worker = plan;
        worker.name = "nobody";
        worker.engines = 4;
        worker.user = "nobody";
        std::vector<Process> workers;
        workers.push_back(c.start_loop(worker, start, until));
        c.input.begin = start;
        c.wait_all(workers, deadline_after(until, options));
        ChangeLog const none;
        CaseResult result = c.finish(&watcher, none);
        // A worker that could not get as far as loading would otherwise leave a result without a
        // hint of why; its output file holds what it printed.
        if (result.loads == 0) {
            result.notes.push_back("no loads: see " + c.logs + "/nobody.out");
        }
        for (std::string const& path : closed) {
            // Gives write permission back to the owner alone, so that the folder can be changed or
            // deleted after the run. Group and others stay without it.
            fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        }
        results.push_back(result);
    }
    {
        // The slash in the name puts this case's folder inside that of F, so the two parts do not
        // share sources or logs.
        Case c(options, "F/ro", "a read-only bind mount of a compiled folder");
        std::string const data = c.make_data(c.dir + "/data");
        SourceFolder folder(c.dir + "/sources", 'f', 10, rule_text('f'), c.dir + "/stage");
        std::string const mounted = Case::make_dir(c.dir + "/mounted");
        // Mounting takes privileges that an ordinary user usually lacks. A refusal therefore gives
        // a skipped result, and the result of the first part is returned with it.
        if (::mount(folder.path().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            CaseResult skipped;
            skipped.name = "F/ro";
            skipped.title = c.input.title;
            skipped.skipped = true;
            skipped.notes.push_back(std::string("skipped: this machine does not allow a bind mount (") +
                                    std::strerror(errno) + ")");
            results.push_back(skipped);
            return results;
        }
        // Takes the mount away on each way out from here on, the early return and exceptions
        // included. MNT_DETACH detaches it at once even if something still uses it.
        struct Unmount {
            std::string path;
            ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
        } const unmount{mounted};
        // Compiled through the mount, as the loads will name it.
        WorkerPlan plan = worker_plan("", mounted, data);
        c.compile_first(plan);
        // Linux does not apply the read-only flag while it makes a bind mount, so it takes this
        // second call. It also has to wait until the compilation above has written its pair
        // through the mount.
        if (::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            CaseResult skipped;
            skipped.name = "F/ro";
            skipped.title = c.input.title;
            skipped.skipped = true;
            skipped.notes.push_back(std::string("skipped: cannot make the bind mount read-only (") +
                                    std::strerror(errno) + ")");
            results.push_back(skipped);
            return results;
        }
        // The same files under two paths: the loads name the mount, but the source folder behind
        // it is listed as well.
        c.input.folders = {mounted, folder.path()};
        c.input.paths = {{'f', mounted}};
        c.input.initial = {{'f', folder.versions()}};
        c.input.extra = ExtraPairs::any;
        Watcher watcher({mounted});
        watcher.start();
        std::int64_t const start = now_ns() + 2 * second;
        std::int64_t const until = start + nanoseconds(c.length(10));
        WorkerPlan worker = plan;
        worker.name = "w1";
        worker.engines = 4;
        std::vector<Process> workers;
        workers.push_back(c.start_loop(worker, start, until));
        c.input.begin = start;
        c.wait_all(workers, deadline_after(until, options));
        ChangeLog const none;
        results.push_back(c.finish(&watcher, none));
    }
    return results;
}

// G: two services on one folder, with the data folder spelled two ways and
// with two data folders.
std::vector<CaseResult> case_g(RunOptions const& options)
{
    std::vector<CaseResult> results;
    // The first round gives both services one data folder under two spellings, the second gives
    // each its own.
    for (bool const two_data : {false, true}) {
        Case c(options, two_data ? "G/two" : "G/spelled",
               two_data ? "two services, two different data folders"
                        : "two services, the data folder spelled relative and absolute");
        std::string const data = c.make_data(c.dir + "/data");
        std::string const second_data = two_data ? c.make_data(c.dir + "/data2") : data;
        SourceFolder folder(c.dir + "/sources", 'g', 10, rule_text('g'), c.dir + "/stage");
        c.input.folders = {folder.path()};
        c.input.paths = {{'g', folder.path()}};
        c.input.initial = {{'g', folder.versions()}};
        // No compile_first here: both services meet a folder that has never been compiled, and
        // start on it at the same time.
        c.input.compiled_before = false;
        c.input.extra = ExtraPairs::after_first;
        Watcher watcher({folder.path()});
        watcher.start();
        std::int64_t const start = now_ns() + 2 * second;
        std::int64_t const until = start + nanoseconds(c.length(12));
        // In the spelled case the root is the relative "data", which leads to the same folder as
        // the absolute path because the worker runs in c.dir. A different cwd would make it
        // another folder.
        WorkerPlan first = worker_plan("service1", folder.path(), two_data ? data : "data", 2);
        first.cwd = c.dir;
        // From here to the end of the block this name hides the constant `second`, so times in
        // seconds have to be worked out above.
        WorkerPlan second = worker_plan("service2", folder.path(), second_data, 2);
        std::vector<Process> workers;
        workers.push_back(c.start_loop(first, start, until));
        workers.push_back(c.start_loop(second, start, until));
        c.input.begin = start;
        c.wait_all(workers, deadline_after(until, options));
        ChangeLog const none;
        CaseResult result = c.finish(&watcher, none);
        result.notes.push_back("no change happens: every pair put in place after the first is one per no change");
        results.push_back(result);
    }
    return results;
}

// H: a syntax error saved, then the fix.
std::vector<CaseResult> case_h(RunOptions const& options)
{
    Case c(options, "H", "a syntax error saved while others hold the good version, then the fix");
    std::string const data = c.make_data(c.dir + "/data");
    SourceFolder folder(c.dir + "/sources", 'h', 5, rule_text('h'), c.dir + "/stage");
    WorkerPlan plan = worker_plan("", folder.path(), data);
    c.compile_first(plan);
    c.input.folders = {folder.path()};
    c.input.paths = {{'h', folder.path()}};
    c.input.initial = {{'h', folder.versions()}};
    Watcher watcher({folder.path()});
    watcher.start();
    // With the default of 12 s a phase takes 4 s: the good version until 4 s, the broken one until
    // 8 s, the fixed one until 12 s.
    double const phase = c.length(12) / 3;
    std::int64_t const start = now_ns() + 2 * second;
    std::int64_t const until = start + nanoseconds(3 * phase);
    WorkerPlan worker = plan;
    worker.name = "w1";
    worker.engines = 4;
    worker.keep = 2; // two engines keep the domain between loads
    std::vector<Process> workers;
    workers.push_back(c.start_loop(worker, start, until));
    c.input.begin = start;
    ChangeLog log;
    sleep_until(start + nanoseconds(phase));
    // For `broken` the rule text of file 0 lacks the closing sign of its literal. Saving by rename
    // makes the error appear in one step.
    folder.save_by_rename(log, 0, broken);
    c.input.settled.push_back(log.last_end());
    sleep_until(start + nanoseconds(2 * phase));
    // The fix is a new version and not a return to the first, so its tag differs from that of the
    // domain which engines may have kept since before the error.
    folder.save_by_rename(log, 0, folder.next_version());
    c.input.settled.push_back(log.last_end());
    c.wait_all(workers, deadline_after(until, options));
    return {c.finish(&watcher, log)};
}

// I: loads by the other build and this one in turn.
std::vector<CaseResult> case_i(RunOptions const& options)
{
    // Decided before a Case exists, so a skipped run creates no folders.
    if (options.other.empty()) {
        CaseResult skipped;
        skipped.name = "I";
        skipped.title = "a folder compiled by the other build loaded in place by this one, and back";
        skipped.skipped = true;
        skipped.notes.push_back("skipped: give the other build's velmor-load-stress with --other PATH");
        return {skipped};
    }
    Case c(options, "I", "a folder compiled by the other build loaded in place by this one, and back");
    std::string const data = c.make_data(c.dir + "/data");
    SourceFolder folder(c.dir + "/sources", 'i', 5, rule_text('i'), c.dir + "/stage");
    c.input.folders = {folder.path()};
    c.input.paths = {{'i', folder.path()}};
    c.input.initial = {{'i', folder.versions()}};
    c.input.compiled_before = false;
    c.input.extra = ExtraPairs::same_build;
    c.input.begin = now_ns();
    // Nothing is edited in the first round, so the folder counts as settled from the beginning.
    c.input.settled.push_back(c.input.begin);
    ChangeLog log;
    int n = 0;
    for (int round = 0; round < 6; ++round) {
        // A source edited before the other build's load, or between its load
        // and this one's.
        bool const edit_first = round == 1 || round == 3;
        bool const edit_between = round == 2 || round == 4;
        if (edit_first) {
            folder.write_in_place(log, round % 5, folder.next_version());
            c.input.settled.push_back(log.last_end());
        }
        for (bool const other : {true, false}) {
            if (!other && edit_between) {
                folder.write_in_place(log, round % 5, folder.next_version());
                c.input.settled.push_back(log.last_end());
            }
            // The running number gives other1, this2, other3 and so on up to this12, so each load
            // has a log of its own.
            WorkerPlan plan = worker_plan((other ? "other" : "this") + std::to_string(++n), folder.path(), data);
            if (other) {
                plan.program = options.other;
            }
            // load_once waits for the worker's end, up to its deadline, before it returns, so the
            // builds take turns instead of running side by side.
            Load const load = c.load_once(plan);
            // An empty worker name means that no load was logged at all. A load that was logged
            // but failed carries its name and is left to the analysis.
            if (load.worker.empty()) {
                c.input.notes.push_back(plan.name + ": " + load.message);
            }
        }
    }
    // Without a watcher there are no folder events; what was put in place is known from the
    // workers' logs.
    return {c.finish(nullptr, log)};
}

} // namespace

// A lexicon of `words` random words in ten statements (BigN): a folder
// holding it compiles in about a second (200,000 words).
void write_lexicon(std::string const& file, int words)
{
    // With a fixed seed the same number of words gives the same lexicon on the same standard
    // library, so compile times can be compared between runs.
    std::mt19937 random(20240611);
    std::set<std::string> made;
    std::uniform_int_distribution<int> length(5, 10);
    std::uniform_int_distribution<int> letter('a', 'z');
    // At least ten words, so that none of the ten statements is empty.
    std::size_t const wanted = static_cast<std::size_t>(std::max(words, 10));
    // The set drops repeated words, so the loop runs until enough different ones exist, not for a
    // fixed number of tries.
    while (made.size() < wanted) {
        std::string word;
        for (int i = length(random); i > 0; --i) {
            word.push_back(static_cast<char>(letter(random)));
        }
        made.insert(word);
    }
    std::vector<std::string> shuffled(made.begin(), made.end());
    // The set hands out its words sorted. Shuffled, each statement draws from the whole alphabet
    // instead of holding a run of neighbours.
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::string lexicon;
    for (int statement = 0; statement < 10; ++statement) {
        lexicon += "lexicon:{ ";
        // Multiplying before dividing makes the ranges meet without gap or overlap: with 200,000
        // words statement 3 takes 60,000 to 79,999, and with 25 words statement 0 takes two and
        // statement 1 takes three.
        for (std::size_t i = wanted * statement / 10; i < wanted * (statement + 1) / 10; ++i) {
            lexicon += (i == wanted * statement / 10 ? "" : ", ") + shuffled[i];
        }
        lexicon += " } = Big" + std::to_string(statement) + ";\n";
    }
    write_file(file, lexicon);
}

// Built at the first call and kept until the program ends, so the reference stays valid. The names
// have to match those that run_case compares with.
std::vector<CaseInfo> const& all_cases()
{
    static std::vector<CaseInfo> const cases{
        {"A", "nothing changes: 24 engines in one process and two processes of 2, on two cores"},
        {"B", "a -> b -> a with a compilation held at each file step"},
        {"C", "a slow folder (a lexicon of 200,000 words), saves every 0.5-2 s"},
        {"D", "git checkout of 20 files every 0.5-2 s"},
        {"E", "two folders, one using the other's concepts, every kind of change"},
        {"F", "another user, folder chmod a-w; a read-only mount"},
        {"G", "two services: the data folder spelled two ways; two data folders"},
        {"H", "a syntax error saved, then the fix"},
        {"I", "the other build and this one in turn (--other)"},
        {"J", "only the files' status changes (touch, chmod, links, the same bytes), every 10-50 ms"},
    };
    return cases;
}

// The name must match exactly, in upper case; another one throws instead of giving an empty result
// that could pass for success. A case added here needs its line in all_cases too.
std::vector<CaseResult> run_case(std::string const& name, RunOptions const& options)
{
    if (name == "A") {
        return case_a(options);
    }
    if (name == "B") {
        return case_b(options);
    }
    if (name == "C") {
        return case_c(options);
    }
    if (name == "D") {
        return case_d(options);
    }
    if (name == "E") {
        return case_e(options);
    }
    if (name == "F") {
        return case_f(options);
    }
    if (name == "G") {
        return case_g(options);
    }
    if (name == "H") {
        return case_h(options);
    }
    if (name == "I") {
        return case_i(options);
    }
    if (name == "J") {
        return case_j(options);
    }
    throw std::runtime_error("no case " + name);
}

} // namespace load_stress
