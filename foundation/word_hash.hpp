#pragma once
// The hash and the equality test of the in-memory word tables (a document's
// lookup cache, a language's walk memo, the tagger's emissions by word),
// asked for nearly every token several times. Words are short: both read a
// word in at most two loads of eight (or four) bytes, the second overlapping
// the first, rather than a byte at a time or through a library call. The hash
// is not stored anywhere: it may change between versions.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nox {

namespace word_hash_detail {

inline std::uint64_t load8(char const* at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
}

inline std::uint32_t load4(char const* at)
{
    std::uint32_t word = 0;
    std::memcpy(&word, at, 4);
    return word;
}

inline std::uint64_t mix(std::uint64_t value)
{
    value *= 0x9E3779B97F4A7C15u;
    return value ^ (value >> 32);
}

} // namespace word_hash_detail

// Every byte of the word and its length reach every bit of the hash (the
// tables take their slots by the low bits).
inline std::uint64_t word_hash(std::string_view word)
{
    using namespace word_hash_detail;
    char const* const data = word.data();
    std::size_t const size = word.size();
    std::uint64_t hash = mix(size + 0x27D4EB2F165667C5u);
    if (size >= 8) {
        std::size_t at = 0;
        for (; at + 8 < size; at += 8) {
            hash = mix(hash ^ load8(data + at));
        }
        hash = mix(hash ^ load8(data + size - 8));
    } else if (size >= 4) {
        hash = mix(hash ^ (load4(data) | std::uint64_t{load4(data + size - 4)} << 32));
    } else if (size > 0) {
        auto const byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(data[at])}; };
        hash = mix(hash ^ (byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16));
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDu;
    return hash ^ (hash >> 33);
}

inline bool same_word(std::string_view a, std::string_view b)
{
    using namespace word_hash_detail;
    std::size_t const size = a.size();
    if (size != b.size()) {
        return false;
    }
    if (size >= 8 && size <= 16) {
        return load8(a.data()) == load8(b.data()) && load8(a.data() + size - 8) == load8(b.data() + size - 8);
    }
    if (size >= 4 && size < 8) {
        return load4(a.data()) == load4(b.data()) && load4(a.data() + size - 4) == load4(b.data() + size - 4);
    }
    if (size < 4) {
        for (std::size_t at = 0; at < size; ++at) {
            if (a[at] != b[at]) {
                return false;
            }
        }
        return true;
    }
    return std::memcmp(a.data(), b.data(), size) == 0;
}

} // namespace nox
