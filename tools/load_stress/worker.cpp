/*
 * Runs several engines, one per thread, that load the same domain again and again and append a
 * line per load to a log. worker_main() prepares the process, then run_loop() paces the loads by
 * time or count, or run_commands() by lines from stdin. During a load, thread_load points at its
 * record, so step_hook(), called as the compilation reaches its file steps, can add steps and
 * installed pairs to it. The hook can also stop one engine at a chosen step through the shared
 * hold, which the command loop arms and releases.
 */
#include "worker.hpp"

#include "common.hpp"
#include "pair_files.hpp"

#include "api/handles.hpp"
#include "compiler/driver/file_guard.hpp"
#include "nox_api.h"
#include "nox_api_logging.h"
#include "runtime/domain.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/rule_interface.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

namespace load_stress {

namespace {

struct Settings {
    std::string name = "w";
    std::string log;
    std::string root;
    std::string zorvik;
    std::string folder;
    // The folders whose pairs the loads may put in place (the folder and
    // those it uses).
    std::vector<std::string> pairs;
    int engines = 1;
    // Engines with an index below this keep their domain between loads: with 4 engines and keep 1,
    // engine 0 keeps it and engines 1 to 3 release it before each load.
    int keep = 0;
    std::string cpus;
    std::string user;
    std::int64_t start = 0;
    std::int64_t until = 0;
    // Above 0, this count decides when run_loop() ends and until is ignored.
    int loads = 0;
    bool commands = false;
};

int log_fd = -1;
// Stays -1 without --commands, which turns reply() into a no-op.
int reply_fd = -1;
// Engine threads and the command loop both reply, so each line is written under this lock.
std::mutex reply_mutex;

void reply(std::string const& line)
{
    std::lock_guard<std::mutex> const lock(reply_mutex);
    std::string const text = line + "\n";
    if (reply_fd >= 0 && ::write(reply_fd, text.data(), text.size()) < 0) {
        std::perror("reply");
    }
}

// The settings, for the step hook.
Settings const* settings_in_use = nullptr;

// The load running on this thread; which engine it is.
thread_local Load* thread_load = nullptr;
// Compared with hold.engine in the step hook. It is -1 on a thread that has not loaded, which no
// accepted hold command can match.
thread_local int thread_engine = -1;

// What the pairs' companions were when a compilation of this thread was
// about to rename its companion into place: each one's file (device and
// inode, 0 when absent), its record and its domain file's id.
struct PairBefore {
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<Record> record;
    std::string domain;
};
// Filled at "rename companion" and used up at "rename domain". Being per thread, it keeps the
// compilations of two engines from mixing their snapshots.
thread_local std::vector<PairBefore> pairs_before;

// A rename into place brings another inode, so a changed id shows that the file was replaced even
// if its contents are equal. A failed stat gives {0, 0}, so a file that newly appears counts as
// changed too.
std::pair<dev_t, ino_t> file_id(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {0, 0};
    }
    return {status.st_dev, status.st_ino};
}

// Run under the pair's exclusive lock the compilation holds from "lock" to
// the renames: the pair about to be replaced, then (its companion renamed
// meanwhile, which tells the folder) the pair put in place.
void note_install(std::string const& step, Load& load)
{
    std::vector<std::string> const& folders = settings_in_use->pairs;
    if (step == "rename companion") {
        pairs_before.clear();
        for (std::string const& folder : folders) {
            PairBefore before;
            std::tie(before.device, before.inode) = file_id(folder + "/domain.dom_inc");
            before.record = read_record(folder + "/domain.dom_inc");
            before.domain = read_domain_id(folder + "/domain.dom").value_or("");
            pairs_before.push_back(std::move(before));
        }
        return;
    }
    // Without a snapshot from this thread there is nothing to compare with. The size test catches
    // that, since parse() leaves at least one folder in pairs.
    if (step != "rename domain" || pairs_before.size() != folders.size()) {
        return;
    }
    Install install;
    install.time = now_ns();
    // Index of the one folder whose companion changed, -1 for none, -2 for several. If folders 0
    // and 2 changed it goes -1, 0, -2, and stays -2. Another compilation may replace a different
    // pair in the meantime, so with several changes the folder can't be told; the install is then
    // logged with its time but without a folder or records.
    int renamed = -1;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (file_id(folders[i] + "/domain.dom_inc") != std::make_pair(pairs_before[i].device, pairs_before[i].inode)) {
            renamed = renamed == -1 ? static_cast<int>(i) : -2;
        }
    }
    if (renamed >= 0) {
        PairBefore const& before = pairs_before[static_cast<std::size_t>(renamed)];
        std::string const& folder = folders[static_cast<std::size_t>(renamed)];
        install.folder = folder;
        install.before_domain = before.domain;
        if (before.record) {
            install.before_for = before.record->domain_for;
            install.before_from = before.record->built_from;
        }
        if (auto const after = read_record(folder + "/domain.dom_inc")) {
            install.after_for = after->domain_for;
            install.after_from = after->built_from;
        }
    }
    // Cleared so that a later "rename domain" can't be compared with this old snapshot.
    pairs_before.clear();
    load.installs.push_back(std::move(install));
}

// One engine's compilation held at a step until it is let go.
struct Hold {
    // Guards engine, step and released. armed is also atomic so that the hook can pass without
    // locking when no hold is set.
    std::mutex mutex;
    std::condition_variable signal;
    std::atomic<bool> armed{false};
    int engine = -1;
    std::string step;
    bool released = false;
};
// There is a single hold for the whole process: a new hold command overwrites one that has not
// been reached yet.
Hold hold;

// Runs on the compiling thread, so time spent here is part of the load. Steps reached outside a
// load are not recorded, as thread_load is null then.
void step_hook(std::string const& step)
{
    if (Load* const load = thread_load) {
        load->step_log.push_back({now_ns(), step});
        Steps& steps = load->steps;
        if (step == "current") {
            ++steps.current;
        } else if (step == "lock") {
            ++steps.install;
        } else if (step == "rename domain") {
            ++steps.renamed;
        } else if (step == "copy") {
            ++steps.copied;
        }
        // Done before any wait below, so a hold does not delay the recorded install time.
        note_install(step, *load);
    }
    if (!hold.armed.load()) {
        return;
    }
    std::unique_lock<std::mutex> lock(hold.mutex);
    // Checked again under the lock, because a release may have disarmed the hold since the first
    // look.
    if (!hold.armed.load() || hold.engine != thread_engine || hold.step != step) {
        return;
    }
    // Disarmed at once, so a hold stops one compilation only. released is still true after an
    // earlier release and has to be reset, or the wait below would end immediately.
    hold.armed = false;
    hold.released = false;
    // Sent with hold.mutex still locked: a release sent in answer has to wait for the mutex, which
    // is given up only inside wait(), so it can't be overwritten or missed.
    reply("held " + std::to_string(thread_engine) + " " + step);
    hold.signal.wait(lock, [] { return hold.released; });
}

// The tags of the rules of the domain and its dependencies: a rule's stored
// name holds "rule:" and its concept. (The concept tables would not do: they
// keep the names of concepts no source makes any more.)
std::string answer_of(nox_object* handle)
{
    std::vector<std::string> tags;
    nox::Domain* const domain = get_domain(handle);
    if (domain == nullptr) {
        return {};
    }
    for (auto const& entry : domain->run_list) {
        for (auto const& collection : entry.second->collections) {
            for (auto const& rule : collection.second.rules) {
                std::string const& id = rule->id();
                auto const at = id.rfind("rule:");
                if (at == std::string::npos) {
                    continue;
                }
                auto const name_end = id.find('{', at);
                // Takes what lies between the last "rule:" and the next brace, or the end if there
                // is none. For "m:rule:T7{x", at is 2 and name_end is 9, so substr(7, 2) gives
                // "T7".
                std::string const name =
                    id.substr(at + 5, name_end == std::string::npos ? name_end : name_end - at - 5);
                char letter = 0;
                int file = 0;
                int version = 0;
                // Used only as a filter: names that are not tags are left out, and the parsed
                // parts are dropped.
                if (parse_tag(name, letter, file, version)) {
                    tags.push_back(name);
                }
            }
        }
    }
    // Sorted so that the same set of rules gives the same text whatever order the collections are
    // walked in; load_once() passes this text on as the previous answer.
    std::sort(tags.begin(), tags.end());
    std::string text;
    for (std::string const& name : tags) {
        text += (text.empty() ? "" : ",") + name;
    }
    return text;
}

// Owns one engine reference, taken in open() and dropped in the destructor. It is used by a single
// thread and keeps a reference to the settings, which must outlive it.
class Engine {
public:
    Engine(Settings const& settings, int index) : settings_(settings), index_(index) {}

    bool open()
    {
        nlohmann::json options{{"root_path", settings_.root}};
        if (!settings_.zorvik.empty()) {
            options["zorvik"] = settings_.zorvik;
        }
        std::string const text = options.dump();
        nox_exception error{};
        engine_ = nox_api_get_engine(text.c_str(), text.size(), &error);
        if (engine_ == nullptr) {
            std::cerr << "worker " << settings_.name << ": no engine: " << error.message << std::endl;
            return false;
        }
        return true;
    }

    ~Engine()
    {
        if (engine_ != nullptr) {
            nox_exception error{};
            nox_api_dec_ref(engine_, &error);
        }
    }

    // Needs a successful open(). The optional release comes before the clock starts, so load.start
    // to load.end covers the load call alone.
    bool load_once()
    {
        thread_engine = index_;
        std::string const& folder = settings_.folder;
        nox_exception error{};
        if (index_ >= settings_.keep) {
            nox_api_engine_release_domain(engine_, folder.c_str(), folder.size(), &error);
        }
        Load load;
        load.worker = settings_.name;
        load.engine = index_;
        load.step_log.reserve(16);
        // Clears whatever the release left, so that load.message can come only from the load
        // itself.
        error = nox_exception{};
        load.start = now_ns();
        thread_load = &load;
        nox_object* const domain = nox_api_load_domain(engine_, folder.c_str(), "{}", 2, &error);
        // load lives on this stack frame, so the hook must not keep seeing it after the call.
        thread_load = nullptr;
        load.end = now_ns();
        load.ok = domain != nullptr;
        if (domain != nullptr) {
            // The answer is read while the reference is still held, and after load.end, so walking
            // the rules is not timed.
            load.answer = answer_of(domain);
            nox_exception ignored{};
            nox_api_dec_ref(domain, &ignored);
        } else {
            load.message = error.message;
        }
        std::string const line = format_load(load, previous_);
        // Updated after formatting and only on success: after a failed load, the next line is
        // still formatted against the last good answer.
        if (load.ok) {
            previous_ = load.answer;
        }
        // The whole line goes out in one write to a descriptor opened with O_APPEND, so engine
        // threads share the log without a lock of their own.
        if (::write(log_fd, line.data(), line.size()) < 0) {
            std::perror("log");
        }
        return load.ok;
    }

private:
    Settings const& settings_;
    int index_;
    nox_object* engine_ = nullptr;
    std::string previous_;
};

bool parse(int argc, char** argv, Settings& settings)
{
    // Starts at 2 because argv[1] is the --worker switch.
    for (int i = 2; i < argc; ++i) {
        std::string const key = argv[i];
        if (key == "--commands") {
            settings.commands = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "worker: " << key << " needs a value" << std::endl;
            return false;
        }
        std::string const value = argv[++i];
        if (key == "--name") {
            settings.name = value;
        } else if (key == "--log") {
            settings.log = value;
        } else if (key == "--root") {
            settings.root = value;
        } else if (key == "--zorvik") {
            settings.zorvik = value;
        } else if (key == "--folder") {
            settings.folder = value;
        } else if (key == "--pair") {
            settings.pairs.push_back(value);
        } else if (key == "--engines") {
            settings.engines = std::stoi(value);
        } else if (key == "--keep") {
            settings.keep = std::stoi(value);
        } else if (key == "--cpus") {
            settings.cpus = value;
        } else if (key == "--user") {
            settings.user = value;
        } else if (key == "--start") {
            settings.start = std::stoll(value);
        } else if (key == "--until") {
            settings.until = std::stoll(value);
        } else if (key == "--loads") {
            settings.loads = std::stoi(value);
        } else {
            std::cerr << "worker: unknown option " << key << std::endl;
            return false;
        }
    }
    // The folder is filled in only when no --pair is given. With any --pair, the caller has to
    // list the folder itself for its installs to be recognised.
    if (settings.pairs.empty()) {
        settings.pairs.push_back(settings.folder);
    }
    return !settings.log.empty() && !settings.root.empty() && !settings.folder.empty() && settings.engines > 0;
}

// Sets the affinity of the calling thread, which threads created later inherit, so it must run
// before the engines start. "0,2" allows CPUs 0 and 2.
bool pin(std::string const& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::string const& cpu : split(cpus, ',')) {
        CPU_SET(std::stoi(cpu), &set);
    }
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

// Needs the privilege to change ids. Groups are dropped and the group id set first, since setuid()
// gives up the right to do either. A name without a passwd entry falls back to 65534 for both ids.
bool become(std::string const& user)
{
    passwd const* const entry = ::getpwnam(user.c_str());
    uid_t const uid = entry != nullptr ? entry->pw_uid : 65534;
    gid_t const gid = entry != nullptr ? entry->pw_gid : 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 && ::getuid() == uid;
}

// Loads in a loop until the end time or the count.
int run_loop(Settings const& settings)
{
    std::atomic<int> failed_engines{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < settings.engines; ++index) {
        threads.emplace_back([&, index] {
            Engine engine(settings, index);
            if (!engine.open()) {
                ++failed_engines;
                return;
            }
            // Engines are opened before this wait, which keeps their setup out of the loading
            // period.
            sleep_until(settings.start);
            // The time is checked between loads, so the last load may end after until.
            for (int done = 0; settings.loads > 0 ? done < settings.loads : now_ns() < settings.until; ++done) {
                engine.load_once();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return failed_engines == 0 ? 0 : 3;
}

// Loads when told to.
int run_commands(Settings const& settings)
{
    struct Queue {
        std::mutex mutex;
        std::condition_variable signal;
        int pending = 0;
        bool quit = false;
    };
    // Sized once and never grown: a Queue holds a mutex and can't be moved, and the threads keep
    // references to the elements.
    std::vector<Queue> queues(static_cast<std::size_t>(settings.engines));
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    std::atomic<int> failed_engines{0};
    for (int index = 0; index < settings.engines; ++index) {
        threads.emplace_back([&, index] {
            Engine engine(settings, index);
            if (!engine.open()) {
                ++failed_engines;
            }
            // Raised after failed_engines, so once opened reaches the number of engines the
            // failure count is final. A failed engine stays in the loop to answer its commands.
            ++opened;
            Queue& queue = queues[static_cast<std::size_t>(index)];
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(queue.mutex);
                    queue.signal.wait(lock, [&] { return queue.pending > 0 || queue.quit; });
                    // quit ends the thread only when nothing is pending, so loads already asked
                    // for are finished first.
                    if (queue.pending == 0) {
                        return;
                    }
                }
                // One engine that failed to open makes the loads of all engines answer "fail", and
                // load_once() is never reached with a null engine.
                bool const ok = failed_engines == 0 && engine.load_once();
                {
                    std::lock_guard<std::mutex> const lock(queue.mutex);
                    --queue.pending;
                }
                reply("done " + std::to_string(index) + (ok ? " ok" : " fail"));
            }
        });
    }
    while (opened < settings.engines) {
        sleep_ms(5);
    }
    reply(failed_engines == 0 ? "ready" : "failed");
    // The end of stdin ends the worker in the same way as "quit".
    for (std::string line; std::getline(std::cin, line);) {
        auto const words = split(line, ' ');
        if (words[0] == "quit") {
            break;
        }
        if (words.size() < 2) {
            continue;
        }
        int const engine = std::stoi(words[1]);
        if (engine < 0 || engine >= settings.engines) {
            continue;
        }
        if (words[0] == "load") {
            Queue& queue = queues[static_cast<std::size_t>(engine)];
            std::lock_guard<std::mutex> const lock(queue.mutex);
            ++queue.pending;
            queue.signal.notify_all();
        } else if (words[0] == "hold" && words.size() >= 3) {
            std::lock_guard<std::mutex> const lock(hold.mutex);
            hold.engine = engine;
            // Step names may hold spaces, so the rest of the line is taken rather than words[2].
            // For "hold 0 rename domain" the offset is 4 + 1 + 2 = 7, which leaves "rename
            // domain".
            hold.step = line.substr(words[0].size() + words[1].size() + 2);
            hold.armed = true;
        } else if (words[0] == "release") {
            std::lock_guard<std::mutex> const lock(hold.mutex);
            // Also cancels a hold that no compilation has reached yet.
            hold.armed = false;
            hold.released = true;
            hold.signal.notify_all();
        }
    }
    {
        // A held compilation must not keep the process from ending.
        std::lock_guard<std::mutex> const lock(hold.mutex);
        // Disarmed as well as released, since loads still pending run after this point and could
        // stop at a hold that nobody would release. This has to come before the joins below.
        hold.armed = false;
        hold.released = true;
        hold.signal.notify_all();
    }
    for (Queue& queue : queues) {
        std::lock_guard<std::mutex> const lock(queue.mutex);
        queue.quit = true;
        queue.signal.notify_all();
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return failed_engines == 0 ? 0 : 3;
}

} // namespace

// Returns 2 for bad arguments, log or CPU setup, 4 when the user can't be changed, and otherwise
// the result of the run: 0, or 3 if an engine did not open.
int worker_main(int argc, char** argv)
{
    Settings settings;
    if (!parse(argc, argv, settings)) {
        std::cerr << "worker: bad arguments" << std::endl;
        return 2;
    }
    // Opened before become(), so the log may be in a place the later user can't write to.
    log_fd = ::open(settings.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log_fd < 0) {
        std::perror(settings.log.c_str());
        return 2;
    }
    if (settings.commands) {
        // The protocol keeps stdout; what the library prints goes to stderr.
        reply_fd = ::dup(1);
        ::dup2(2, 1);
    }
    if (!settings.cpus.empty() && !pin(settings.cpus)) {
        std::perror("sched_setaffinity");
        return 2;
    }
    if (!settings.user.empty() && !become(settings.user)) {
        std::perror(("cannot become " + settings.user).c_str());
        return 4;
    }
    // Set before the hook is installed, because note_install() reads it unchecked. It points at a
    // local, which works because both run functions join their threads before returning.
    settings_in_use = &settings;
    nox::compiler::set_file_step_hook(&step_hook);
    if (std::getenv("VELMOR_LOG_LEVEL") != nullptr) {
        // The compiler's messages too, beside the loader's, into the worker's output.
        nox_api_add_logger(4096, "debug", [](unsigned short, char const* message) {
            std::fprintf(stderr, "%lld compiler: %s\n", static_cast<long long>(now_ns()), message);
        });
    }
    // Written after become(), so the last field is the user id the loads really run under.
    std::string const header = "W\t" + settings.name + "\t" + std::to_string(::getpid()) + "\t" +
                               std::to_string(settings.engines) + "\t" + std::to_string(::getuid()) + "\n";
    if (::write(log_fd, header.data(), header.size()) < 0) {
        std::perror("log");
    }
    return settings.commands ? run_commands(settings) : run_loop(settings);
}

} // namespace load_stress
