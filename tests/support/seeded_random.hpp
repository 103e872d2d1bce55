#pragma once
// A small seeded generator for the generated sources of tests and
// benchmarks: the same seed gives the same numbers on every platform.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor_test {

class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed * 2654435761U + 1) {}

    // A number below `bound` (not 0).
    std::uint32_t below(std::size_t bound)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>((state_ >> 33) % bound);
    }
    template <typename T, std::size_t n>
    T const& pick(std::array<T, n> const& items)
    {
        return items[below(n)];
    }

private:
    std::uint64_t state_;
};

} // namespace velmor_test
