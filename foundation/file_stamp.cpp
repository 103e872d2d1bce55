/*
 * Turns file status records into comparable stamps: regular_file_stamp fetches the status itself
 * and leaves the field conversion to file_stamp_of.
 */
#include "foundation/file_stamp.hpp"

#include <sys/stat.h>

namespace nox {

namespace {

std::int64_t nanoseconds(timespec const& time)
{
    // 2 s and 5 ns become 2000000005, so one integer comparison covers both parts.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

} // namespace

bool FileStamp::operator==(FileStamp const& other) const
{
    // An inode number is unique only within its device, so both must match.
    return size == other.size && modified == other.modified && changed == other.changed && device == other.device &&
           inode == other.inode;
}

std::optional<FileStamp> regular_file_stamp(std::filesystem::path const& path)
{
    struct stat status {};
    // The result is tested first because a failed call leaves no mode to examine.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return file_stamp_of(status);
}

FileStamp file_stamp_of(struct stat const& status)
{
    return FileStamp{static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim), static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace nox
