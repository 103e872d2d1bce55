/*
 * Changes source files in several ways, from a plain overwrite to cp -p, and logs when each change
 * began and ended. The methods that bring in a new version stage a copy of it first, make the
 * change inside ChangeLog::record and set versions_ last, because change() takes the old version
 * from there. If a change throws, neither the log nor versions_ is updated. The constructor and
 * set_quietly write without logging.
 */
#include "sources.hpp"

#include "common.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace load_stress {

namespace fs = std::filesystem;

namespace {

void write_or_throw(std::string const& path, std::string const& text)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // One write: a reader sees the file empty or whole.
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::close(fd) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

void rename_or_throw(std::string const& from, std::string const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + from + " to " + to);
    }
}

bool have_rsync()
{
    static bool const found = ::access("/usr/bin/rsync", X_OK) == 0 || ::access("/bin/rsync", X_OK) == 0;
    return found;
}

} // namespace

// The clock is read right before and right after `act`, so the interval covers the whole change.
// If `act` throws, nothing is logged.
void ChangeLog::record(std::string const& kind, std::vector<FileChange> files, std::function<void()> const& act)
{
    Change change;
    change.kind = kind;
    change.files = std::move(files);
    change.begin = now_ns();
    act();
    change.end = now_ns();
    changes_.push_back(std::move(change));
}

void ChangeLog::record_pair(std::string const& kind, char letter, bool put_back, std::function<void()> const& act)
{
    record(kind, {}, act);
    // record has just appended the entry, so it is the last one; if `act` threw, this line is not
    // reached and no earlier entry is altered.
    changes_.back().folder = letter;
    changes_.back().put_back = put_back;
}

SourceFolder::SourceFolder(std::string path, char letter, int files, SourceText text, std::string stage_folder)
    : path_(std::move(path)), letter_(letter), versions_(static_cast<std::size_t>(files), 0),
      history_(static_cast<std::size_t>(files)), text_(std::move(text)), stage_(std::move(stage_folder))
{
    fs::create_directories(path_);
    fs::create_directories(stage_);
    for (int i = 0; i < files; ++i) {
        stage(i, 0);
        write_or_throw(file(i), text_(i, 0));
    }
}

std::string SourceFolder::file(int i) const
{
    return path_ + "/" + letter_ + std::to_string(i) + ".qel";
}

std::string SourceFolder::staged(int i, int version) const
{
    return stage_ + "/" + letter_ + std::to_string(i) + "v" + std::to_string(version) + ".qel";
}

void SourceFolder::stage(int i, int version)
{
    auto& versions = history_[static_cast<std::size_t>(i)];
    // A known version is not written again: that would give its copy a new time, and
    // copy_keeping_time and rsync_keeping_time need the old one.
    for (int const known : versions) {
        if (known == version) {
            return;
        }
    }
    if (version >= 0) {
        write_or_throw(staged(i, version), text_(i, version));
    }
    versions.push_back(version);
}

FileChange SourceFolder::change(int i, int version) const
{
    return FileChange{letter_, i, versions_[static_cast<std::size_t>(i)], version};
}

void SourceFolder::set_quietly(int i, int version)
{
    stage(i, version);
    write_or_throw(file(i), text_(i, version));
    versions_[static_cast<std::size_t>(i)] = version;
}

void SourceFolder::write_in_place(ChangeLog& log, int i, int version)
{
    stage(i, version);
    // Made before the interval starts, so that the interval holds the writing alone.
    std::string const text = text_(i, version);
    log.record("write in place", {change(i, version)}, [&] { write_or_throw(file(i), text); });
    versions_[static_cast<std::size_t>(i)] = version;
}

void SourceFolder::save_by_rename(ChangeLog& log, int i, int version)
{
    stage(i, version);
    std::string const text = text_(i, version);
    // The temporary file lies in the folder itself, so the rename stays within one file system and
    // replaces the source in one step. With temporaries_ at 0, a save of file 2 in folder 'k' goes
    // through .k2.qel.save1.
    std::string const temporary =
        path_ + "/." + letter_ + std::to_string(i) + ".qel.save" + std::to_string(++temporaries_);
    log.record("save by rename", {change(i, version)}, [&] {
        write_or_throw(temporary, text);
        rename_or_throw(temporary, file(i));
    });
    versions_[static_cast<std::size_t>(i)] = version;
}

void SourceFolder::move_in(ChangeLog& log, int i, int version)
{
    stage(i, version);
    // The new file is complete before the interval begins, and only the rename falls inside it.
    // rename cannot cross file systems, so the stage folder must be on the same one as path_.
    std::string const made = stage_ + "/moving" + std::to_string(++temporaries_);
    write_or_throw(made, text_(i, version));
    log.record("mv", {change(i, version)}, [&] { rename_or_throw(made, file(i)); });
    versions_[static_cast<std::size_t>(i)] = version;
}

void SourceFolder::copy_keeping_time(ChangeLog& log, int i, int version)
{
    stage(i, version);
    std::string const output = stage_ + "/commands.out";
    // cp writes into the existing file, which keeps its inode, and then sets the staged copy's
    // times on it, so the source's time can go backwards.
    log.record("cp -p", {change(i, version)}, [&] {
        if (run_command({"cp", "-p", staged(i, version), file(i)}, output) != 0) {
            throw std::runtime_error("cp -p failed, see " + output);
        }
    });
    versions_[static_cast<std::size_t>(i)] = version;
}

void SourceFolder::rsync_keeping_time(ChangeLog& log, int i, int version)
{
    stage(i, version);
    std::string const output = stage_ + "/commands.out";
    std::string const from = staged(i, version);
    if (have_rsync()) {
        // -I: a copy with the same size and time as the file it replaces is
        // made all the same (the versions of a file have one size).
        log.record("rsync -t", {change(i, version)}, [&] {
            if (run_command({"rsync", "-t", "-I", from, file(i)}, output) != 0) {
                throw std::runtime_error("rsync failed, see " + output);
            }
        });
    } else {
        struct stat status {};
        ::stat(from.c_str(), &status);
        std::string const temporary =
            path_ + "/." + letter_ + std::to_string(i) + ".qel.rsync" + std::to_string(++temporaries_);
        log.record("rsync -t (emulated)", {change(i, version)}, [&] {
            write_or_throw(temporary, text_(i, version));
            // The time is set before the rename, so under its final name the file never shows the
            // time of its writing.
            timespec const times[2] = {status.st_atim, status.st_mtim};
            ::utimensat(AT_FDCWD, temporary.c_str(), times, 0);
            rename_or_throw(temporary, file(i));
        });
    }
    versions_[static_cast<std::size_t>(i)] = version;
}

void SourceFolder::touch_older(ChangeLog& log, int i, std::mt19937& random)
{
    int const version = versions_[static_cast<std::size_t>(i)];
    if (version == absent) {
        return;
    }
    struct stat status {};
    if (::stat(file(i).c_str(), &status) != 0) {
        return;
    }
    timespec older = status.st_mtim;
    // Counts back 2 s to a day from the time the file has now, so repeated touches move it further
    // and further back. The version stays, so text_changed() is false for this change.
    older.tv_sec -= std::uniform_int_distribution<int>(2, 86400)(random);
    log.record("touch older", {change(i, version)}, [&] {
        timespec const times[2] = {older, older};
        if (::utimensat(AT_FDCWD, file(i).c_str(), times, 0) != 0) {
            throw std::runtime_error("cannot touch " + file(i));
        }
    });
}

// Needs the file to be there, since unlink fails on a missing one. Afterwards touch_older passes
// the file over until a change brings in a version again.
void SourceFolder::remove(ChangeLog& log, int i)
{
    log.record("remove", {change(i, absent)}, [&] {
        if (::unlink(file(i).c_str()) != 0) {
            throw std::runtime_error("cannot remove " + file(i));
        }
    });
    versions_[static_cast<std::size_t>(i)] = absent;
}

} // namespace load_stress
