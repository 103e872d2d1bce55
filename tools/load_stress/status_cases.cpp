/*
 * Changes the times, modes, links and inodes of source and pair files in three groups of folders
 * while engines load them, and rewrites files with the bytes they had. case_j gives each group one
 * first load, then a watcher, a looping worker and a thread that makes its changes. The threads
 * write only to their own group's log, counts and folders, so they need no lock among themselves.
 * The logs are read after the threads have been joined, and the results are made after the workers
 * have been waited for.
 */
#include "case_kit.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace load_stress {

namespace {

namespace fs = std::filesystem;

// J: only the files' status changes, never what a file says.

// One group of J: a folder loaded by its own worker (with the folder it
// uses), its changes and its watcher.
struct StatusGroup {
    std::unique_ptr<Case> c;
    // Borrowed from `made` in case_j. The first is the folder the worker loads; a second one is
    // the folder it uses.
    std::vector<SourceFolder*> folders;
    WorkerPlan plan;
    ChangeLog log;
    // Started after the first load, so that the files of that load are not seen by it.
    std::unique_ptr<Watcher> watcher;
    std::map<std::string, int> counts; // changes made, by kind and file
};

// Holds the pair's shared lock of `folder` (no pair is put in place
// meanwhile), so that bytes read there are written back unchanged.
class SharedPairLock {
public:
    explicit SharedPairLock(std::string const& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (fd_ >= 0 && ::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {}
    }
    ~SharedPairLock()
    {
        // The lock belongs to the open folder, so closing the descriptor gives it up.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SharedPairLock(SharedPairLock const&) = delete;
    SharedPairLock& operator=(SharedPairLock const&) = delete;

private:
    int fd_;
};

void write_bytes(std::string const& path, std::string const& bytes, int flags)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

// One change of a file's status: `touch`, `chmod`, a hard link made (in a
// snapshot folder) and removed, the same bytes copied over in place, an
// identical copy renamed over it. `pair_file`: a file of the pair, whose
// bytes are read under the pair's lock.
void change_status(std::string const& kind, std::string const& path, std::string const& folder, bool pair_file,
                   std::string const& aside)
{
    if (kind == "touch") {
        if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) {
            throw std::runtime_error("cannot touch " + path);
        }
    } else if (kind == "chmod") {
        struct stat status {};
        // The XOR flips the group's write bit, so each call really changes the mode: 0644 becomes
        // 0664, and the next call makes it 0644 again.
        if (::stat(path.c_str(), &status) != 0 || ::chmod(path.c_str(), (status.st_mode & 07777) ^ S_IWGRP) != 0) {
            throw std::runtime_error("cannot chmod " + path);
        }
    } else if (kind == "hard link") {
        // Making and removing the link changes the link count twice and with it the file's ctime,
        // while its mtime and bytes stay. `aside` must be on the same file system.
        if (::link(path.c_str(), aside.c_str()) != 0 || ::unlink(aside.c_str()) != 0) {
            throw std::runtime_error("cannot link " + path);
        }
    } else {
        // Declared outside the if so that the lock lasts from the read to the write or rename.
        // Otherwise a new pair could be put in place in between and be overwritten with the old
        // bytes.
        std::optional<SharedPairLock> lock;
        if (pair_file) {
            lock.emplace(folder);
        }
        std::string const bytes = read_file(path);
        if (kind == "same bytes in place") {
            write_bytes(path, bytes, O_TRUNC);
        } else {
            // `aside` lies outside the loaded folder, so the one thing that happens there is the
            // rename, which brings in another inode with the same bytes.
            write_bytes(aside, bytes, O_CREAT | O_TRUNC);
            if (::rename(aside.c_str(), path.c_str()) != 0) {
                throw std::runtime_error("cannot rename over " + path);
            }
        }
    }
}

} // namespace

std::vector<CaseResult> case_j(RunOptions const& options)
{
    std::string const title = "status changes only, every 10-50 ms: ";
    // Sized once and not resized later: the threads below keep references into it.
    std::vector<StatusGroup> groups(3);
    groups[0].c = std::make_unique<Case>(options, "J/slow", title + "a folder compiling in about a second");
    groups[1].c = std::make_unique<Case>(options, "J/fast", title + "a folder of 50 sources");
    groups[2].c =
        std::make_unique<Case>(options, "J/domain", title + "a domain using the concepts of a folder like the first");
    std::vector<std::unique_ptr<SourceFolder>> made;
    auto folder = [&](StatusGroup& group, std::string const& name, char letter, int files, SourceText text) {
        // The folders live behind unique_ptr, so the pointers handed out stay good when `made`
        // grows.
        made.push_back(std::make_unique<SourceFolder>(group.c->dir + "/" + name, letter, files, std::move(text),
                                                      group.c->dir + "/stage-" + name));
        group.folders.push_back(made.back().get());
        return made.back().get();
    };
    SourceFolder* const slow = folder(groups[0], "sources", 'k', 5, rule_text('k', "Big", true));
    // big.qel is not one of the numbered files k0.qel to k4.qel, so the source changes below do
    // not pick it.
    write_lexicon(slow->path() + "/big.qel", options.words);
    folder(groups[1], "sources", 'n', 50, rule_text('n'));
    // The domain's rules use the concepts of its dependency's lexicon, which
    // takes a while to read.
    SourceFolder* const domain = folder(groups[2], "domain", 'p', 5, rule_text('p', "Big", true));
    SourceFolder* const dependency = folder(groups[2], "dependency", 'q', 5, rule_text('q'));
    write_lexicon(dependency->path() + "/big.qel", options.words);
    write_file(domain->path() + "/domain.dom_info",
               nlohmann::json{{"dependencies", nlohmann::json::array({dependency->path()})}}.dump());

    for (StatusGroup& group : groups) {
        Case& c = *group.c;
        std::string const data = c.make_data(c.dir + "/data");
        group.plan = worker_plan("", group.folders.front()->path(), data);
        std::vector<std::string> watched;
        for (SourceFolder* const source : group.folders) {
            group.plan.pairs.push_back(source->path());
            c.input.folders.push_back(source->path());
            c.input.paths[source->letter()] = source->path();
            c.input.initial[source->letter()] = source->versions();
            watched.push_back(source->path());
        }
        if (group.folders.size() > 1) {
            c.input.uses = {{group.folders[0]->letter(), {group.folders[1]->letter()}}};
        }
        // The threads change pair files that must exist by then, so this load comes before the
        // loops. Its answer must have one entry per folder, 2 for the domain group; any other
        // number ends the case here.
        Load const first = c.compile_first(group.plan);
        if (parse_answer(first.answer).size() != group.folders.size()) {
            throw std::runtime_error("the first load of " + c.input.name + " answered " + first.answer);
        }
        group.watcher = std::make_unique<Watcher>(watched);
        group.watcher->start();
        // One compilation, and one more for a change in flight, per folder.
        c.input.compile_limit["w1"] = 2 * static_cast<int>(group.folders.size());
        Case::make_dir(c.dir + "/snapshots");
    }

    // The start lies 2 s ahead to give the workers time to come up. With a length of 30 s the
    // changes run from 1 s to 31 s after the start and the workers go on until 39 s, so that loads
    // also happen once the files are left alone.
    std::int64_t const start = now_ns() + 2 * second;
    std::int64_t const changes_end = start + second + nanoseconds(groups[0].c->length(30));
    std::int64_t const until = changes_end + 8 * second;
    std::vector<Process> workers;
    for (StatusGroup& group : groups) {
        WorkerPlan worker = group.plan;
        worker.name = "w1";
        worker.engines = 3;
        workers.push_back(group.c->start_loop(worker, start, until));
        group.c->input.begin = start;
    }

    // Each group's files change in a thread of its own, one file at a time:
    // a phase for its domain file, one for its companion (the same for the
    // folder it uses) and one for its sources.
    std::vector<std::string> const kinds{"touch", "chmod", "hard link", "same bytes in place",
                                         "identical renamed over"};
    auto make_changes = [&](StatusGroup& group, unsigned seed) {
        struct Target {
            std::string label;
            SourceFolder* folder; // none: any source of the group's folders
            std::string file;
        };
        std::vector<Target> targets;
        for (SourceFolder* const source : group.folders) {
            std::string const whose = source == group.folders.front() ? "" : "dependency's ";
            targets.push_back({whose + "domain.dom", source, "domain.dom"});
            targets.push_back({whose + "domain.dom_inc", source, "domain.dom_inc"});
        }
        targets.push_back({"source", nullptr, ""});
        std::mt19937 random(seed);
        int asides = 0;
        std::int64_t const changing = start + second;
        // The sources take the last phase. In 30 s the first two groups have 3 targets for 10 s
        // each, the domain group 5 for 6 s each.
        std::int64_t const phase = (changes_end - changing) / static_cast<std::int64_t>(targets.size());
        for (std::int64_t now = now_ns(); now < changes_end; now = now_ns()) {
            sleep_ms(std::uniform_real_distribution<double>(10, 50)(random));
            // `phase` is rounded down, so near the end the quotient can reach targets.size(); min
            // keeps it on the last target. `now` is not before `changing`, as the threads start
            // after the sleep below.
            Target const& target =
                targets[std::min(targets.size() - 1, static_cast<std::size_t>((now - changing) / phase))];
            std::string const& kind = kinds[std::uniform_int_distribution<std::size_t>(0, kinds.size() - 1)(random)];
            std::string const aside =
                group.c->dir + "/" + (kind == "hard link" ? "snapshots/" : "") + "aside" + std::to_string(++asides);
            if (target.folder != nullptr) {
                SourceFolder& source = *target.folder;
                std::string const path = source.path() + "/" + target.file;
                group.log.record_pair(kind + " " + target.file, source.letter(), false,
                                      [&] { change_status(kind, path, source.path(), true, aside); });
            } else {
                SourceFolder& source =
                    *group.folders[std::uniform_int_distribution<std::size_t>(0, group.folders.size() - 1)(random)];
                int const file = std::uniform_int_distribution<int>(0, source.files() - 1)(random);
                int const version = source.versions()[static_cast<std::size_t>(file)];
                // The same version before and after tells the log that the text did not change.
                group.log.record(kind + " source", {FileChange{source.letter(), file, version, version}},
                                 [&] { change_status(kind, source.file(file), source.path(), false, aside); });
            }
            ++group.counts[kind + " " + target.label];
        }
    };
    sleep_until(start + second);
    std::vector<std::thread> threads;
    // An exception that left a thread's function would end the program. Each thread keeps its own
    // in a slot of its own, and it is rethrown only after the threads are joined, since destroying
    // a joinable std::thread ends the program as well.
    std::vector<std::exception_ptr> failures(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        threads.emplace_back([&, i] {
            try {
                make_changes(groups[i], static_cast<unsigned>(17 + i));
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::exception_ptr const& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    for (StatusGroup& group : groups) {
        if (group.log.last_end() > 0) {
            group.c->input.settled.push_back(group.log.last_end());
        }
    }
    std::int64_t const deadline = deadline_after(until, options);
    std::vector<CaseResult> results;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // One deadline serves all workers, so a stuck worker does not lengthen the wait for the
        // next. A wait that returns -1 counts as a worker that hung.
        if (workers[i].wait(deadline) == -1) {
            ++groups[i].c->input.hung;
        }
    }
    for (StatusGroup& group : groups) {
        std::string made_note;
        for (auto const& [kind, count] : group.counts) {
            made_note += (made_note.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
        }
        group.c->input.notes.push_back("changes made: " + made_note);
        results.push_back(group.c->finish(group.watcher.get(), group.log));
    }
    return results;
}

} // namespace load_stress
