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
// Status times are as fine as the file system keeps them: a kernel with
// coarse timestamps may give a write within the same tick as the change
// before it the same times, which no status call can tell apart.

#include "foundation/file_stamp.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace nox {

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
// of a file caught while others write it: such a read is made again a while
// later (1 ms, then twice as long each time: 8 tries wait up to a quarter
// of a second), and answered only when the file stayed so to the last try. None when the file changed during every try, each time to
// other bytes, or was never whole. Raises std::system_error when it cannot
// be opened or read, or is no regular file.
std::optional<SteadyRead> read_steadily(std::filesystem::path const& path, int tries, void (*between)() = nullptr,
                                        bool (*whole)(std::string const&) = nullptr, void (*amid)() = nullptr);

// Calls `read`, which reads the file at `path` through a name of its own
// (a database opened by its path), until the path's status is the same
// before and after it, up to `tries` times; the answer of the last call.
// While `whole` (when not null) finds the file caught as others write it,
// the read waits as read_steadily does.
template <typename Read>
auto read_by_name_steadily(std::filesystem::path const& path, int tries, Read&& read,
                           bool (*whole)(char const*) = nullptr) -> decltype(read())
{
    auto pause = std::chrono::milliseconds(1);
    for (int attempt = 1;; ++attempt) {
        auto const before = regular_file_stamp(path);
        if (attempt < tries && whole != nullptr && !whole(path.c_str())) {
            std::this_thread::sleep_for(pause);
            pause *= 2;
            continue;
        }
        auto answer = read();
        if (attempt >= tries || regular_file_stamp(path) == before) {
            return answer;
        }
    }
}

} // namespace nox
