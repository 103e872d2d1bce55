// velmor-load-stress: runs the cases of many engines and processes loading
// source folders while they are edited, against the build it is linked
// with, and counts what must not happen (see --help). The other processes
// are this program again (--worker).

#include "cases.hpp"
#include "common.hpp"
#include "worker.hpp"

#include <nlohmann/json.hpp>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace {

using namespace load_stress;

// Goes to stdout with status 0 for --help, and to stderr with status 2 after a bad argument. The
// option names and defaults here are plain text, so a change to the parsing in main has to be
// repeated by hand.
char const usage[] = R"(usage: velmor-load-stress [--case A,B,...] [--seconds N] [--json FILE] [--other PATH]
                          [--bound S] [--words N] [--dir DIR]

Runs each case of one source folder loaded by many engines and processes
while it is edited, and prints per case:
  loads, loads/s
  stale         answers that no state of the sources had during the load
  refused w/o   refusals not explained by what the sources of the folder
                (or of those it uses) say changing during each of the
                refused load's compilations
  after end     loads that began after the changes ended (or stopped) and
                were refused or did not answer the sources
  written       files created, written, renamed, removed or touched in the
                folder by loads of a current pair (inotify)
  extra pairs   pairs put in place beyond what the changes called for: one
                replacing a pair built from the same sources with the same
                options (cases without changes: every pair put in place)
  untold        pairs put in place in a folder the tool could not tell, so
                could not judge
  installing    loads of a current pair that went to put a pair in place
  compiled      loads that compiled more often than allowed: a load of a
                current pair once per folder it loads, any load of case J
                twice per folder
  max load s    the longest load (a load over --bound, or a worker that does
                not end, counts too)
The exit status is 1 when any of these counts is not 0. The workers run on
the processors the program was given (taskset), those of cases A and C on
two of them.

  --case LIST    the cases to run (default all): A B C D E F G H I J
  --seconds N    the length of each case's main phase (defaults: A 60,
                 C 40, D 40, E 60, F 10, G 12, H 12, J 30)
  --other PATH   the other build's velmor-load-stress, for case I
  --bound S      seconds a load may take (default 60)
  --words N      the words of case C's lexicon (default 200000)
  --json FILE    the figures as JSON too
  --dir DIR      where to keep the folders and logs (default a new folder
                 under /tmp, printed)
)";

// readlink writes no terminating zero, hence the one byte kept free and the zero added at path[n].
// When the link cannot be read, the link's own path is returned, which still leads to the running
// program for a process forked from it.
std::string self_path()
{
    char path[PATH_MAX];
    ssize_t const n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "/proc/self/exe";
    }
    path[n] = '\0';
    return path;
}

// Called twice for each result: as its case ends and again for the closing table. A skipped result
// has no figures to show, so its first note stands in for them. The mark (!) after the longest
// load means that a load went over the bound or a worker did not end, which the time alone would
// not show.
void print_row(CaseResult const& r)
{
    if (r.skipped) {
        std::printf("%-10s | %s\n", r.name.c_str(), r.notes.empty() ? "skipped" : r.notes.front().c_str());
        return;
    }
    std::printf("%-10s | %7ld | %8.1f | %5ld | %11ld | %9ld | %7ld | %5ld | %6ld | %13ld | %9ld | %7.2f%s\n",
                r.name.c_str(), r.loads, r.loads_per_second, r.stale, r.refused_without_change, r.after_end, r.written,
                r.extra, r.unsure_installs, r.quiet_loads_installing, r.over_compiled, r.max_load,
                r.over_bound + r.hung > 0 ? " (!)" : "");
}

// The widths must stay equal to those in print_row, or the columns no longer line up. The second
// line carries the rest of the titles that are too long for one line.
void print_header()
{
    std::printf("%-10s | %7s | %8s | %5s | %11s | %9s | %7s | %5s | %6s | %13s | %9s | %s\n", "case", "loads",
                "loads/s", "stale", "refused w/o", "after end", "written", "extra", "untold", "installing", "compiled",
                "max load s");
    std::printf("%-10s | %7s | %8s | %5s | %11s | %9s | %7s | %5s | %6s | %13s | %9s | %s\n", "", "", "", "", "change",
                "", "", "pairs", "pairs", "while current", "too often", "");
}

// Holds more than the table does, such as the numbers of answered and refused loads and of
// changes. Several keys are worded unlike their fields (quiet_loads becomes
// loads_of_current_pair), so renaming a field need not change the JSON.
nlohmann::json to_json(CaseResult const& r)
{
    return nlohmann::json{{"case", r.name},
                          {"title", r.title},
                          {"skipped", r.skipped},
                          {"loads", r.loads},
                          {"answered", r.ok},
                          {"refused", r.refused},
                          {"seconds", r.duration},
                          {"loads_per_second", r.loads_per_second},
                          {"stale", r.stale},
                          {"refused_without_change", r.refused_without_change},
                          {"after_end", r.after_end},
                          {"written_while_current", r.written},
                          {"pairs_put_in_place", r.installs},
                          {"extra_pairs", r.extra},
                          {"pairs_in_an_untold_folder", r.unsure_installs},
                          {"max_load_seconds", r.max_load},
                          {"loads_over_bound", r.over_bound},
                          {"workers_killed", r.hung},
                          {"loads_compiled_too_often", r.over_compiled},
                          {"most_compilations_in_a_load", r.most_compilations},
                          {"changes", r.changes},
                          {"loads_of_current_pair", r.quiet_loads},
                          {"compilations_per_load_of_current_pair", r.compilations_per_quiet_load},
                          {"loads_of_current_pair_installing", r.quiet_loads_installing},
                          {"failed", r.failed()},
                          {"notes", r.notes}};
}

} // namespace

int main(int argc, char** argv)
{
    // Tested before the options are parsed, since the loop below would turn down --worker as an
    // unknown option. The worker gets the arguments whole, and its result is the exit status.
    if (argc > 1 && std::strcmp(argv[1], "--worker") == 0) {
        return worker_main(argc, argv);
    }
    RunOptions options;
    options.self = self_path();
    std::string json_file;
    std::string dir;
    std::vector<std::string> chosen;
    for (int i = 1; i < argc; ++i) {
        std::string const key = argv[i];
        if (key == "--help" || key == "-h") {
            std::cout << usage;
            return 0;
        }
        if (i + 1 >= argc) {
            std::cerr << key << " needs a value\n" << usage;
            return 2;
        }
        std::string const value = argv[++i];
        if (key == "--case") {
            for (std::string const& name : split(value, ',')) {
                // An empty name is dropped, so a stray comma does no harm. Names add up over
                // several --case options, and one given twice runs twice.
                if (!name.empty()) {
                    chosen.push_back(name);
                }
            }
        } else if (key == "--seconds") {
            options.seconds = std::atof(value.c_str());
        } else if (key == "--json") {
            json_file = value;
        } else if (key == "--other") {
            // Made absolute here so that the path means the same file from whatever directory it
            // is used later.
            options.other = std::filesystem::absolute(value).string();
        } else if (key == "--bound") {
            options.bound = std::atof(value.c_str());
        } else if (key == "--words") {
            options.words = std::atoi(value.c_str());
        } else if (key == "--dir") {
            dir = value;
        } else {
            std::cerr << "unknown option " << key << "\n" << usage;
            return 2;
        }
    }
    if (chosen.empty()) {
        for (CaseInfo const& info : all_cases()) {
            chosen.push_back(info.name);
        }
    }
    // The names are checked before a folder is made or a case run, so a mistyped last name does
    // not cost the time of the cases before it.
    for (std::string const& name : chosen) {
        bool known = false;
        for (CaseInfo const& info : all_cases()) {
            known = known || name == info.name;
        }
        if (!known) {
            std::cerr << "no case " << name << "\n" << usage;
            return 2;
        }
    }
    if (dir.empty()) {
        // mkdtemp writes the chosen name over the X's, so this has to be an array of its own and
        // not a pointer to a literal. It makes the folder with mode 0700, which the chmod below
        // opens to other users.
        char folder[] = "/tmp/velmor-load-stress-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        dir = folder;
    }
    std::filesystem::create_directories(dir);
    // Case F's workers run as another user and must reach their folders.
    ::chmod(dir.c_str(), 0755);
    // canonical fails on a path that does not exist, so it has to follow create_directories.
    options.root = std::filesystem::canonical(dir).string();
    cpu_set_t given;
    CPU_ZERO(&given);
    // The processors are read from the program's own affinity mask, so under taskset -c 2,3 the
    // list is {2, 3}. If the call fails, the list stays empty.
    if (::sched_getaffinity(0, sizeof given, &given) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &given)) {
                options.cpus.push_back(cpu);
            }
        }
    }
    std::string processors;
    for (int const cpu : options.cpus) {
        processors += (processors.empty() ? "" : ",") + std::to_string(cpu);
    }
    std::printf("velmor-load-stress: folders and logs in %s; processors %s\n", options.root.c_str(),
                processors.c_str());
    // Output to a pipe or file is buffered in blocks; without the flushes a long run would show
    // nothing of its progress there.
    std::fflush(stdout);

    std::vector<CaseResult> results;
    bool setup_failed = false;
    for (std::string const& name : chosen) {
        for (CaseInfo const& info : all_cases()) {
            if (name == info.name) {
                std::printf("case %s: %s ...\n", info.name, info.title);
                std::fflush(stdout);
            }
        }
        // An exception ends only this case, and the next one still runs. run_case hands over its
        // results together, so a case that throws adds none of them to the table, only a message
        // and exit status 2.
        try {
            for (CaseResult const& result : run_case(name, options)) {
                results.push_back(result);
                print_row(result);
                for (std::string const& note : result.notes) {
                    std::printf("    %s\n", note.c_str());
                }
                std::fflush(stdout);
            }
        } catch (std::exception const& error) {
            std::printf("case %s could not run: %s\n", name.c_str(), error.what());
            setup_failed = true;
        }
    }

    std::printf("\n");
    print_header();
    bool failed = false;
    for (CaseResult const& result : results) {
        print_row(result);
        failed = failed || result.failed();
    }
    std::printf("\nfolders and logs: %s\n", options.root.c_str());
    if (!json_file.empty()) {
        nlohmann::json all = nlohmann::json::array();
        for (CaseResult const& result : results) {
            all.push_back(to_json(result));
        }
        // The unnamed stream is closed at the end of the statement. If no case gave a result, the
        // array written is empty.
        std::ofstream(json_file) << all.dump(2) << "\n";
    }
    // A case that could not run outranks a failed one: if A counts stale loads and B throws, the
    // status is 2, not 1.
    return setup_failed ? 2 : failed ? 1 : 0;
}
