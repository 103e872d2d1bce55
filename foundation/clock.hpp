#pragma once
// Time stamps of cached resources: whole seconds since 1 January 1970.

#include <cstdint>
#include <filesystem>

namespace nox {

// The wall clock now.
std::int64_t now_seconds();

// The modification time of `path` converted from the file system's clock; -1
// when nothing exists there.
std::int64_t file_time_seconds(std::filesystem::path const& path);

} // namespace nox
