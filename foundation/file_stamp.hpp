#pragma once
// What tells one state of a file from another without reading it: its size,
// its modification and status-change times and its identity on the file
// system (device and inode). A file replaced by another (renamed over it, as
// mv or a compilation putting its output in place does, or copied with its
// times) differs even where size and times agree.

#include <cstdint>
#include <filesystem>
#include <optional>

struct stat;

namespace nox {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch
    std::int64_t changed = 0;  // status change, nanoseconds since the epoch
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(FileStamp const& other) const;
    bool operator!=(FileStamp const& other) const { return !(*this == other); }
};

// The stamp of the regular file `path` names (a link followed), from one
// status call; none when there is none or its status cannot be read.
std::optional<FileStamp> regular_file_stamp(std::filesystem::path const& path);

// The stamp of a status already read (stat, fstat).
FileStamp file_stamp_of(struct stat const& status);

} // namespace nox
