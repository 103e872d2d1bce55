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

// The same in nanoseconds since the epoch.
std::int64_t file_time_nanoseconds(std::filesystem::path const& path);

// Now, in nanoseconds since the epoch, from the clock the file system stamps
// files with: a file written after this call has a modification time at or
// after it (the precise wall clock runs up to a tick ahead of those stamps).
std::int64_t file_clock_now_nanoseconds();

// Now, in nanoseconds since the epoch, from the precise wall clock; each call
// of a process answers more than the one before it. Orders events that lie
// within one tick of the file system's clock (4 ms on some systems), which
// file_clock_now_nanoseconds cannot tell apart.
std::int64_t precise_now_nanoseconds();

} // namespace nox
