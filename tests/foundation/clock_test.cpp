#include "foundation/clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

// Compilations of one output are ordered by when they began to read their
// sources, from this clock: readings taken within one tick of the file
// system's clock (4 ms on some systems), on any thread, still differ and
// follow the order they were taken in.
TEST(Clock, PreciseNowOrdersReadingsWithinOneTick)
{
    constexpr int count = 2000;
    std::vector<std::int64_t> first(count);
    std::vector<std::int64_t> second(count);
    auto const read = [](std::vector<std::int64_t>& into) {
        for (auto& reading : into) {
            reading = nox::precise_now_nanoseconds();
        }
    };
    std::thread other(read, std::ref(second));
    read(first);
    other.join();
    for (auto const* readings : {&first, &second}) {
        EXPECT_TRUE(std::adjacent_find(readings->begin(), readings->end(), std::greater_equal<>()) == readings->end());
    }
    std::vector<std::int64_t> all(first);
    all.insert(all.end(), second.begin(), second.end());
    std::sort(all.begin(), all.end());
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end()) << "two threads read the same moment";
    // Not behind the file system's clock, which earlier builds recorded.
    EXPECT_GE(nox::precise_now_nanoseconds(), nox::file_clock_now_nanoseconds());
}
