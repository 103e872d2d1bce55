#include "analysis.hpp"

#include <sys/inotify.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

namespace load_stress {

namespace {

// What the folders may hold at a moment.
class History {
public:
    History(std::map<char, std::vector<int>> const& initial, std::vector<Change> const& changes)
        : initial_(initial), changes_(changes)
    {
        for (Change const& change : changes_) {
            for (FileChange const& file : change.files) {
                per_file_[{file.letter, file.file}].push_back({change.begin, change.end, file.before, file.after});
            }
        }
    }

    // The versions file `file` of folder `letter` may hold at `time`.
    void allowed(char letter, int file, std::int64_t time, std::vector<int>& out) const
    {
        out.clear();
        auto const found = per_file_.find({letter, file});
        int settled = version_at_start(letter, file);
        if (found != per_file_.end()) {
            auto const& list = found->second;
            auto it = std::upper_bound(list.begin(), list.end(), time,
                                       [](std::int64_t t, Span const& span) { return t < span.begin; });
            if (it != list.begin()) {
                Span const& last = *std::prev(it);
                if (time <= last.end) {
                    out = {last.before, last.after, absent};
                    return;
                }
                settled = last.after;
            }
        }
        out = {settled};
    }

    // The changes that overlap [begin, end].
    std::pair<std::size_t, std::size_t> overlapping(std::int64_t begin, std::int64_t end) const
    {
        auto const first = std::lower_bound(changes_.begin(), changes_.end(), begin,
                                            [](Change const& change, std::int64_t t) { return change.end < t; });
        auto last = first;
        while (last != changes_.end() && last->begin <= end) {
            ++last;
        }
        return {static_cast<std::size_t>(first - changes_.begin()), static_cast<std::size_t>(last - changes_.begin())};
    }

    // How many changes began at or before `time`: a settled state's index.
    std::size_t changes_before(std::int64_t time) const
    {
        return static_cast<std::size_t>(
            std::upper_bound(changes_.begin(), changes_.end(), time,
                             [](std::int64_t t, Change const& change) { return t < change.begin; }) -
            changes_.begin());
    }

    std::vector<Change> const& changes() const { return changes_; }
    std::map<char, std::vector<int>> const& initial() const { return initial_; }

private:
    struct Span {
        std::int64_t begin;
        std::int64_t end;
        int before;
        int after;
    };

    int version_at_start(char letter, int file) const
    {
        auto const found = initial_.find(letter);
        if (found == initial_.end() || file >= static_cast<int>(found->second.size())) {
            return absent;
        }
        return found->second[static_cast<std::size_t>(file)];
    }

    std::map<char, std::vector<int>> const& initial_;
    std::vector<Change> const& changes_;
    std::map<std::pair<char, int>, std::vector<Span>> per_file_;
};

int answered(Answer const& answer, char letter, int file)
{
    auto const folder = answer.find(letter);
    if (folder == answer.end()) {
        return absent;
    }
    auto const version = folder->second.find(file);
    return version == folder->second.end() ? absent : version->second;
}

// The moments of [begin, end] at which what the folders may hold differs.
std::vector<std::int64_t> moments(History const& history, std::int64_t begin, std::int64_t end)
{
    std::vector<std::int64_t> times{begin, end};
    auto const [first, last] = history.overlapping(begin, end);
    for (std::size_t i = first; i < last; ++i) {
        for (std::int64_t const t : {history.changes()[i].begin, history.changes()[i].end}) {
            if (t > begin && t < end) {
                times.push_back(t);
            }
        }
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::size_t const bounds = times.size();
    for (std::size_t i = 0; i + 1 < bounds; ++i) {
        times.push_back(times[i] + (times[i + 1] - times[i]) / 2);
    }
    return times;
}

// Whether at some moment of [begin, end] every file of folder `letter` may
// hold what the answer says.
bool answer_held(History const& history, char letter, Answer const& answer, std::int64_t begin, std::int64_t end)
{
    int const files = static_cast<int>(history.initial().at(letter).size());
    std::vector<int> allowed;
    for (std::int64_t const t : moments(history, begin, end)) {
        bool all = true;
        for (int file = 0; file < files && all; ++file) {
            history.allowed(letter, file, t, allowed);
            all = std::find(allowed.begin(), allowed.end(), answered(answer, letter, file)) != allowed.end();
        }
        if (all) {
            return true;
        }
    }
    return false;
}

bool error_possible(History const& history, std::int64_t begin, std::int64_t end)
{
    std::vector<int> allowed;
    for (std::int64_t const t : moments(history, begin, end)) {
        for (auto const& [letter, versions] : history.initial()) {
            for (int file = 0; file < static_cast<int>(versions.size()); ++file) {
                history.allowed(letter, file, t, allowed);
                if (std::find(allowed.begin(), allowed.end(), broken) != allowed.end()) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The settled versions at `time` (no change in progress), as an answer.
Answer state_at(History const& history, std::int64_t time)
{
    Answer state;
    std::vector<int> allowed;
    for (auto const& [letter, versions] : history.initial()) {
        for (int file = 0; file < static_cast<int>(versions.size()); ++file) {
            history.allowed(letter, file, time, allowed);
            if (allowed.size() == 1 && allowed[0] != absent) {
                state[letter][file] = allowed[0];
            }
        }
    }
    return state;
}

bool same_state(Answer const& a, Answer const& b, std::map<char, std::vector<int>> const& letters)
{
    for (auto const& [letter, versions] : letters) {
        for (int file = 0; file < static_cast<int>(versions.size()); ++file) {
            if (answered(a, letter, file) != answered(b, letter, file)) {
                return false;
            }
        }
    }
    return true;
}

bool holds_error(History const& history, std::int64_t time)
{
    std::vector<int> allowed;
    for (auto const& [letter, versions] : history.initial()) {
        for (int file = 0; file < static_cast<int>(versions.size()); ++file) {
            history.allowed(letter, file, time, allowed);
            if (allowed.size() == 1 && allowed[0] == broken) {
                return true;
            }
        }
    }
    return false;
}

std::string shorten(std::string text, std::vector<std::string> const& folders)
{
    for (std::string const& folder : folders) {
        for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
            text.replace(at, folder.size(), "<folder>");
        }
    }
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// A work file's name without its unique part: ".domain.dom-<uuid>.work"
// reads ".domain.dom-*.work".
std::string name_kind(std::string const& name)
{
    auto const dash = name.find('-');
    if (name.empty() || name[0] != '.' || dash == std::string::npos) {
        return name;
    }
    auto const dot = name.find('.', dash);
    return name.substr(0, dash) + "-*" + (dot == std::string::npos ? "" : name.substr(dot));
}

// The folder a refusal names ("Cannot build domain:<folder>:..."), by
// letter; 0 when it names none of the case's.
char refused_folder(std::string const& message, std::map<char, std::string> const& paths)
{
    char found = 0;
    std::size_t longest = 0;
    for (auto const& [letter, path] : paths) {
        auto const at = message.find(path);
        if (at == std::string::npos || path.size() <= longest) {
            continue;
        }
        std::size_t const after = at + path.size();
        if (after == message.size() || message[after] == ':' || message[after] == '\n' || message[after] == '/') {
            found = letter;
            longest = path.size();
        }
    }
    return found;
}

// The folder and those it uses, directly or not.
std::set<char> used_by(char letter, std::map<char, std::vector<char>> const& uses)
{
    std::set<char> out{letter};
    std::vector<char> pending{letter};
    while (!pending.empty()) {
        char const next = pending.back();
        pending.pop_back();
        auto const found = uses.find(next);
        if (found == uses.end()) {
            continue;
        }
        for (char const used : found->second) {
            if (out.insert(used).second) {
                pending.push_back(used);
            }
        }
    }
    return out;
}

// How many compilations a refusal for changed sources says it made; 0 when
// it says no number.
std::size_t compilations_said(std::string const& message)
{
    auto const at = message.find(" compilations");
    if (at == std::string::npos) {
        return 0;
    }
    std::size_t digits = at;
    while (digits > 0 && message[digits - 1] >= '0' && message[digits - 1] <= '9') {
        --digits;
    }
    return digits == at ? 0 : static_cast<std::size_t>(std::stoul(message.substr(digits, at - digits)));
}

// A refusal for sources changing during its compilations (in whatever
// words, when it says how many).
bool refused_for_changes(std::string const& message)
{
    return message.find("changed during each") != std::string::npos ||
           message.find("compilations in a row") != std::string::npos || compilations_said(message) > 0;
}

// A refusal saying that a file was gone when the build opened it, or cut
// short while the build read it. A build that meets either gives way, as
// for sources changed under it, and its load compiles again: such a refusal
// is the library's fault whatever changed meanwhile (after eight such
// compilations the refusal is for changed sources, in those words).
bool refused_for_a_file_gone(std::string const& message)
{
    return message.find("No such file or directory") != std::string::npos ||
           message.find("cut short while it was read") != std::string::npos;
}

// Whether what a source of the folders `letters` says changed during
// [begin, end] (a change overlapping it).
bool text_changed(std::vector<Change> const& changes, std::set<char> const& letters, std::int64_t begin,
                  std::int64_t end)
{
    for (Change const& change : changes) {
        if (change.begin > end || change.end < begin) {
            continue;
        }
        for (FileChange const& file : change.files) {
            if (file.text_changed() && letters.count(file.letter) != 0) {
                return true;
            }
        }
    }
    return false;
}

// A refusal is excused when the sources of the refused folder, or of
// folders it uses, changed during each of its compilations: those a
// refusal for changed sources counts (the last ones of the load), or the
// one that failed (the last, from its "compile" step to the load's end;
// without such steps, the load). One for a file gone or cut short is not.
bool refusal_excused(Load const& load, CaseInput const& input, std::set<char> const& letters)
{
    std::vector<Compilation> compilations = compilations_of(load);
    if (!refused_for_changes(load.message)) {
        if (refused_for_a_file_gone(load.message)) {
            return false;
        }
        bool const started = std::any_of(load.step_log.begin(), load.step_log.end(),
                                         [](Step const& step) { return step.name == "compile"; });
        compilations = {{started ? compilations.back().begin : load.start, load.end}};
    }
    std::size_t const said = compilations_said(load.message);
    if (said > 0 && said < compilations.size()) {
        compilations.erase(compilations.begin(), compilations.end() - static_cast<std::ptrdiff_t>(said));
    }
    if (compilations.empty()) {
        compilations.push_back({load.start, load.end});
    }
    return std::all_of(compilations.begin(), compilations.end(), [&](Compilation const& compilation) {
        return text_changed(input.changes, letters, compilation.begin, compilation.end);
    });
}

int compilation_count(Load const& load)
{
    return load.step_log.empty() ? load.steps.current + load.steps.install
                                 : static_cast<int>(compilations_of(load).size());
}

std::string describe(Load const& load, std::int64_t begin)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s/%d at %.3f s for %.3f s (found current %d, installs tried %d, renamed %d)",
                  load.worker.c_str(), load.engine, seconds(load.start - begin), seconds(load.end - load.start),
                  load.steps.current, load.steps.install, load.steps.renamed);
    return text;
}

} // namespace

CaseResult analyse(CaseInput const& input)
{
    CaseResult result;
    result.name = input.name;
    result.title = input.title;
    result.hung = input.hung;
    result.notes = input.notes;
    result.changes = static_cast<long>(input.changes.size());
    History const history(input.initial, input.changes);

    std::vector<Load> loads = input.loads;
    std::sort(loads.begin(), loads.end(), [](Load const& a, Load const& b) { return a.start < b.start; });
    result.loads = static_cast<long>(loads.size());
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = 0;

    // A load that overlaps no change is checked against one state: its
    // verdict is kept per answer text and state.
    std::map<std::pair<std::string, std::size_t>, bool> held_cache;
    std::map<std::string, long> refusals;
    long refused_with_change = 0;
    long refused_for_error = 0;
    Steps refused_steps;
    std::vector<std::string> samples_stale;
    std::vector<std::string> samples_refused;
    for (Load const& load : loads) {
        first = std::min(first, load.start);
        last = std::max(last, load.end);
        double const took = seconds(load.end - load.start);
        result.max_load = std::max(result.max_load, took);
        if (input.bound > 0 && load.end - load.start > input.bound) {
            ++result.over_bound;
        }
        auto const [from, to] = history.overlapping(load.start, load.end);
        bool const changed = from != to;
        result.most_compilations = std::max(result.most_compilations, compilation_count(load));
        if (!load.ok) {
            ++result.refused;
            std::string const message = shorten(load.message, input.folders);
            ++refusals[message];
            refused_steps.current += load.steps.current;
            refused_steps.install += load.steps.install;
            refused_steps.renamed += load.steps.renamed;
            char const folder = refused_folder(load.message, input.paths);
            std::set<char> letters;
            if (folder != 0) {
                letters = used_by(folder, input.uses);
            } else {
                for (auto const& entry : input.initial) {
                    letters.insert(entry.first);
                }
            }
            if (!refused_for_changes(load.message) && !refused_for_a_file_gone(load.message) &&
                error_possible(history, load.start, load.end)) {
                ++refused_for_error;
            } else if (refusal_excused(load, input, letters)) {
                ++refused_with_change;
            } else {
                ++result.refused_without_change;
                if (samples_refused.size() < 5) {
                    samples_refused.push_back(describe(load, input.begin) + ": " + message);
                }
            }
            continue;
        }
        ++result.ok;
        Answer const answer = parse_answer(load.answer);
        bool stale = false;
        for (auto const& [letter, versions] : input.initial) {
            bool held = false;
            if (!changed) {
                auto const key =
                    std::make_pair(std::string(1, letter) + load.answer, history.changes_before(load.start));
                auto const cached = held_cache.find(key);
                held = cached != held_cache.end()
                           ? cached->second
                           : (held_cache[key] = answer_held(history, letter, answer, load.start, load.end));
            } else {
                held = answer_held(history, letter, answer, load.start, load.end);
            }
            stale = stale || !held;
        }
        if (stale) {
            ++result.stale;
            if (samples_stale.size() < 5) {
                samples_stale.push_back(describe(load, input.begin) + " answered " + load.answer);
            }
        }
    }
    if (!loads.empty()) {
        result.duration = seconds(last - first);
        result.loads_per_second = result.duration > 0 ? static_cast<double>(result.loads) / result.duration : 0;
    }

    // Loads that began once the sources had settled and ended before the
    // next change must answer what the sources hold.
    std::vector<std::string> samples_unsettled;
    for (std::int64_t const settled : input.settled) {
        std::size_t const next = history.changes_before(settled);
        std::int64_t const until = next < input.changes.size() ? input.changes[next].begin : input.end;
        // Just after the change: at its end it may still be in progress.
        Answer const state = state_at(history, settled + 1);
        bool const error = holds_error(history, settled + 1);
        for (Load const& load : loads) {
            if (load.start < settled || load.end > until) {
                continue;
            }
            if (error ? load.ok : !load.ok || !same_state(parse_answer(load.answer), state, input.initial)) {
                ++result.after_end;
                if (samples_unsettled.size() < 5) {
                    samples_unsettled.push_back(
                        describe(load, input.begin) + " " +
                        (load.ok ? "answered " + load.answer : "refused: " + shorten(load.message, input.folders)));
                }
            }
        }
    }

    // A load still running when a held compilation was let go had
    // compilations after the last change: it must not be refused.
    for (auto const& [last_change, released] : input.let_go) {
        for (Load const& load : loads) {
            if (!load.ok && load.start < last_change && load.end > released) {
                ++result.after_end;
                if (samples_unsettled.size() < 5) {
                    samples_unsettled.push_back(describe(load, input.begin) + " running when its hold was let go: " +
                                                shorten(load.message, input.folders));
                }
            }
        }
    }

    // The pairs put in place, by when.
    struct Placed {
        Install const* install;
        Load const* load;
        char letter;
    };
    std::vector<Placed> placed;
    std::map<std::string, char> letter_of_path;
    for (auto const& [letter, path] : input.paths) {
        letter_of_path[path] = letter;
    }
    for (Load const& load : loads) {
        for (Install const& install : load.installs) {
            auto const found = letter_of_path.find(install.folder);
            char const letter = found != letter_of_path.end() ? found->second
                                : input.paths.empty() && input.initial.size() == 1 && !install.folder.empty()
                                    ? input.initial.begin()->first
                                    : 0;
            placed.push_back({&install, &load, letter});
        }
    }
    std::sort(placed.begin(), placed.end(),
              [](Placed const& a, Placed const& b) { return a.install->time < b.install->time; });
    std::vector<std::int64_t> placed_at;
    for (Placed const& pair : placed) {
        placed_at.push_back(pair.install->time);
    }
    auto placed_during = [&](std::int64_t begin, std::int64_t end) {
        auto const at = std::lower_bound(placed_at.begin(), placed_at.end(), begin);
        return at != placed_at.end() && *at <= end;
    };

    // Files written by loads of a current pair. After each change (or from
    // the start, when the pair was compiled before), the pair is current
    // once a load answered the sources without putting a pair in place and
    // with none put in place during it (a dependency put in place makes the
    // next load rebuild the domain that uses it); if no such load found its
    // pair current at once, one that answered them all the same. A write
    // counts when it certainly happened after that and after every load that
    // began before it (compilations still at work), before the next change,
    // while a load ran.
    std::vector<std::int64_t> load_ends_max; // the latest end of the loads up to each, by start
    for (Load const& load : loads) {
        load_ends_max.push_back(std::max(load_ends_max.empty() ? load.end : load_ends_max.back(), load.end));
    }
    // The first load that starts at `time` or later.
    auto starting_at = [&](std::int64_t time) {
        return std::lower_bound(loads.begin(), loads.end(), time,
                                [](Load const& load, std::int64_t t) { return load.start < t; });
    };
    auto load_running = [&](std::int64_t begin, std::int64_t end) {
        auto const past = std::upper_bound(loads.begin(), loads.end(), end,
                                           [](std::int64_t t, Load const& load) { return t < load.start; });
        return past != loads.begin() && load_ends_max[static_cast<std::size_t>(past - loads.begin()) - 1] >= begin;
    };
    std::vector<FolderEvent> events = input.events;
    std::sort(events.begin(), events.end(), [](FolderEvent const& a, FolderEvent const& b) { return a.time < b.time; });
    std::map<std::string, std::pair<long, std::int64_t>> written_kinds; // count, first time
    long opened_for_writing = 0;
    long compilations = 0;
    std::vector<bool> quiet(loads.size(), false); // by index in `loads`
    for (std::size_t i = 0; i <= input.changes.size(); ++i) {
        std::int64_t const from = i == 0 ? input.begin : input.changes[i - 1].end;
        std::int64_t const to = i < input.changes.size() ? input.changes[i].begin : input.end + 1;
        std::int64_t current_at = std::numeric_limits<std::int64_t>::max();
        if (i == 0 && input.compiled_before) {
            current_at = from;
        } else {
            Answer const state = state_at(history, from + 1);
            std::int64_t answered_at = std::numeric_limits<std::int64_t>::max();
            for (auto load = starting_at(from); load != loads.end() && load->start < to; ++load) {
                if (load->ok && load->end < to && !placed_during(load->start, load->end) &&
                    same_state(parse_answer(load->answer), state, input.initial)) {
                    answered_at = std::min(answered_at, load->end);
                    if (load->steps.install == 0) {
                        current_at = std::min(current_at, load->end);
                    }
                }
            }
            if (current_at == std::numeric_limits<std::int64_t>::max()) {
                current_at = answered_at;
            }
            if (current_at == std::numeric_limits<std::int64_t>::max()) {
                continue;
            }
        }
        std::int64_t quiet_from = current_at;
        if (auto const began = starting_at(current_at); began != loads.begin()) {
            quiet_from = std::max(quiet_from, load_ends_max[static_cast<std::size_t>(began - loads.begin()) - 1]);
        }
        if (quiet_from >= to) {
            continue;
        }
        auto first_event = std::lower_bound(events.begin(), events.end(), quiet_from,
                                            [](FolderEvent const& event, std::int64_t t) { return event.time < t; });
        for (auto event = first_event; event != events.end() && event->time < to; ++event) {
            if (event->after < quiet_from || !load_running(event->after, event->time)) {
                continue;
            }
            // Closing a file opened for writing changes nothing by itself.
            if ((event->mask & ~std::uint32_t(IN_CLOSE_WRITE)) == 0) {
                ++opened_for_writing;
            } else {
                ++result.written;
                auto& kind = written_kinds[Watcher::describe(event->mask) + " " + name_kind(event->name)];
                if (kind.first++ == 0) {
                    kind.second = event->time;
                }
            }
        }
        for (auto load = starting_at(quiet_from); load != loads.end() && load->start < to; ++load) {
            if (load->end < to) {
                quiet[static_cast<std::size_t>(load - loads.begin())] = true;
                ++result.quiet_loads;
                compilations += compilation_count(*load);
                if (load->steps.install > 0) {
                    ++result.quiet_loads_installing;
                }
            }
        }
    }
    if (result.quiet_loads > 0) {
        result.compilations_per_quiet_load =
            static_cast<double>(compilations) / static_cast<double>(result.quiet_loads);
    }

    // Loads compiling more often than allowed: a load of a current pair
    // once per folder it answers (each folder of the case); any other load
    // as its worker's limit says, if any.
    int const once = static_cast<int>(input.initial.size());
    std::vector<std::string> samples_compiled;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        Load const& load = loads[i];
        auto const limit = input.compile_limit.find(load.worker);
        int const allowed = quiet[i]                             ? once
                            : limit != input.compile_limit.end() ? limit->second
                                                                 : std::numeric_limits<int>::max();
        int const compiled = compilation_count(load);
        if (compiled > allowed) {
            ++result.over_compiled;
            if (samples_compiled.size() < 5) {
                samples_compiled.push_back(describe(load, input.begin) + ": " + std::to_string(compiled) +
                                           " compilations" + (quiet[i] ? " of a current pair" : ""));
            }
        }
    }

    // Pairs put in place beyond what the changes called for.
    std::vector<std::string> samples_extra;
    std::map<char, std::vector<std::int64_t>> placed_in;
    std::map<char, long> installs_per_folder;
    for (Placed const& pair : placed) {
        Install const& install = *pair.install;
        ++result.installs;
        if (pair.letter == 0) {
            ++result.unsure_installs;
            continue;
        }
        auto& earlier = placed_in[pair.letter];
        long const count = ++installs_per_folder[pair.letter];
        bool extra = false;
        switch (input.extra) {
        case ExtraPairs::same_build: {
            // A domain file of this folder put back since the last pair put in
            // place before the load began leaves no pair of one build there
            // (the build that finds it replaces whatever it finds).
            auto const before_load = std::lower_bound(earlier.begin(), earlier.end(), pair.load->start);
            std::int64_t const since = before_load == earlier.begin() ? 0 : *std::prev(before_load);
            bool const put_back = std::any_of(input.changes.begin(), input.changes.end(), [&](Change const& change) {
                return change.put_back && change.folder == pair.letter && change.end >= since &&
                       change.begin <= install.time;
            });
            extra = !put_back && install.before_consistent() && install.before_from == install.after_from;
            break;
        }
        case ExtraPairs::any:
            extra = true;
            break;
        case ExtraPairs::after_first:
            extra = count > 1;
            break;
        }
        earlier.push_back(install.time);
        if (extra) {
            ++result.extra;
            if (samples_extra.size() < 5) {
                char text[240];
                std::snprintf(text, sizeof text, "pair %s put in place at %.3f s in folder %c by %s, replacing %s",
                              install.after_for.c_str(), seconds(install.time - input.begin), pair.letter,
                              pair.load->worker.c_str(), install.before_domain.c_str());
                samples_extra.push_back(text);
            }
        }
    }

    auto note = [&](std::string const& text) { result.notes.push_back(text); };
    {
        std::ostringstream line;
        line << result.loads << " loads (" << result.ok << " answered, " << result.refused << " refused), "
             << result.changes << " changes, " << result.installs << " pairs put in place";
        if (result.unsure_installs > 0) {
            line << " (" << result.unsure_installs << " in a folder that could not be told)";
        }
        note(line.str());
    }
    if (result.quiet_loads > 0) {
        char text[200];
        std::snprintf(
            text, sizeof text,
            "%ld loads of a current pair: %.2f compilations per load, %ld of them went to put a pair in place",
            result.quiet_loads, result.compilations_per_quiet_load, result.quiet_loads_installing);
        note(text);
    }
    if (result.refused > 0) {
        std::ostringstream line;
        line << "refusals: " << refused_for_error << " for an error in the sources, " << refused_with_change
             << " with a change inside the load, " << result.refused_without_change << " with none; refused loads' "
             << "compilations: found current " << refused_steps.current << ", went to install " << refused_steps.install
             << ", renamed " << refused_steps.renamed;
        note(line.str());
        for (auto const& [message, count] : refusals) {
            note("  " + std::to_string(count) + " x " + message);
        }
    }
    for (std::string const& sample : samples_refused) {
        note("refused without the sources changing in each compilation: " + sample);
    }
    for (std::string const& sample : samples_stale) {
        note("stale: " + sample);
    }
    for (std::string const& sample : samples_unsettled) {
        note("after the changes ended: " + sample);
    }
    if (!input.compile_limit.empty() || result.quiet_loads > 0) {
        note("at most " + std::to_string(result.most_compilations) + " compilations in a load; " +
             std::to_string(result.over_compiled) + " loads compiled more often than allowed");
    }
    for (std::string const& sample : samples_compiled) {
        note("compiled too often: " + sample);
    }
    for (std::string const& sample : samples_extra) {
        note("extra: " + sample);
    }
    for (auto const& [kind, first_seen] : written_kinds) {
        char first[64];
        std::snprintf(first, sizeof first, " (first at %.3f s)", seconds(first_seen.second - input.begin));
        note("written while current: " + std::to_string(first_seen.first) + " x " + kind + first);
    }
    if (opened_for_writing > 0) {
        note("while current, files were opened for writing and closed " + std::to_string(opened_for_writing) +
             " times (nothing written)");
    }
    if (result.over_bound > 0) {
        note(std::to_string(result.over_bound) + " loads took longer than the bound");
    }
    if (result.hung > 0) {
        note(std::to_string(result.hung) + " workers did not end and were killed");
    }
    return result;
}

} // namespace load_stress
