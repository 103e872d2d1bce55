#pragma once
// Copying a text of fewer than eight bytes without a library call, for the
// writers that copy many short texts and test all their bytes as they go
// (the result JSON's strings, the lookup streams' literals).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nox {

// Copies the `size` (below 8) bytes at `from` to `to`: two words of four
// bytes, the second overlapping the first, or the first, middle and last of
// one to three bytes; nothing outside either text is read or written.
// Answers the bytes copied as one word each of whose eight bytes is one of
// them (some twice), so that one test of the word tests them all; `empty`
// for no bytes.
inline std::uint64_t copy_short(char* to, char const* from, std::size_t size, std::uint64_t empty)
{
    if (size >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + size - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + size - 4, &last, 4);
        return std::uint64_t{first} | std::uint64_t{last} << 32;
    }
    if (size == 0) {
        return empty;
    }
    auto const a = static_cast<unsigned char>(from[0]);
    auto const b = static_cast<unsigned char>(from[size / 2]);
    auto const c = static_cast<unsigned char>(from[size - 1]);
    to[0] = static_cast<char>(a);
    to[size / 2] = static_cast<char>(b);
    to[size - 1] = static_cast<char>(c);
    std::uint64_t const abc = std::uint64_t{a} | std::uint64_t{b} << 8 | std::uint64_t{c} << 16;
    return abc | abc << 24 | abc << 48; // a b c a b c a b
}

} // namespace nox
