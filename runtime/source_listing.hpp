#pragma once
// What a folder of rule sources held when a compilation of it started: its
// ".qel" files (directly inside it) by name, each with its size, times and
// file identity. The folder is current while it holds the same sources with
// the same stamps and none was written after the start: newer times alone
// would miss a source moved or copied in with an older time (mv, cp -p,
// rsync -t), which arrives as another file, and a removed source, which
// leaves no time to compare.

#include "foundation/file_stamp.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nox {

class SourceListing {
public:
    // The sources of `folder` now, and now (file_clock_now_nanoseconds) as
    // the start; a source that cannot be read is left out.
    static SourceListing of(std::filesystem::path const& folder);

    // When the listing was taken, in nanoseconds on the file system's clock.
    std::int64_t started() const { return started_; }

    // Whether `folder` still holds the listed sources, unchanged, and none
    // was written at or after the start.
    bool current(std::filesystem::path const& folder) const;

private:
    struct Source {
        std::string name;
        FileStamp stamp;

        bool operator==(Source const& other) const { return name == other.name && stamp == other.stamp; }
        bool operator<(Source const& other) const { return name < other.name; }
    };

    std::vector<Source> sources_; // sorted by name
    std::int64_t started_ = -1;
};

// Whether a file stamped `written` may have changed after a moment `started`
// (both nanoseconds since the epoch): stamped at or after it, or, on a file
// system that keeps whole seconds only, within its second.
bool written_since(std::int64_t written, std::int64_t started);

} // namespace nox
