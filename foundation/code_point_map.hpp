#pragma once
// A fixed, ordered map from one code point to another, built at compile time
// so that tables of this kind need no initialisation when the library loads
// and can be read from any thread (and from other static initialisers).

#include <array>
#include <cstddef>
#include <cstdint>

namespace nox::string {

// One entry; named like std::map's value type so lookups read the same.
struct CodePointMapping {
    std::uint32_t first;
    std::uint32_t second;
};

template <std::size_t N>
class CodePointMap {
public:
    using value_type = CodePointMapping;
    using const_iterator = CodePointMapping const*;

    // `entries` must be in ascending order of their keys, without repeats.
    constexpr explicit CodePointMap(std::array<CodePointMapping, N> const& entries) : entries_(entries) {}

    constexpr bool ordered() const
    {
        for (std::size_t i = 1; i < N; ++i) {
            if (!(entries_[i - 1].first < entries_[i].first)) {
                return false;
            }
        }
        return true;
    }

    // The entry for `cp`, or end().
    constexpr const_iterator find(std::uint32_t cp) const
    {
        std::size_t low = 0;
        std::size_t high = N;
        while (low < high) {
            std::size_t const middle = low + (high - low) / 2;
            if (entries_[middle].first < cp) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low < N && entries_[low].first == cp ? begin() + low : end();
    }
    constexpr std::size_t count(std::uint32_t cp) const { return find(cp) == end() ? 0 : 1; }
    // The mapped value of `cp`, or `cp` itself when it has none.
    constexpr std::uint32_t map_or_self(std::uint32_t cp) const
    {
        const_iterator const found = find(cp);
        return found == end() ? cp : found->second;
    }

    constexpr const_iterator begin() const { return entries_.data(); }
    constexpr const_iterator end() const { return entries_.data() + N; }
    constexpr std::size_t size() const { return N; }

private:
    std::array<CodePointMapping, N> entries_;
};

} // namespace nox::string
