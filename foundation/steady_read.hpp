#pragma once
// The whole of a file as it stood at one moment, although others may write,
// touch or replace it at any time without a lock (an editor, cp, rsync, a
// backup put back). The bytes are read through one descriptor, and the
// file's status (FileStamp) is taken from that descriptor before and after:
// when the two agree, nothing wrote, truncated, touched, chmod-ed or linked
// the file during the read, so the bytes are one state of it. So are the
// bytes of two reads in a row that agree, each of the same size as the file
// after it: a file whose status alone changes all the time (touched every
// few milliseconds) is read at most twice. A rename over
// its path meanwhile changes nothing of what was read: the status is that of
// the file read, not of whatever the path names afterwards.
//
// A file may also be caught while others write it: cp truncates a file and
// then writes it from the start, so a reader finds it empty or cut short
// for as long as the copy takes, which a stalled or slow copy (a busy disk,
// a network file system) makes seconds. Such a file is no damage until it
// stays as it is for that long: see CopyWait.
//
// Status times are as fine as the file system keeps them: a kernel with
// coarse timestamps may give a write within the same tick as the change
// before it the same times, which no status call can tell apart.

#include "foundation/file_stamp.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace nox {

// How a reader waits for a file it found not whole (empty, or cut short of
// what its own header promises), as others may be writing it: it looks
// again a while later, then more and more seldom. The file counts as it is
// (damaged: a copy stopped by a full disk, a truncation) only once it
// stayed the same, in status and in what the looks saw, for some seconds
// (settle_time); while it keeps changing, the copy goes on and the reader
// waits on, for longest_wait in all, after which it gives way as to a file
// written during each read. Each reader waits on its own, and once: a
// build that found its domain file or companion settled so builds in full
// at once, and the pair in place is read as it is when its own replaces it
// (build_record.hpp: CopyInProgress).
class CopyWait {
public:
    static constexpr std::chrono::milliseconds settle_time{4000};
    static constexpr std::chrono::milliseconds longest_wait{16000};

    // Called after each look that found the file not whole, with its status
    // when the look saw one state of it (none when it changed meanwhile) and
    // whether what it saw is what the look before saw: waits a while and
    // says whether to look again. False once the file settled (settled())
    // or the wait was the longest (the file kept changing).
    bool look_again(std::optional<FileStamp> const& state, bool same_as_before = true);
    // Whether the file stayed as it is through the wait.
    bool settled() const { return settled_; }
    // Whether the wait has ended, one way or the other.
    bool over() const { return over_; }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point started_{};
    Clock::time_point unchanged_since_{};
    std::optional<FileStamp> last_;
    std::chrono::milliseconds pause_{1};
    bool looked_ = false;
    bool settled_ = false;
    bool over_ = false;
};

struct SteadyRead {
    std::string bytes;
    FileStamp stamp; // the status before and after the read
};

// Reads the regular file `path` whole, up to `tries` times until a read
// finds its status unchanged, or gives the bytes the read before it gave.
// `between` (when not null) is called in each try after the first status
// call, before the bytes are read, and `amid` (when not null) once half of
// them are read, before the rest, which takes one read more (tests make
// outside changes there: one made amid the bytes leaves a mix of two files
// unless the status tells).
// `whole` (when not null) tells bytes that are all of the file from those
// of a file caught while others write it: such a file is read again as
// CopyWait waits (those reads are no tries), and answered as it is once it
// settled. None when the file changed during every try, each time to other
// bytes, or was still being written at the longest wait. Raises
// std::system_error when it cannot be opened or read, or is no regular
// file.
std::optional<SteadyRead> read_steadily(std::filesystem::path const& path, int tries, void (*between)() = nullptr,
                                        bool (*whole)(std::string const&) = nullptr, void (*amid)() = nullptr);

// Calls `read`, which reads the file at `path` through a name of its own
// (a database opened by its path), until the path's status is the same
// before and after it, up to `tries` times; the answer of the last call.
// While `whole` (when not null) finds the file caught as others write it,
// the read waits as read_steadily does; once the file settled (or the wait
// was the longest), `read` reads it as it is.
template <typename Read>
auto read_by_name_steadily(std::filesystem::path const& path, int tries, Read&& read,
                           bool (*whole)(char const*) = nullptr) -> decltype(read())
{
    CopyWait wait;
    for (int attempt = 0;;) {
        auto const before = regular_file_stamp(path);
        if (whole != nullptr && !wait.over() && !whole(path.c_str())) {
            // A look while others write it is no try.
            auto const after = regular_file_stamp(path);
            if (wait.look_again(before == after ? after : std::nullopt)) {
                continue;
            }
        }
        ++attempt;
        auto answer = read();
        if (attempt >= tries || regular_file_stamp(path) == before) {
            return answer;
        }
    }
}

} // namespace nox
