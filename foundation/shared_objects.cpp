/*
 * Takes a file's identity from one stat call and compares identities through a single tuple of
 * references, so ordering and equality agree on the same members, as the registry's map and the
 * recheck after loading need.
 */
#include "foundation/shared_objects.hpp"

#include <sys/stat.h>

#include <tuple>

namespace nox {

namespace {

auto fields(FileVersion const& version)
{
    return std::tie(version.path, version.device, version.inode, version.size, version.modified_ns);
}

} // namespace

bool FileVersion::operator<(FileVersion const& other) const
{
    return fields(*this) < fields(other);
}

bool FileVersion::operator==(FileVersion const& other) const
{
    return fields(*this) == fields(other);
}

std::optional<FileVersion> file_version(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    FileVersion version;
    version.path = path;
    version.device = static_cast<std::uint64_t>(status.st_dev);
    version.inode = static_cast<std::uint64_t>(status.st_ino);
    version.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds are scaled before the fraction is added: 2 s and 5 ns give 2000000005.
    version.modified_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                          static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    return version;
}

} // namespace nox
