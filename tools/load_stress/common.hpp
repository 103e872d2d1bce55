#pragma once
// What the controller and its worker processes share: the wall clock they
// all compare (CLOCK_REALTIME, so that times of different processes line
// up), the one-line log records, the version tags that sources carry into
// the loaded domain, and starting a process.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace load_stress {

// Nanoseconds since the epoch.
std::int64_t now_ns();
void sleep_until(std::int64_t when);
void sleep_ms(double ms);
double seconds(std::int64_t ns);

// Tab, newline and backslash escaped, so that a field stays on its line.
std::string escape(std::string const& text);
std::string unescape(std::string const& text);
std::vector<std::string> split(std::string const& text, char separator);

// A file's version that no rule answers.
constexpr int absent = -1; // no file, or an empty one
constexpr int broken = -2; // a syntax error

// Each version of source file `file` of the folder lettered `letter` makes
// one rule whose concept is this name (the version fixed-width, so that
// versions of a file have one size).
std::string tag(char letter, int file, int version);
// Reads a name made by tag().
bool parse_tag(std::string const& name, char& letter, int& file, int& version);
// Per folder letter, per file: the version an answer ("Ta0v00003,...") holds.
using Answer = std::map<char, std::map<int, int>>;
Answer parse_answer(std::string const& text);

// Step hook counts of the compilations of one load.
struct Steps {
    int current = 0; // found the output current
    int install = 0; // went to put its pair in place ("lock")
    int renamed = 0; // renamed a domain file into place
    int copied = 0;  // an incremental build copied its work files beside the output
};

// One file step a load's compilations went through: its name (the step
// hook's) and when.
struct Step {
    std::int64_t time = 0;
    std::string name;
};

// A pair put in place by a compilation of a load, as read under the pair's
// exclusive lock that compilation held: the pair it replaced and its own.
struct Install {
    std::int64_t time = 0;
    std::string folder;        // empty: which folder could not be told
    std::string before_domain; // the build id of the domain file replaced
    std::string before_for;    // the domain id the replaced companion names
    std::string before_from;   // a digest of the replaced companion's options and source stamps
    std::string after_for;     // the same of the companion put in place
    std::string after_from;
    // The pair replaced was one build's (both files of it).
    bool before_consistent() const { return !before_domain.empty() && before_domain == before_for; }
};

// One load as a worker logged it.
struct Load {
    std::string worker;
    int engine = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool ok = false;
    Steps steps;
    std::string answer; // tags joined by ','
    std::string message;
    std::vector<Step> step_log;
    std::vector<Install> installs;
};

// The compilations of a load, read from its file steps. Each begins at the
// loader's "compile" step, and ends with the step where its build found the
// output current ("current") or put its pair in place (the last of "copy",
// "lock", the renames; when that is "lock" or "copy", at the next step, as
// it may give way under the lock), or else, when it gave way before that (a
// copy of the output in progress), at the next step (or the load's end).
// Other steps (reading the domain file, or any a later build adds) end
// none. A log without "compile" steps (an earlier build) counts one
// compilation per build that found the output current or went to put its
// pair in place, from the step before its first one (or the load's start).
struct Compilation {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};
std::vector<Compilation> compilations_of(Load const& load);

// "L" lines, each after the "I" lines of its installs; `previous` is the
// engine's previous answer: an equal answer is written as "=".
std::string format_load(Load const& load, std::string const& previous);
// All loads of a worker log (other lines skipped).
std::vector<Load> read_loads(std::string const& file);

// Writes the whole text to a file, replacing it; false on failure.
bool write_file(std::string const& path, std::string const& text);
std::string read_file(std::string const& path);

// A started process: its stdin and stdout as pipes when asked for.
class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;
    ~Process();

    // Runs `program` with `args`; its stdout and stderr go to `output`
    // (appended) unless `pipes`, when stdout is a pipe back. `cwd` empty:
    // ours.
    static Process start(std::string const& program, std::vector<std::string> const& args, std::string const& output,
                         bool pipes, std::string const& cwd = {});

    // A line to its stdin.
    void send(std::string const& line);
    // The next line of its stdout; false when none came before `deadline`.
    bool read_line(std::string& line, std::int64_t deadline);
    // Waits for it to end until `deadline`, then kills it. Its exit status,
    // or -1 when it had to be killed.
    int wait(std::int64_t deadline);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
};

// Runs a command to its end (stdout and stderr to `output`); its exit
// status, -1 when it could not start.
int run_command(std::vector<std::string> const& args, std::string const& output, std::string const& cwd = {});

} // namespace load_stress
