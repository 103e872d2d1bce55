#pragma once
// What the cases share: the rule text of a version, the plan of a worker
// process, a worker driven by commands, and a case's folders, workers,
// watcher and logs up to its analysis.

#include "analysis.hpp"
#include "cases.hpp"
#include "common.hpp"
#include "pair_files.hpp"
#include "sources.hpp"
#include "watcher.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace load_stress {

constexpr std::int64_t second = 1000000000;

inline std::int64_t nanoseconds(double s)
{
    return static_cast<std::int64_t>(s * 1e9);
}

// A rule per version: `before` (with the file's number when `numbered`)
// and a literal match, the tag is its concept; a broken version lacks the
// literal's closing '>'.
inline SourceText rule_text(char letter, std::string const& before = {}, bool numbered = false)
{
    return [letter, before, numbered](int file, int version) {
        std::string const prefix = before.empty() ? "" : before + (numbered ? std::to_string(file) : "") + " ";
        std::string const literal = "<\"x" + std::to_string(file) + "\"" + (version == broken ? "" : ">");
        return "rule:{ " + prefix + literal + " } = " + tag(letter, file, version == broken ? 0 : version) + ";\n";
    };
}

struct WorkerPlan {
    std::string name;
    std::string folder;
    std::vector<std::string> pairs; // the folders whose pairs it may put in place; none: its folder
    std::string root;
    int engines = 1;
    int keep = 0;
    std::string cpus;
    std::string user;
    std::string cwd;
    std::string program; // empty: this program
};

inline WorkerPlan worker_plan(std::string name, std::string folder, std::string root, int engines = 1)
{
    WorkerPlan plan;
    plan.name = std::move(name);
    plan.folder = std::move(folder);
    plan.root = std::move(root);
    plan.engines = engines;
    return plan;
}

// A worker started with --commands: loads asked for and held compilations.
class Commanded {
public:
    Commanded(Process process, std::string name) : process_(std::move(process)), name_(std::move(name)) {}

    bool ready(std::int64_t deadline)
    {
        std::string line;
        while (process_.read_line(line, deadline)) {
            if (line == "ready") {
                return true;
            }
            if (line == "failed") {
                return false;
            }
        }
        return false;
    }
    void load(int engine)
    {
        ++pending_[engine];
        process_.send("load " + std::to_string(engine));
    }
    void hold(int engine, std::string const& step) { process_.send("hold " + std::to_string(engine) + " " + step); }
    void release(int engine) { process_.send("release " + std::to_string(engine)); }
    // Reads what came until `deadline` or until `until` says so.
    template <typename Until>
    bool pump(std::int64_t deadline, Until const& until)
    {
        std::string line;
        while (!until()) {
            if (!process_.read_line(line, deadline)) {
                return until();
            }
            auto const words = split(line, ' ');
            if (words.size() >= 2 && words[0] == "done") {
                --pending_[std::stoi(words[1])];
            } else if (words.size() >= 3 && words[0] == "held") {
                held_ = std::stoi(words[1]);
            }
        }
        return true;
    }
    bool idle(int engine) { return pending_[engine] <= 0; }
    bool wait_idle(int engine, std::int64_t deadline)
    {
        return pump(deadline, [&] { return idle(engine); });
    }
    // Whether `engine` came to be held (false: its load ended first).
    bool wait_held(int engine, std::int64_t deadline)
    {
        held_ = -1;
        pump(deadline, [&] { return held_ == engine || idle(engine); });
        return held_ == engine;
    }
    int quit(std::int64_t deadline)
    {
        process_.send("quit");
        return process_.wait(deadline);
    }
    std::string const& name() const { return name_; }

private:
    Process process_;
    std::string name_;
    std::map<int, int> pending_;
    int held_ = -1;
};

class Case {
public:
    Case(RunOptions const& options, std::string const& name, std::string const& title) : options_(options)
    {
        input.name = name;
        input.title = title;
        input.bound = nanoseconds(options.bound);
        dir = make_dir(options.root + "/" + name);
        logs = make_dir(dir + "/logs");
    }

    static std::string make_dir(std::string const& path)
    {
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), 0755);
        return std::filesystem::canonical(path).string();
    }

    // An installation folder holding an empty data folder (no languages).
    std::string make_data(std::string const& path) const
    {
        make_dir(path + "/zorvik");
        return std::filesystem::canonical(path).string();
    }

    double length(double fallback) const { return options_.seconds > 0 ? options_.seconds : fallback; }

    std::vector<std::string> arguments(WorkerPlan const& plan)
    {
        std::string const log = logs + "/" + plan.name + ".log";
        worker_logs.insert(log);
        std::vector<std::string> args{"--worker",
                                      "--name",
                                      plan.name,
                                      "--log",
                                      log,
                                      "--root",
                                      plan.root,
                                      "--folder",
                                      plan.folder,
                                      "--engines",
                                      std::to_string(plan.engines)};
        for (std::string const& pair : plan.pairs) {
            args.insert(args.end(), {"--pair", pair});
        }
        if (plan.keep > 0) {
            args.insert(args.end(), {"--keep", std::to_string(plan.keep)});
        }
        if (!plan.cpus.empty()) {
            args.insert(args.end(), {"--cpus", plan.cpus});
        }
        if (!plan.user.empty()) {
            args.insert(args.end(), {"--user", plan.user});
        }
        return args;
    }

    Process start_loop(WorkerPlan const& plan, std::int64_t start, std::int64_t until)
    {
        auto args = arguments(plan);
        args.insert(args.end(), {"--start", std::to_string(start), "--until", std::to_string(until)});
        return Process::start(program(plan), args, logs + "/" + plan.name + ".out", false, plan.cwd);
    }

    Commanded start_commands(WorkerPlan const& plan)
    {
        auto args = arguments(plan);
        args.push_back("--commands");
        return Commanded(Process::start(program(plan), args, logs + "/" + plan.name + ".out", true, plan.cwd),
                         plan.name);
    }

    // One load by a new worker with one engine.
    Load load_once(WorkerPlan const& plan)
    {
        auto args = arguments(plan);
        args.insert(args.end(), {"--loads", "1"});
        Process process = Process::start(program(plan), args, logs + "/" + plan.name + ".out", false, plan.cwd);
        int const status = process.wait(now_ns() + nanoseconds(options_.bound + 60));
        auto const loads = read_loads(logs + "/" + plan.name + ".log");
        if (loads.empty()) {
            Load none;
            none.message = "the worker logged no load (exit status " + std::to_string(status) + ", see " + logs + "/" +
                           plan.name + ".out)";
            return none;
        }
        return loads.back();
    }

    // Compiles the folder before the loads; throws when that fails.
    Load compile_first(WorkerPlan plan)
    {
        plan.name = "compile-first" + std::to_string(++first_compiles_);
        plan.engines = 1;
        Load const load = load_once(plan);
        if (!load.ok) {
            throw std::runtime_error("compiling " + plan.folder + " first failed: " + load.message);
        }
        first_loads_.insert(plan.name);
        return load;
    }

    void wait_all(std::vector<Process>& processes, std::int64_t deadline)
    {
        for (Process& process : processes) {
            if (process.wait(deadline) == -1) {
                ++input.hung;
            }
        }
    }

    // The loads of every worker but those that compiled first.
    std::vector<Load> loads() const
    {
        std::vector<Load> all;
        for (std::string const& log : worker_logs) {
            for (Load& load : read_loads(log)) {
                if (first_loads_.count(load.worker) == 0) {
                    all.push_back(std::move(load));
                }
            }
        }
        return all;
    }

    // Two of the processors the run was given, for the cases on two cores
    // (one when it was given one).
    std::string two_processors()
    {
        std::vector<int> const& cpus = options_.cpus;
        if (cpus.empty()) {
            return {};
        }
        if (cpus.size() == 1) {
            input.notes.push_back("given one processor: the workers run on it, not on two");
            return std::to_string(cpus[0]);
        }
        return std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
    }

    CaseResult finish(Watcher* watcher, ChangeLog const& log)
    {
        if (watcher != nullptr) {
            watcher->stop();
            input.events = watcher->events();
        }
        input.changes = log.changes();
        input.loads = loads();
        if (input.end == 0) {
            input.end = now_ns();
        }
        write_record();
        return analyse(input);
    }

    std::string dir;
    std::string logs;
    std::set<std::string> worker_logs;
    CaseInput input;

private:
    // What the controller saw, beside the workers' logs: the changes and the
    // folder events; and the pairs the loads put in place.
    void write_record() const
    {
        std::ostringstream changes;
        for (Change const& change : input.changes) {
            changes << change.begin << '\t' << change.end << '\t' << change.kind;
            if (change.folder != 0) {
                changes << '\t' << change.folder << (change.put_back ? " put back" : "");
            }
            for (FileChange const& file : change.files) {
                changes << '\t' << file.letter << file.file << ':' << file.before << "->" << file.after;
            }
            changes << '\n';
        }
        write_file(logs + "/changes.tsv", changes.str());
        std::ostringstream events;
        for (FolderEvent const& event : input.events) {
            events << event.after << '\t' << event.time << '\t' << event.folder << '\t' << Watcher::describe(event.mask)
                   << '\t' << event.name << '\n';
        }
        write_file(logs + "/events.tsv", events.str());
        std::ostringstream installs;
        for (Load const& load : input.loads) {
            for (Install const& install : load.installs) {
                installs << install.time << '\t' << load.worker << '/' << load.engine << '\t' << install.folder << '\t'
                         << install.before_domain << '\t' << install.before_for << '\t' << install.before_from << '\t'
                         << install.after_for << '\t' << install.after_from << '\n';
            }
        }
        write_file(logs + "/installs.tsv", installs.str());
    }

    std::string program(WorkerPlan const& plan) const { return plan.program.empty() ? options_.self : plan.program; }

    RunOptions const& options_;
    int first_compiles_ = 0;
    std::set<std::string> first_loads_;
};

inline std::int64_t deadline_after(std::int64_t until, RunOptions const& options)
{
    return until + nanoseconds(options.bound + 30);
}

// A lexicon of `words` random words in ten statements: a folder holding it
// compiles in about a second (200,000 words). Cases C and J.
void write_lexicon(std::string const& file, int words);

// J: only the files' status changes, never what a file says
// (status_cases.cpp).
std::vector<CaseResult> case_j(RunOptions const& options);

} // namespace load_stress
