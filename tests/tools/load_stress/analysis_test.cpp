/*
 * Checks the analysis of load logs against small made-up logs. A Log fills a CaseInput call by
 * call, analyse turns that into a CaseResult, and a table row names the one count it looks at and
 * the value expected of it. Calls that describe a refusal or an installed pair work on the load
 * added last, so their order matters. Two further tests cover the parts below the counts: how a
 * load's file steps split into compilations, and whether loads written in the worker's format read
 * back the same.
 */
#include "tools/load_stress/analysis.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace load_stress;

// Turns milliseconds into the integer unit of the logs, a millionth of that: 100.5 becomes
// 100500000. The cast truncates, but expected times pass through the same function, so equal
// inputs still compare equal.
std::int64_t ms(double value)
{
    return static_cast<std::int64_t>(value * 1e6);
}

// A made-up log of a case: folders lettered 'a' (and 'b'), two sources
// each, at version 0 when the loads begin, 10 s long.
struct Log {
    CaseInput input;

    Log()
    {
        input.name = "T";
        input.initial = {{'a', {0, 0}}};
        input.paths = {{'a', "/s/a"}};
        input.folders = {"/s/a"};
        input.end = ms(10000);
        // Half the length of the case, so a load from 100 to 6000 ms takes 5900 ms and breaks the
        // bound while still ending inside the log.
        input.bound = ms(5000);
    }

    // Adds folder b beside a. With `a_uses_b` a load of a depends on b's sources too, and its
    // answer also carries Tb0 and Tb1; without it b is a bystander whose changes excuse nothing in
    // a.
    Log& two_folders(bool a_uses_b)
    {
        input.initial['b'] = {0, 0};
        input.paths['b'] = "/s/b";
        input.folders.push_back("/s/b");
        if (a_uses_b) {
            input.uses = {{'a', {'b'}}};
        }
        return *this;
    }

    // File `file` of folder `letter` going from version `before` to `after`
    // over [begin, end] ms.
    Log& source(double begin, double end, char letter, int file, int before, int after)
    {
        Change change;
        change.begin = ms(begin);
        change.end = ms(end);
        // Equal versions mean the text stayed the same, so the change is logged as a touch. Its
        // file entry is kept all the same, which lets a row place a change of status in time
        // without changing a version.
        change.kind = before == after ? "touch" : "write in place";
        change.files = {{letter, file, before, after}};
        input.changes.push_back(change);
        return *this;
    }

    // Leaves the list of files empty, because no source gets another version. Such a change can
    // therefore excuse a pair rebuilt from the same sources, but not a refusal for changed
    // sources.
    Log& put_back(double begin, double end, char letter)
    {
        Change change;
        change.begin = ms(begin);
        change.end = ms(end);
        change.kind = "domain.dom put back by mv";
        change.folder = letter;
        change.put_back = true;
        input.changes.push_back(change);
        return *this;
    }

    // A load; `steps` are its file steps (name, ms).
    Log& load(double start, double end, std::string const& answer,
              std::vector<std::pair<std::string, double>> steps = {}, std::string const& worker = "w1")
    {
        Load load;
        load.worker = worker;
        load.start = ms(start);
        load.end = ms(end);
        load.ok = true;
        load.answer = answer;
        for (auto const& [name, time] : steps) {
            load.step_log.push_back({ms(time), name});
            // Three step names are tallied; others such as "compile" or "copy" are found in the
            // step log alone. A "lock" counts as going to install whether or not a rename follows
            // it.
            load.steps.current += name == "current" ? 1 : 0;
            load.steps.install += name == "lock" ? 1 : 0;
            load.steps.renamed += name == "rename domain" ? 1 : 0;
        }
        input.loads.push_back(load);
        return *this;
    }

    Log& refused(double start, double end, std::string const& message,
                 std::vector<std::pair<std::string, double>> steps = {})
    {
        // Goes through load so that the steps are logged and tallied in the same way, then turns
        // the entry just added into a failure. The worker stays the default "w1".
        load(start, end, "", std::move(steps));
        input.loads.back().ok = false;
        input.loads.back().message = message;
        return *this;
    }

    // A pair put in place by the last load: the pair it replaced (domain
    // file id, companion's domain id and sources) and its own.
    Log& installed(double time, std::string const& folder, std::string const& before_domain,
                   std::string const& before_for, std::string const& before_from, std::string const& after_for,
                   std::string const& after_from)
    {
        Install install{ms(time), folder, before_domain, before_for, before_from, after_for, after_from};
        input.loads.back().installs.push_back(install);
        // The step goes to the end of the last load's log, so a load must have been added before,
        // and `time` has to lie after the steps passed to it to keep the log in time order.
        input.loads.back().step_log.push_back({ms(time), "rename domain"});
        return *this;
    }

    // A load (100-120 ms) putting a pair in place in `folder` at 110 ms,
    // over one built from `before_from`.
    Log& one_pair(std::string const& folder, std::string const& before_from, std::string const& after_from)
    {
        // The pair ids are A1 before and A2 after whatever the arguments, so only the two source
        // texts decide whether the new pair was called for: "same" over "same" is a rebuild with
        // nothing new in it.
        load(100, 120, "Ta0v00000,Ta1v00000", {{"lock", 105}});
        return installed(110, folder, "A1", "A1", before_from, "A2", after_from);
    }

    // A folder event that happened in [after, time] ms.
    Log& event(double after, double time, std::uint32_t mask, std::string const& name)
    {
        input.events.push_back({ms(after), ms(time), 0, mask, name});
        return *this;
    }
};

std::string const refusal = "Cannot build domain:/s/a:\nits sources changed during each of 8 compilations in a row";

// Eight compilations, each finding its pair current: at 110, 120 ... 180 ms
// of a load from 100 to 181 ms.
std::vector<std::pair<std::string, double>> eight_compilations()
{
    std::vector<std::pair<std::string, double>> steps;
    for (int i = 1; i <= 8; ++i) {
        // With no "compile" steps in the log, a compilation is taken to begin at the step before
        // its first, and the first one at the start of the load. These eight therefore run from
        // 100 to 110, 110 to 120 and so on up to 170 to 180 ms.
        steps.emplace_back("current", 100 + 10 * i);
    }
    return steps;
}

// Three compilations (at 101, 110 and 120 ms), the first two giving way to
// a copy of the domain file in progress, the last finding the pair current.
std::vector<std::pair<std::string, double>> const gave_way_twice = {
    {"compile", 101}, {"work copy", 102}, {"compile", 110}, {"work copy", 111},
    {"compile", 120}, {"work copy", 121}, {"current", 122}, {"read domain", 123}};

// Eight compilations of which the first seven gave way to a copy of the
// domain file in progress (at 100, 110 ... 160 ms), and the last to changed
// sources under the pair's lock (at 170 ms); the refusal that follows.
std::vector<std::pair<std::string, double>> gave_way_seven()
{
    std::vector<std::pair<std::string, double>> steps;
    for (int i = 0; i < 7; ++i) {
        // Compilation i begins at 100 + 10 * i and gets no further than its work copy, so it lasts
        // until the next "compile": the fourth, i = 3, runs from 130 to 140 ms.
        steps.emplace_back("compile", 100 + 10 * i);
        steps.emplace_back("work copy", 101 + 10 * i);
    }
    // The eighth gets as far as the lock but no rename follows, so it lasts to the end of its
    // load, 181 ms in the rows that use it.
    steps.insert(steps.end(), {{"compile", 170}, {"work copy", 171}, {"copy", 173}, {"lock", 174}});
    return steps;
}
std::string const refusal_after_copies = "Cannot build domain:/s/a:\nits domain file \"/s/a/domain.dom\" was replaced "
                                         "or written by another during 7 and its sources changed during 1 of 8 "
                                         "compilations in a row";

// A refusal for a source gone when its compilation (from 100.5 ms) opened
// it, as the library words it.
std::string const source_gone =
    "Cannot build domain:/s/a:\napp:Cannot open file [/s/a/a0.qel]: No such file or directory";
// The start at 100.5 ms lies after the load's own start at 100, which separates a change at 90 to
// 91, before the compilation, from one at 101 to 102, inside it and before the work copy.
std::vector<std::pair<std::string, double>> const one_compilation = {{"compile", 100.5}, {"work copy", 103}};

// A change of file a0 (to version `to`, or a touch) inside each of those.
Log& during_each(Log& log, char letter = 'a', bool text = true)
{
    for (int i = 0; i < 8; ++i) {
        // The changes fall at 104 to 105, 114 to 115, up to 174 to 175 ms, one inside each
        // compilation of eight_compilations and of gave_way_seven. Versions climb from 0 to 8, so
        // each save alters the text; with `text` false both stay 0 and source logs a touch.
        log.source(104 + 10 * i, 105 + 10 * i, letter, 0, text ? i : 0, text ? i + 1 : 0);
    }
    return log;
}

using Count = std::function<long(CaseResult const&)>;
// These pick one member of the result, so that a row can say which count it checks as plain data;
// the loop at the end of the test applies the pick to what analyse returned.
Count const stale = [](CaseResult const& r) { return r.stale; };
Count const refused_without_change = [](CaseResult const& r) { return r.refused_without_change; };
Count const after_end = [](CaseResult const& r) { return r.after_end; };
Count const written = [](CaseResult const& r) { return r.written; };
Count const extra = [](CaseResult const& r) { return r.extra; };
Count const installs = [](CaseResult const& r) { return r.installs; };
Count const unsure_installs = [](CaseResult const& r) { return r.unsure_installs; };
Count const installing_while_current = [](CaseResult const& r) { return r.quiet_loads_installing; };
Count const over_bound = [](CaseResult const& r) { return r.over_bound; };
Count const over_compiled = [](CaseResult const& r) { return r.over_compiled; };
Count const hung = [](CaseResult const& r) { return static_cast<long>(r.hung); };

// What folder a answers with both files at version 0. An item is T, the folder letter, the file
// number, v and a version of five digits, so Ta0v00001 is file 0 of folder a after its first save.
std::string const current_answer = "Ta0v00000,Ta1v00000";

// A load through these file steps by a worker that may compile twice.
std::function<void(Log&)> twice_allowed(std::vector<std::pair<std::string, double>> const& steps)
{
    // The steps are captured by value because the returned function is kept in the table and
    // called later, when a list written in place as the argument is long gone.
    return [steps](Log& log) {
        // The limit is kept by worker, and "w1" is the worker load uses by default, so it applies
        // to the load on the next line.
        log.input.compile_limit["w1"] = 2;
        log.load(100, 130, current_answer, steps);
    };
}

// Each count, over a small log that makes it count, and the logs it must
// excuse.
TEST(LoadStressCounts, EachCountCountsWhatItMustAndOnlyThat)
{
    struct Row {
        char const* what;
        std::function<void(Log&)> make;
        Count count;
        long expected;
        bool fault = true; // a count of what must not happen
    };
    // In the first rows a write takes file a0 from version 0 to 1 between 100 and 110 ms. A load
    // from 105 to 120 overlaps it and may answer the new version or leave the file out; a load
    // starting at 111 must answer version 1, so the old answer counts as stale.
    Row const rows[] = {
        // Never stale.
        {"an answer no state of the sources had", [](Log& log) { log.load(100, 110, "Ta0v00001,Ta1v00000"); }, stale,
         1},
        {"an answer of the new version while it was written",
         [](Log& log) { log.source(100, 110, 'a', 0, 0, 1).load(105, 120, "Ta0v00001,Ta1v00000"); }, stale, 0},
        {"an answer without the file being written (truncated)",
         [](Log& log) { log.source(100, 110, 'a', 0, 0, 1).load(105, 120, "Ta1v00000"); }, stale, 0},
        {"an answer of the old version after the write ended",
         [](Log& log) { log.source(100, 110, 'a', 0, 0, 1).load(111, 120, current_answer); }, stale, 1},

        // Refused only with cause: a change of what the sources say during
        // each compilation.
        {"refused with nothing changed", [](Log& log) { log.refused(100, 181, refusal, eight_compilations()); },
         refused_without_change, 1},
        {"refused with a save in its first compilation only",
         [](Log& log) { log.source(104, 105, 'a', 0, 0, 1).refused(100, 181, refusal, eight_compilations()); },
         refused_without_change, 1},
        {"refused with a save in each compilation",
         [](Log& log) { during_each(log).refused(100, 181, refusal, eight_compilations()); }, refused_without_change,
         0},
        {"refused with a touch (no text changed) in each compilation",
         [](Log& log) { during_each(log, 'a', false).refused(100, 181, refusal, eight_compilations()); },
         refused_without_change, 1},
        {"refused with a domain file put back in each compilation",
         [](Log& log) {
             for (int i = 0; i < 8; ++i) {
                 // Each of the eight compilations holds a change here, yet none of a source's
                 // text, so the refusal still counts. The same windows filled with saves excuse
                 // it.
                 log.put_back(104 + 10 * i, 105 + 10 * i, 'a');
             }
             log.refused(100, 181, refusal, eight_compilations());
         },
         refused_without_change, 1},
        {"refused with a save in each compilation of another folder, which it does not use",
         [](Log& log) { during_each(log.two_folders(false), 'b').refused(100, 181, refusal, eight_compilations()); },
         refused_without_change, 1},
        {"refused with a save in each compilation of the folder it uses",
         [](Log& log) { during_each(log.two_folders(true), 'b').refused(100, 181, refusal, eight_compilations()); },
         refused_without_change, 0},
        {"refused in other words, with a save in each compilation",
         [](Log& log) {
             // The verdict does not hang on the exact wording: this message is judged by the
             // changes in the log just like `refusal`, here excused and in the next row, with a
             // single save, not.
             during_each(log).refused(100, 181, "Cannot build domain:/s/a:\na0.qel changed in all 8 compilations",
                                      eight_compilations());
         },
         refused_without_change, 0},
        {"refused in other words, with a save in the first compilation only",
         [](Log& log) {
             // 104 to 105 ms lies in the first compilation, 100 to 110, and the seven after it saw
             // no change, which is not enough for a message that speaks of all eight.
             log.source(104, 105, 'a', 0, 0, 1)
                 .refused(100, 181, "Cannot build domain:/s/a:\na0.qel changed in all 8 compilations",
                          eight_compilations());
         },
         refused_without_change, 1},
        // A source removed while the compilation lists and reads the
        // folder, or cut short while it reads it: its build gives way and
        // the load compiles again, so a refusal saying so counts whatever
        // changed. The failing compilation began at its "compile" step.
        {"refused as a source vanished during its only compilation",
         [](Log& log) { log.source(101, 102, 'a', 0, 0, absent).refused(100, 120, source_gone, one_compilation); },
         refused_without_change, 1},
        {"refused as a source vanished before the load",
         [](Log& log) { log.source(90, 91, 'a', 0, 0, absent).refused(100, 120, source_gone, one_compilation); },
         refused_without_change, 1},
        {"refused as a source was cut short while read during its only compilation",
         [](Log& log) {
             log.source(101, 102, 'a', 0, 0, 1)
                 .refused(100, 120,
                          "Cannot build domain:/s/a:\napp:Cannot read file [/s/a/a0.qel]: it was cut short while it "
                          "was read",
                          one_compilation);
         },
         refused_without_change, 1},
        {"refused as a source vanished, with a syntax error saved during the load",
         [](Log& log) {
             // A syntax error on disk can excuse a refusal, as a later row shows. Here the message
             // speaks of the vanished file instead, so the broken a1 is no excuse.
             log.source(101, 102, 'a', 0, 0, absent)
                 .source(103, 104, 'a', 1, 0, broken)
                 .refused(100, 120, source_gone, one_compilation);
         },
         refused_without_change, 1},
        {"refused for changed sources, a source removed or added back in each compilation",
         [](Log& log) {
             for (int i = 0; i < 8; ++i) {
                 // Even rounds remove a0 and odd rounds add it back, so each round starts from the
                 // version the last one left. Only two states occur, but what the sources say
                 // changes in all eight compilations.
                 log.source(104 + 10 * i, 105 + 10 * i, 'a', 0, i % 2 == 0 ? 0 : absent, i % 2 == 0 ? absent : 0);
             }
             log.refused(100, 181, refusal, eight_compilations());
         },
         refused_without_change, 0},
        // Compilations that gave way before they wrote (a copy of the
        // domain file in progress) count, each on its own.
        {"refused after seven compilations gave way to a copy, with a save in the last only",
         [](Log& log) {
             // 172 to 172.5 ms lies in the eighth compilation alone, which began at 170. The seven
             // that gave way before it saw no source change, so the refusal counts.
             log.source(172, 172.5, 'a', 0, 0, 1).refused(100, 181, refusal_after_copies, gave_way_seven());
         },
         refused_without_change, 1},
        {"refused after seven compilations gave way to a copy, with a save in each",
         [](Log& log) { during_each(log).refused(100, 181, refusal_after_copies, gave_way_seven()); },
         refused_without_change, 0},
        {"refused for a syntax error on disk",
         [](Log& log) {
             // The broken version is complete at 101 ms, before the load starts at 110. What is on
             // disk is cause enough here; no change during the load is needed.
             log.source(100, 101, 'a', 0, 0, broken).refused(110, 120, "Cannot build domain:/s/a:\nerror");
         },
         refused_without_change, 0},

        // Converge.
        {"an earlier version answered after the changes ended",
         [](Log& log) {
             // The last change ends at 101 ms and the load starts at 200, so it has to answer
             // version 1 of a0, while current_answer still holds version 0.
             log.source(100, 101, 'a', 0, 0, 1).load(200, 210, current_answer);
             log.input.settled = {ms(101)};
         },
         after_end, 1},
        {"the last version answered after the changes ended",
         [](Log& log) {
             log.source(100, 101, 'a', 0, 0, 1).load(200, 210, "Ta0v00001,Ta1v00000");
             log.input.settled = {ms(101)};
         },
         after_end, 0},
        {"refused while running when a held compilation was let go",
         [](Log& log) {
             // The load runs from 90 to 300 ms, so it is under way at both times of `let_go`. Its
             // refusal then counts as a failure to converge, although a source did change while it
             // ran.
             log.source(100, 101, 'a', 0, 0, 1).refused(90, 300, refusal, {{"lock", 95}});
             log.input.let_go = {{ms(101), ms(200)}};
         },
         after_end, 1},

        // Quiet: a load of a current pair writes nothing.
        {"a file written by a load of a current pair",
         [](Log& log) { log.load(100, 200, current_answer).event(150, 151, IN_MODIFY, "domain.dom"); }, written, 1},
        {"a file opened for writing and closed unwritten",
         [](Log& log) { log.load(100, 200, current_answer).event(150, 151, IN_CLOSE_WRITE, "domain.dom"); }, written,
         0},
        {"a change's event read late by the watcher",
         [](Log& log) {
             // The event may have happened as early as 100.5 ms, while a0 was still being written,
             // so it can be the change's own. That it was read at 130, during the second load,
             // does not make it that load's doing.
             log.source(100, 101, 'a', 0, 0, 1)
                 .load(102, 104, "Ta0v00001,Ta1v00000", {{"current", 103}})
                 .load(105, 140, "Ta0v00001,Ta1v00000", {{"current", 106}})
                 .event(100.5, 130, IN_MODIFY, "a0.qel");
         },
         written, 0},
        {"a write of a build still running when the pair was found current",
         [](Log& log) {
             // The work file appears at 249 to 250 ms, between the lock at 240 and the rename at
             // 260 of the long load. The other load finding a current pair at 103 does not turn
             // that build's own file into an unexpected write.
             log.source(100, 101, 'a', 0, 0, 1)
                 .load(90, 300, "Ta0v00001,Ta1v00000", {{"lock", 240}, {"rename domain", 260}})
                 .load(102, 104, "Ta0v00001,Ta1v00000", {{"current", 103}})
                 .event(249, 250, IN_CREATE, ".domain.dom-1234.work");
         },
         written, 0},
        {"a rebuild after a dependency was put in place while a load found its pair current",
         [](Log& log) {
             log.two_folders(true).source(100, 101, 'b', 0, 0, 1);
             // Only b was saved, so the answer of a load of a keeps its own files at version 0 and
             // shows b's file 0 at version 1.
             std::string const answer = "Ta0v00000,Ta1v00000,Tb0v00001,Tb1v00000";
             log.load(102, 110, answer, {{"current", 103}, {"lock", 104}});
             log.installed(105, "/s/b", "B1", "B1", "old", "B2", "new");
             // The two finds, at 104 and 106 ms, lie on either side of B2 going in place at 105.
             // They do not show that a's pair, still built with B1, can stay, so the rebuild that
             // follows is legitimate.
             log.load(103, 108, answer, {{"current", 104}, {"current", 106}});
             log.load(111, 130, answer, {{"lock", 119}});
             log.installed(125, "/s/a", "A1", "A1", "a-with-B1", "A2", "a-with-B2");
             log.load(131, 135, answer, {{"current", 132}, {"current", 133}});
             // The file appears after the lock at 119 ms and before a's new pair goes in place at
             // 125, so it belongs to that rebuild and is not counted.
             log.event(119.5, 120, IN_CREATE, ".domain.dom-1234.work");
         },
         written, 0},
        {"a write after that rebuild",
         [](Log& log) {
             log.two_folders(true).source(100, 101, 'b', 0, 0, 1);
             std::string const answer = "Ta0v00000,Ta1v00000,Tb0v00001,Tb1v00000";
             log.load(102, 110, answer, {{"current", 103}, {"lock", 104}});
             log.installed(105, "/s/b", "B1", "B1", "old", "B2", "new");
             log.load(111, 130, answer, {{"lock", 119}});
             log.installed(125, "/s/a", "A1", "A1", "a-with-B1", "A2", "a-with-B2");
             log.load(131, 135, answer, {{"current", 132}, {"current", 133}});
             log.load(140, 160, answer, {{"current", 141}, {"current", 142}});
             // A2, built with B2, has been in place since 125 ms, and two loads have found both
             // pairs current since. Nothing is left to build at 145, so the same kind of work file
             // now counts.
             log.event(145, 146, IN_CREATE, ".domain.dom-1234.work");
         },
         written, 1},

        // One pair per change.
        {"a pair put in place over one of the same sources", [](Log& log) { log.one_pair("/s/a", "same", "same"); },
         extra, 1},
        {"a pair put in place over one of other sources",
         [](Log& log) {
             log.input.compiled_before = false;
             log.one_pair("/s/a", "old", "new");
         },
         extra, 0},
        {"a pair put in place over one of the same sources after a domain file was put back",
         [](Log& log) { log.put_back(90, 91, 'a').one_pair("/s/a", "same", "same"); }, extra, 0},
        {"a pair put in place over one of the same sources after a domain file was put back in another folder",
         [](Log& log) { log.two_folders(false).put_back(90, 91, 'b').one_pair("/s/a", "same", "same"); }, extra, 1},
        {"two pairs put in place within a microsecond, the second of the same sources",
         [](Log& log) {
             log.load(100, 120, current_answer, {{"lock", 105}});
             log.installed(110, "/s/a", "A1", "A1", "old", "A2", "new");
             log.load(101, 121, current_answer, {{"lock", 106}});
             // The second pair replaces A2, the id the first one put in place, so the ids show the
             // order even though the times are only 0.001 ms apart. It was built from "new" over
             // "new", which makes it the extra one.
             log.installed(110.001, "/s/a", "A2", "A2", "new", "A3", "new");
         },
         extra, 1},
        {"two pairs put in place within a microsecond are two",
         [](Log& log) {
             log.load(100, 120, current_answer, {{"lock", 105}});
             log.installed(110, "/s/a", "A1", "A1", "old", "A2", "new");
             log.load(101, 121, current_answer, {{"lock", 106}});
             // Here the sources differ both times, and neither pair may be lost for lying so close
             // to the other. The row turns `fault` off because a number of installs is a tally,
             // not a failure.
             log.installed(110.001, "/s/a", "A2", "A2", "new", "A3", "newer");
         },
         installs, 2, false},
        {"a pair put in place in a folder the worker did not name",
         [](Log& log) {
             log.input.compiled_before = false;
             // An empty folder name matches no folder of the case, and neither does "/s/x" in the
             // next row, so the install cannot be placed and is counted as unsure.
             log.one_pair("", "old", "new");
         },
         unsure_installs, 1},
        {"a pair put in place in a folder of another case",
         [](Log& log) {
             log.input.compiled_before = false;
             log.one_pair("/s/x", "old", "new");
         },
         unsure_installs, 1},
        {"a second pair where only the first was expected, within a microsecond",
         [](Log& log) {
             log.input.compiled_before = false;
             // Under this setting the first pair, put where none was (its three "before" texts are
             // empty), is expected. The second counts as extra even though its sources differ,
             // "two" over "one".
             log.input.extra = ExtraPairs::after_first;
             log.load(100, 120, current_answer, {{"lock", 105}});
             log.installed(110, "/s/a", "", "", "", "A1", "one");
             log.load(101, 121, current_answer, {{"lock", 106}});
             log.installed(110.001, "/s/a", "A1", "A1", "one", "A2", "two");
         },
         extra, 1},

        // Bounded.
        {"a load longer than the bound", [](Log& log) { log.load(100, 6000, current_answer); }, over_bound, 1},
        {"a worker that did not end", [](Log& log) { log.input.hung = 1; }, hung, 1},
        {"a load compiling three times where twice is allowed",
         twice_allowed({{"current", 110},
                        {"read domain", 111},
                        {"current", 120},
                        {"copy", 124},
                        {"lock", 125},
                        {"rename domain", 126}}),
         over_compiled, 1},
        {"a load compiling three times where twice is allowed, the first two giving way to a copy",
         twice_allowed(gave_way_twice), over_compiled, 1},
        {"a load compiling twice where twice is allowed, with a change of status in flight",
         [](Log& log) {
             // Both versions are 0, so this is a touch, and it lies inside the second compilation,
             // 111 to 120 ms. That excuses compiling again, whereas a touch does not excuse a
             // refusal.
             log.source(115, 116, 'a', 1, 0, 0);
             twice_allowed({{"current", 110}, {"read domain", 111}, {"current", 120}})(log);
         },
         over_compiled, 0},

        // Quiet: a load of a current pair compiles once per folder it loads
        // and goes to put no pair in place.
        {"a load of a current pair compiling twice where twice is allowed",
         twice_allowed({{"current", 110}, {"read domain", 111}, {"current", 120}}), over_compiled, 1},
        {"a load of a current pair compiling twice",
         [](Log& log) {
             // The load compiles from 101 to 105 and again from 110 to 112 ms, but it loads folder
             // a alone and nothing changed, so one compilation is all it may have. No limit is set
             // for the worker here.
             log.load(100, 130, current_answer,
                      {{"compile", 101}, {"current", 105}, {"read domain", 106}, {"compile", 110}, {"current", 112}});
         },
         over_compiled, 1},
        {"a load of a current pair compiling once per folder of two",
         [](Log& log) {
             // The steps follow the same pattern as in the row above, but a uses b, so two folders
             // are loaded and two compilations are in order. The third one in the next row is too
             // many.
             log.two_folders(true).load(100, 130, "Ta0v00000,Ta1v00000,Tb0v00000,Tb1v00000",
                                        {{"compile", 101}, {"current", 105}, {"compile", 110}, {"current", 112}});
         },
         over_compiled, 0},
        {"a load of a current pair compiling three times, in a folder using another",
         [](Log& log) {
             log.two_folders(true).load(100, 130, "Ta0v00000,Ta1v00000,Tb0v00000,Tb1v00000",
                                        {{"compile", 101},
                                         {"current", 105},
                                         {"compile", 110},
                                         {"current", 112},
                                         {"compile", 120},
                                         {"current", 122}});
         },
         over_compiled, 1},
        {"the first load after a change compiling twice before it puts its pair in place",
         [](Log& log) {
             // The save ended just before the load, so its pair was not current and the rule of
             // one compilation per folder does not hold it: the first, from 103 ms, gives way and
             // the second, from 110, puts the pair in place.
             log.source(100, 101, 'a', 0, 0, 1)
                 .load(102, 130, "Ta0v00001,Ta1v00000",
                       {{"compile", 103}, {"work copy", 104}, {"compile", 110}, {"copy", 111}, {"lock", 112}})
                 .installed(113, "/s/a", "A1", "A1", "old", "A2", "new");
         },
         over_compiled, 0},
        {"a load of a current pair going to put a pair in place, giving way before it writes",
         [](Log& log) {
             // No rename follows the lock, so nothing was put in place, but going for it is
             // already what counts, as no change in the log called for a new pair.
             log.load(100, 130, current_answer, {{"compile", 101}, {"copy", 105}, {"lock", 106}});
         },
         installing_while_current, 1},
        {"a load going to put a pair in place after a change, then one finding it current",
         [](Log& log) {
             // The first load has a cause for its lock at 112 ms, the save at 100 to 101. The
             // second one takes no lock and only finds the new pair current.
             log.source(100, 101, 'a', 0, 0, 1)
                 .load(102, 130, "Ta0v00001,Ta1v00000", {{"compile", 103}, {"copy", 111}, {"lock", 112}})
                 .installed(113, "/s/a", "A1", "A1", "old", "A2", "new")
                 .load(131, 140, "Ta0v00001,Ta1v00000", {{"compile", 132}, {"current", 133}});
         },
         installing_while_current, 0},
    };
    for (Row const& row : rows) {
        // The rows share the same expectations below, so without this trace a failure would not
        // tell which row it came from.
        SCOPED_TRACE(row.what);
        Log log;
        row.make(log);
        CaseResult const result = analyse(log.input);
        EXPECT_EQ(row.count(result), row.expected);
        if (row.fault) {
            // The case as a whole must fail exactly when the row expects its count above zero. A
            // row expecting 0 thus also shows that nothing else in its log makes the case fail.
            EXPECT_EQ(result.failed(), row.expected > 0);
        }
    }
}

// A compilation begins at the loader's "compile" step (in a log without
// them, after the step before its first) and ends where its build found the
// pair current or put its pair in place; steps of reading the domain file,
// or named anew, end none.
TEST(LoadStressCounts, CompilationsReadFromFileSteps)
{
    struct Row {
        std::vector<std::pair<std::string, double>> steps;
        std::vector<std::pair<double, double>> compilations;
    };
    // The loads run from 100 to 200 ms, which is where those numbers come from: 100 where no step
    // precedes a compilation, 200 where no step ends it. A lock without a rename gave way and
    // lasts to the next step, so a lock at 110 and a "current" at 150 give 100 to 150 and an
    // overlapping 110 to 150. Reading steps move the next start: after "read rules" at 112, the
    // compilation found current at 130 runs from 112.
    Row const rows[] = {
        {{}, {}},
        {{{"current", 110}, {"read domain", 112}}, {{100, 110}}},
        {{{"copy", 110}, {"lock", 111}, {"link", 112}, {"rename companion", 113}, {"rename domain", 114}},
         {{100, 114}}},
        // Gave way under the lock: up to the next step.
        {{{"lock", 110}, {"current", 150}, {"read domain", 151}}, {{100, 150}, {110, 150}}},
        {{{"lock", 110}}, {{100, 200}}},
        {{{"current", 110},
          {"read domain", 111},
          {"read rules", 112},
          {"current", 130},
          {"copy", 140},
          {"a step named later", 141},
          {"lock", 142},
          {"rename companion", 143},
          {"rename domain", 144}},
         {{100, 110}, {112, 130}, {130, 144}}},
        // From the loader's "compile" steps: a compilation that gave way
        // before it wrote ends at the next step.
        {gave_way_twice, {{101, 110}, {110, 120}, {120, 122}}},
        {{{"compile", 101}, {"copy", 105}, {"lock", 106}, {"compile", 150}, {"work copy", 151}},
         {{101, 150}, {150, 200}}},
        {{{"compile", 101},
          {"work copy", 102},
          {"copy", 105},
          {"lock", 106},
          {"rename companion", 107},
          {"rename domain", 108},
          {"read domain", 109},
          {"read rules", 110}},
         {{101, 108}}},
    };
    for (Row const& row : rows) {
        Load load;
        load.start = ms(100);
        load.end = ms(200);
        for (auto const& [name, time] : row.steps) {
            // Only the step log is filled, not the tallies that Log keeps beside it, so the
            // compilations have to come from the names and times themselves.
            load.step_log.push_back({ms(time), name});
        }
        std::vector<Compilation> const found = compilations_of(load);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the length of one.
        ASSERT_EQ(found.size(), row.compilations.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].begin, ms(row.compilations[i].first)) << i;
            EXPECT_EQ(found[i].end, ms(row.compilations[i].second)) << i;
        }
    }
}

// What a worker logs is what the analysis reads: the installs and file
// steps of each load, its answer written once per engine while it stays.
TEST(LoadStressCounts, WorkerLogReadsBack)
{
    char path[] = "/tmp/load-stress-log-XXXXXX";
    // mkstemp writes the name it chose over the six X, so the path must be a writable array. Only
    // the name is used afterwards; the descriptor is closed before the log is written by path.
    int const fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    Load first;
    first.worker = "w1";
    first.engine = 2;
    first.start = ms(100);
    first.end = ms(130);
    first.ok = true;
    first.answer = "Ta0v00001";
    first.steps.install = 1;
    first.step_log = {
        {ms(110), "lock"}, {ms(111), "rename companion"}, {ms(112), "rename domain"}, {ms(113), "read domain"}};
    // The folder name holds a tab, the character that also separates the fields of the "W" line
    // below. It must come back as part of the name and not split the record.
    first.installs = {{ms(112), "/s/a\tb", "A1", "A1", "x", "A2", "y"}};
    Load second = first;
    second.start = ms(140);
    second.end = ms(150);
    second.step_log = {{ms(141), "current"}};
    second.installs.clear();
    Load refused = second;
    refused.ok = false;
    refused.answer.clear();
    // The message holds a line break although the log is made of lines, so reading it back whole
    // depends on how the worker's format writes it.
    refused.message = "Cannot build domain:/s/a:\nits sources changed";
    std::string const text =
        format_load(first, "") + format_load(second, first.answer) + format_load(refused, second.answer);
    ASSERT_TRUE(write_file(path, "W\tw1\t1\t3\t0\n" + text));
    std::vector<Load> const read = read_loads(path);
    ::unlink(path);
    // The "W" line written ahead of the loads must not turn into an entry of its own: three
    // formatted loads give three back.
    ASSERT_EQ(read.size(), 3U);
    // The second load was formatted with the answer before it, which is the same, so the reader
    // has to supply the text from the first load.
    EXPECT_EQ(read[1].answer, first.answer);
    EXPECT_EQ(read[2].message, refused.message);
    ASSERT_EQ(read[0].installs.size(), 1U);
    EXPECT_EQ(read[0].installs[0].folder, "/s/a\tb");
    EXPECT_EQ(read[0].installs[0].after_for, "A2");
    EXPECT_TRUE(read[1].installs.empty());
    ASSERT_EQ(read[0].step_log.size(), 4U);
    EXPECT_EQ(read[0].step_log[1].name, "rename companion");
    EXPECT_EQ(read[0].step_log[1].time, ms(111));
    // The lock at 110 ms and the renames up to 112 are one compilation, and "read domain" at 113
    // starts no other. The refused load kept the single "current" step copied from the second,
    // which also makes one.
    EXPECT_EQ(compilations_of(read[0]).size(), 1U);
    EXPECT_EQ(compilations_of(read[2]).size(), 1U);
}

} // namespace
