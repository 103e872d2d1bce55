#include "runtime/source_listing.hpp"

#include "foundation/clock.hpp"

#include <algorithm>
#include <system_error>

namespace nox {

namespace fs = std::filesystem;

namespace {

constexpr char source_extension[] = ".qel";
constexpr std::int64_t nanoseconds_per_second = 1000000000;

// Calls `visit(source)` for each regular ".qel" file directly inside
// `folder` (a link is followed), in listing order; stops when it answers
// false.
template <typename Source, typename Visit>
void for_each_source(fs::path const& folder, Visit&& visit)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        fs::path const& path = entry->path();
        if (path.extension() != source_extension) {
            continue;
        }
        auto const stamp = regular_file_stamp(path);
        if (!stamp) {
            continue;
        }
        if (!visit(Source{path.filename().string(), *stamp})) {
            return;
        }
    }
}

} // namespace

bool written_since(std::int64_t written, std::int64_t started)
{
    if (written >= started) {
        return true;
    }
    return written % nanoseconds_per_second == 0 &&
           written / nanoseconds_per_second == started / nanoseconds_per_second;
}

SourceListing SourceListing::of(fs::path const& folder)
{
    SourceListing listing;
    // Before the sources are read: one saved while they are (even within
    // the same second) counts as written after the start.
    listing.started_ = file_clock_now_nanoseconds();
    for_each_source<Source>(folder, [&](Source&& source) {
        listing.sources_.push_back(std::move(source));
        return true;
    });
    std::sort(listing.sources_.begin(), listing.sources_.end());
    return listing;
}

bool SourceListing::current(fs::path const& folder) const
{
    bool same = true;
    std::size_t seen = 0;
    for_each_source<Source>(folder, [&](Source&& now) {
        auto const found = std::lower_bound(sources_.begin(), sources_.end(), now);
        same = found != sources_.end() && *found == now && !written_since(now.stamp.modified, started_);
        ++seen;
        return same;
    });
    // Every source there now was listed, and none listed is gone.
    return same && seen == sources_.size();
}

} // namespace nox
