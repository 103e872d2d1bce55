#pragma once
// 64-bit FNV-1a: a byte-wise hash that costs less than the general string
// hash on short keys, and is the same on every platform and run (digests are
// stored in files).

#include <cstddef>
#include <cstdint>

namespace nox {

constexpr std::uint64_t fnv1a_basis = 0xcbf29ce484222325ULL;

// The hash of `size` bytes at `data`, continued from `hash`.
inline std::uint64_t fnv1a(std::uint64_t hash, void const* data, std::size_t size)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    return hash;
}

} // namespace nox
