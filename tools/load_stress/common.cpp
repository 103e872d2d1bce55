/*
 * Writes load records as tab-separated log lines and reads them back, works out compilation
 * intervals from their step logs, and runs child processes. format_load shortens a repeated answer
 * to "=", so read_loads has to meet the lines in the order they were written to expand it again.
 * The steps it restores are what compilations_of turns into intervals. Process owns a child's pid
 * and pipe ends: start forks the child, send and read_line exchange lines with it, and wait or the
 * destructor reaps it.
 */
#include "common.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace load_stress {

std::int64_t now_ns()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleep_until(std::int64_t when)
{
    // The clock is read again after each sleep, because the wall clock may be adjusted meanwhile;
    // a time already past returns at once.
    for (std::int64_t now = now_ns(); now < when; now = now_ns()) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(when - now));
    }
}

void sleep_ms(double ms)
{
    sleep_until(now_ns() + static_cast<std::int64_t>(ms * 1e6));
}

double seconds(std::int64_t ns)
{
    return static_cast<double>(ns) / 1e9;
}

// The backslash itself has to be doubled, or a literal backslash followed by "t" would read back
// as a tab. Commas and '|' pass through unchanged.
std::string escape(std::string const& text)
{
    std::string out;
    for (char const c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string unescape(std::string const& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        char const next = text[++i];
        out.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next);
    }
    return out;
}

// Empty parts are kept, so n separators give n + 1 parts and an empty text gives one empty part.
// read_loads relies on this when it counts fields.
std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        auto const at = text.find(separator, begin);
        parts.push_back(text.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
        if (at == std::string::npos) {
            return parts;
        }
        begin = at + 1;
    }
}

// tag('a', 0, 3) gives "Ta0v00003". Five digits is a minimum width: versions from 100000 on make
// longer names. A negative version gets a '-', which parse_tag refuses.
std::string tag(char letter, int file, int version)
{
    char text[48];
    std::snprintf(text, sizeof text, "T%c%dv%05d", letter, file, version);
    return text;
}

bool parse_tag(std::string const& name, char& letter, int& file, int& version)
{
    // The shortest name accepted is like "Ta0v0"; testing the size first also keeps the indexing
    // in range.
    if (name.size() < 5 || name[0] != 'T' || name[1] < 'a' || name[1] > 'z') {
        return false;
    }
    auto const v = name.find('v', 2);
    // There must be at least one digit on each side of the 'v'. The outputs stay untouched
    // whenever false is returned.
    if (v == std::string::npos || v == 2 || v + 1 == name.size()) {
        return false;
    }
    for (std::size_t i = 2; i < name.size(); ++i) {
        if (i != v && (name[i] < '0' || name[i] > '9')) {
            return false;
        }
    }
    letter = name[1];
    file = std::stoi(name.substr(2, v - 2));
    version = std::stoi(name.substr(v + 1));
    return true;
}

// "Ta0v00003,Tb1v00002" gives answer['a'][0] = 3 and answer['b'][1] = 2. Names not in tag()'s form
// are skipped, and of two versions of one file the later in the text wins.
Answer parse_answer(std::string const& text)
{
    Answer answer;
    if (text.empty()) {
        return answer;
    }
    for (std::string const& name : split(text, ',')) {
        char letter = 0;
        int file = 0;
        int version = 0;
        if (parse_tag(name, letter, file, version)) {
            answer[letter][file] = version;
        }
    }
    return answer;
}

namespace {

// What a step means for the bounds of a build. "compile" has no role here, since compilations_of
// handles it before asking.
enum class Role { other, current, copy, lock, rename };

Role role_of(std::string const& step)
{
    if (step == "current") {
        return Role::current;
    }
    if (step == "copy") {
        return Role::copy;
    }
    if (step == "lock") {
        return Role::lock;
    }
    if (step == "link" || step == "rename companion" || step == "rename domain") {
        return Role::rename;
    }
    return Role::other;
}

// Times are written relative to the load's start: with a start of 1000, a "copy" at 1500 becomes
// "500:copy".
std::string format_steps(Load const& load)
{
    std::string text;
    for (Step const& step : load.step_log) {
        text += (text.empty() ? "" : "|") + std::to_string(step.time - load.start) + ":" + step.name;
    }
    return escape(text);
}

// Adds the start back to each offset. Only the first colon separates, so a step name may contain
// others. A part without a readable number is dropped without losing the rest of the load.
std::vector<Step> parse_steps(std::string const& text, std::int64_t start)
{
    std::vector<Step> steps;
    if (text.empty()) {
        return steps;
    }
    for (std::string const& part : split(unescape(text), '|')) {
        auto const colon = part.find(':');
        if (colon == std::string::npos || colon == 0) {
            continue;
        }
        try {
            steps.push_back({start + std::stoll(part.substr(0, colon)), part.substr(colon + 1)});
        } catch (std::exception const&) {
            continue;
        }
    }
    return steps;
}

} // namespace

// Works in two passes: the first gathers the steps into groups, one per build, and notes the
// "compile" steps; the second gives each "compile" the end of the group that follows it. For
// compile at 10, copy at 20, lock at 30 and "rename domain" at 40, the group covers the last three
// steps and the result is 10 to 40.
std::vector<Compilation> compilations_of(Load const& load)
{
    // Where the builds found the output current or went to put their pair
    // in place: from the first such step to the last of the build.
    struct Group {
        std::size_t first;
        std::size_t last;
        Role last_role;
    };
    std::vector<Group> groups;
    std::vector<std::size_t> starts; // the "compile" steps
    std::vector<Step> const& steps = load.step_log;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].name == "compile") {
            starts.push_back(i);
            continue;
        }
        Role const role = role_of(steps[i].name);
        if (role == Role::other) {
            continue;
        }
        // Only the latest group can grow. "current" and "copy" always open a new one, so copy,
        // lock, link, current makes two groups: the first three steps, then the last alone.
        Group* const open = groups.empty() ? nullptr : &groups.back();
        // "lock" after "copy", and the renames after "lock", are one build's.
        bool const continues = open != nullptr && ((role == Role::lock && open->last_role == Role::copy) ||
                                                   (role == Role::rename && open->last_role != Role::current));
        if (continues) {
            open->last = i;
            open->last_role = role;
        } else {
            groups.push_back({i, i, role});
        }
    }
    auto const time_after = [&](std::size_t i) { return i + 1 < steps.size() ? steps[i + 1].time : load.end; };
    auto const end_of = [&](Group const& group) {
        return group.last_role == Role::lock || group.last_role == Role::copy ? time_after(group.last)
                                                                              : steps[group.last].time;
    };
    std::vector<Compilation> out;
    if (starts.empty()) {
        // A build without the "compile" step: one compilation per group.
        for (Group const& group : groups) {
            out.push_back({group.first == 0 ? load.start : steps[group.first - 1].time, end_of(group)});
        }
        return out;
    }
    // One compilation per "compile" step, also one that gave way before it
    // found the output current or wrote (a copy of the output in progress):
    // it ends where its build did, or else at the next step.
    auto group = groups.begin();
    for (std::size_t n = 0; n < starts.size(); ++n) {
        std::size_t const next = n + 1 < starts.size() ? starts[n + 1] : steps.size();
        // Without a group, the compilation lasts until the next "compile" step, or the load's end
        // if there is none. Compile at 10, compile at 30, current at 35 gives 10 to 30 and 30 to
        // 35.
        std::int64_t end = time_after(next - 1);
        // Groups and "compile" steps are both in log order, so one walk serves all compilations.
        // Groups before the first "compile" are passed over, and of several in one span the last
        // sets the end.
        for (; group != groups.end() && group->first < next; ++group) {
            if (group->first > starts[n]) {
                end = end_of(*group);
            }
        }
        out.push_back({steps[starts[n]].time, end});
    }
    return out;
}

std::string format_load(Load const& load, std::string const& previous)
{
    std::ostringstream line;
    for (Install const& install : load.installs) {
        line << "I\t" << load.worker << '\t' << load.engine << '\t' << install.time << '\t' << escape(install.folder)
             << '\t' << install.before_domain << '\t' << install.before_for << '\t' << install.before_from << '\t'
             << install.after_for << '\t' << install.after_from << '\n';
    }
    // Thirteen fields here and ten on an "I" line; read_loads recognises lines by these counts.
    // Worker and answer are written unescaped, so they must hold no tab or newline.
    line << "L\t" << load.worker << '\t' << load.engine << '\t' << load.start << '\t' << load.end << '\t'
         << (load.ok ? 1 : 0) << '\t' << load.steps.current << '\t' << load.steps.install << '\t' << load.steps.renamed
         << '\t' << load.steps.copied << '\t' << (load.ok && load.answer == previous ? std::string("=") : load.answer)
         << '\t' << escape(load.message) << '\t' << format_steps(load) << '\n';
    return line.str();
}

// Both maps are keyed by worker and engine, so lines of different engines may interleave. A file
// that cannot be opened gives no loads.
std::vector<Load> read_loads(std::string const& file)
{
    std::vector<Load> loads;
    std::ifstream in(file);
    std::map<std::pair<std::string, int>, std::string> previous;
    std::map<std::pair<std::string, int>, std::vector<Install>> installs;
    for (std::string line; std::getline(in, line);) {
        auto const fields = split(line, '\t');
        if (fields.size() == 10 && fields[0] == "I") {
            Install install;
            install.time = std::stoll(fields[3]);
            install.folder = unescape(fields[4]);
            install.before_domain = fields[5];
            install.before_for = fields[6];
            install.before_from = fields[7];
            install.after_for = fields[8];
            install.after_from = fields[9];
            installs[{fields[1], std::stoi(fields[2])}].push_back(std::move(install));
            continue;
        }
        // Twelve fields is a record without the step column; its step_log stays empty.
        if ((fields.size() != 12 && fields.size() != 13) || fields[0] != "L") {
            continue;
        }
        Load load;
        load.worker = fields[1];
        load.engine = std::stoi(fields[2]);
        load.start = std::stoll(fields[3]);
        load.end = std::stoll(fields[4]);
        load.ok = fields[5] == "1";
        load.steps.current = std::stoi(fields[6]);
        load.steps.install = std::stoi(fields[7]);
        load.steps.renamed = std::stoi(fields[8]);
        load.steps.copied = std::stoi(fields[9]);
        std::string& last = previous[{load.worker, load.engine}];
        load.answer = fields[10] == "=" ? last : fields[10];
        // A failed load does not replace the remembered answer, so a later "=" still stands for
        // that of the last successful load.
        if (load.ok) {
            last = load.answer;
        }
        load.message = unescape(fields[11]);
        if (fields.size() == 13) {
            load.step_log = parse_steps(fields[12], load.start);
        }
        // Takes the installs gathered since this engine's previous "L" line; the erase lets the
        // next load start with none.
        load.installs = std::move(installs[{load.worker, load.engine}]);
        installs.erase({load.worker, load.engine});
        loads.push_back(std::move(load));
    }
    return loads;
}

bool write_file(std::string const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so some write errors show only now; the check has to come after
    // it.
    out.close();
    return !out.fail();
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// The pointers refer into `program` and `args`, which must outlive the result unchanged. execvp
// needs the closing null.
std::vector<char*> argv_of(std::string const& program, std::vector<std::string> const& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string const& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// In a forked child: standard input from `in` (else /dev/null), output to
// `out` (else the log), errors to the log; runs `argv` in `cwd`. A program
// named without a '/' is looked up in PATH.
[[noreturn]] void exec_child(std::vector<char*>& argv, int log, int in, int out, std::string const& cwd)
{
    ::dup2(in >= 0 ? in : ::open("/dev/null", O_RDONLY), 0);
    ::dup2(out >= 0 ? out : log, 1);
    ::dup2(log, 2);
    // The parent sees a failed chdir as exit status 126 and a failed exec as 127. _exit skips the
    // exit handlers and stream buffers inherited from the parent.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
        ::_exit(126);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

} // namespace

// The member defaults of -1 are set before the swap, so the moved-from object ends up owning
// nothing.
Process::Process(Process&& other) noexcept
{
    *this = std::move(other);
}

// The old child and pipes pass to `other` and live until its destructor ends them.
Process& Process::operator=(Process&& other) noexcept
{
    std::swap(pid_, other.pid_);
    std::swap(in_, other.in_);
    std::swap(out_, other.out_);
    std::swap(pending_, other.pending_);
    return *this;
}

// The test on pid_ matters: kill with -1 would signal every process we may signal. The waitpid
// after it keeps no zombie behind.
Process::~Process()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) {
        ::close(in_);
    }
    if (out_ >= 0) {
        ::close(out_);
    }
}

Process Process::start(std::string const& program, std::vector<std::string> const& args, std::string const& output,
                       bool pipes, std::string const& cwd)
{
    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};
    // Close-on-exec keeps these ends out of other children; one holding a copy of the write end
    // would stop this child from seeing its input end.
    if (pipes && (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    int const log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Built before the fork, so that the child need not allocate: in a threaded program another
    // thread might have held the allocator's lock.
    auto argv = argv_of(program, args);
    pid_t const pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    }
    if (pid == 0) {
        exec_child(argv, log, to_child[0], from_child[1], cwd);
    }
    ::close(log);
    Process process;
    process.pid_ = pid;
    // The parent must drop the child's ends, or its own copy of the write end would keep read_line
    // from ever seeing end of file.
    if (pipes) {
        ::close(to_child[0]);
        ::close(from_child[1]);
        process.in_ = to_child[1];
        process.out_ = from_child[0];
    }
    return process;
}

// A partial write counts as failure, as does a process started without pipes.
void Process::send(std::string const& line)
{
    std::string const text = line + "\n";
    if (in_ < 0 || ::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to worker " + std::to_string(pid_));
    }
}

bool Process::read_line(std::string& line, std::int64_t deadline)
{
    for (;;) {
        // Buffered lines are handed out before the deadline is looked at, since one read may bring
        // several.
        auto const end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        std::int64_t const left = deadline - now_ns();
        if (out_ < 0 || left <= 0) {
            return false;
        }
        pollfd wait{out_, POLLIN, 0};
        // Rounded up to whole milliseconds: with 400000 ns left, plain division would give 0 and
        // poll would give up early.
        int const ready = ::poll(&wait, 1, static_cast<int>(left / 1000000 + 1));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t const n = ::read(out_, buffer, sizeof buffer);
        // End of file or an error closes the pipe for good; an unfinished last line stays in
        // pending_ and is not returned.
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

int Process::wait(std::int64_t deadline)
{
    if (pid_ <= 0) {
        return -1;
    }
    // Closing its input first lets a child that reads until end of input finish by itself.
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
    for (;;) {
        int status = 0;
        pid_t const done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once reaped, the number may be reused by the system, so the destructor must not
            // signal it.
            pid_ = -1;
            // Death by a signal gives 128 plus its number, such as 139 for signal 11.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (now_ns() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        sleep_ms(20);
    }
}

// Has no deadline, and unlike Process::wait gives -1 for a command ended by a signal. A program
// that cannot be executed gives 127.
int run_command(std::vector<std::string> const& args, std::string const& output, std::string const& cwd)
{
    if (args.empty()) {
        return -1;
    }
    int const log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::vector<std::string> const rest(args.begin() + 1, args.end());
    auto argv = argv_of(args.front(), rest);
    pid_t const pid = ::fork();
    if (pid < 0) {
        ::close(log);
        return -1;
    }
    if (pid == 0) {
        exec_child(argv, log, -1, -1, cwd);
    }
    ::close(log);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace load_stress
