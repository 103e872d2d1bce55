/*
 * Reads the wall clock and file modification times as counts since 1970. The two file-time
 * functions share one conversion, seconds being cut from nanoseconds. Only the precise clock keeps
 * state, an atomic last answer shared by all threads.
 */
#include "foundation/clock.hpp"

#include <atomic>
#include <chrono>

#include <time.h>

namespace nox {

std::int64_t now_seconds()
{
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

std::int64_t file_time_nanoseconds(std::filesystem::path const& path)
{
    // The file system clock counts from 2174-01-01: 6437664000 s after 1970.
    constexpr std::int64_t epoch_difference_ns = 6437664000LL * 1000000000LL;
    std::error_code error;
    auto const time = std::filesystem::last_write_time(path, error);
    // Every reported error, not just a missing file, gives -1 instead of an exception.
    if (error) {
        return -1;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count() + epoch_difference_ns;
}

std::int64_t file_time_seconds(std::filesystem::path const& path)
{
    std::int64_t const ns = file_time_nanoseconds(path);
    // Dividing the -1 failure mark would truncate it to 0, a valid time.
    return ns == -1 ? -1 : ns / 1000000000LL;
}

std::int64_t file_clock_now_nanoseconds()
{
    timespec now{};
#ifdef CLOCK_REALTIME_COARSE
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    clock_gettime(CLOCK_REALTIME, &now);
#endif
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::int64_t precise_now_nanoseconds()
{
    static std::atomic<std::int64_t> last{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t const read = static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // Two threads reading the same nanosecond, or a clock set back, still
    // get distinct, increasing answers.
    std::int64_t previous = last.load();
    std::int64_t answer = 0;
    // A failed exchange reloads `previous` with the current `last`, so the answer is worked out
    // again: with `last` at 100, a reading of 90 gives 101.
    do {
        answer = read > previous ? read : previous + 1;
    } while (!last.compare_exchange_weak(previous, answer));
    return answer;
}

} // namespace nox
