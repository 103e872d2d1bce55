#pragma once
// Source folders whose files the controller changes, and the log of those
// changes. Every change is logged as an interval: during it a file it
// touches may hold its old version, its new one, or nothing (a write in
// place truncates first, git unlinks and creates); outside every interval a
// file holds the version of its last change.

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace load_stress {

struct FileChange {
    char letter = 0;
    int file = 0;
    int before = 0;
    int after = 0;
    // What the file says changed (not only its times, mode, links or inode).
    bool text_changed() const { return before != after; }
};

struct Change {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::string kind;
    std::vector<FileChange> files; // none: the sources stay (a change of the pair's files)
    char folder = 0;               // the folder of a change of its pair's files
    bool put_back = false;         // an earlier domain file put in place of the pair's
};

class ChangeLog {
public:
    // Times the call of `act` and logs it.
    void record(std::string const& kind, std::vector<FileChange> files, std::function<void()> const& act);
    // A change of the pair's files of the folder `letter`.
    void record_pair(std::string const& kind, char letter, bool put_back, std::function<void()> const& act);
    std::vector<Change> const& changes() const { return changes_; }
    // The end of the last change, 0 when none.
    std::int64_t last_end() const { return changes_.empty() ? 0 : changes_.back().end; }

private:
    std::vector<Change> changes_;
};

// The text of version `version` of file `file` of the folder.
using SourceText = std::function<std::string(int file, int version)>;

class SourceFolder {
public:
    // A new folder `path` (created) whose files are "<letter><i>.qel", i <
    // `files`, each at version 0; copies of every version go to
    // `stage_folder`.
    SourceFolder(std::string path, char letter, int files, SourceText text, std::string stage_folder);

    std::string const& path() const { return path_; }
    char letter() const { return letter_; }
    int files() const { return static_cast<int>(versions_.size()); }
    std::vector<int> const& versions() const { return versions_; }
    std::string file(int i) const;
    std::string text(int i, int version) const { return text_(i, version); }
    // A version no file of the folder had yet.
    int next_version() { return ++last_version_; }
    // The versions file `i` had (the current one included); each has a copy
    // in the stage folder, written when it was new, with that time.
    std::vector<int> const& history(int i) const { return history_[static_cast<std::size_t>(i)]; }
    // Sets what the folder holds without logging (before any load).
    void set_quietly(int i, int version);
    // Takes note that file `i` holds `version` now (changed by others).
    void assume(int i, int version) { versions_[static_cast<std::size_t>(i)] = version; }

    // The changes, each logged in `log`.
    void write_in_place(ChangeLog& log, int i, int version);
    // An editor's save: a temporary file beside the source renamed over it.
    void save_by_rename(ChangeLog& log, int i, int version);
    // A file of the new version made elsewhere and moved in (mv).
    void move_in(ChangeLog& log, int i, int version);
    // `cp -p` and `rsync -t` of a version's staged copy (its own, older
    // time); rsync is emulated (a copy renamed in, its time set) when not
    // installed.
    void copy_keeping_time(ChangeLog& log, int i, int version);
    void rsync_keeping_time(ChangeLog& log, int i, int version);
    // `touch` to a time before the file's.
    void touch_older(ChangeLog& log, int i, std::mt19937& random);
    void remove(ChangeLog& log, int i);

private:
    std::string staged(int i, int version) const;
    void stage(int i, int version);
    FileChange change(int i, int version) const;

    std::string path_;
    char letter_;
    std::vector<int> versions_;
    std::vector<std::vector<int>> history_;
    SourceText text_;
    std::string stage_;
    int last_version_ = 0;
    int temporaries_ = 0;
};

} // namespace load_stress
