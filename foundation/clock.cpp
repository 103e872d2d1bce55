#include "foundation/clock.hpp"

#include <chrono>

namespace nox {

std::int64_t now_seconds()
{
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

std::int64_t file_time_seconds(std::filesystem::path const& path)
{
    // The file system clock counts from 2174-01-01: 6437664000 s after 1970.
    constexpr std::int64_t epoch_difference_ns = 6437664000LL * 1000000000LL;
    std::error_code error;
    auto const time = std::filesystem::last_write_time(path, error);
    if (error) {
        return -1;
    }
    auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return (ns + epoch_difference_ns) / 1000000000LL;
}

} // namespace nox
