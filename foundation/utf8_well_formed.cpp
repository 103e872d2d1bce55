#include "foundation/utf8_well_formed.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMOR_UTF8_AVX2 1
#endif

namespace nox::string::unicode {

namespace {

using Byte = unsigned char;

bool continuation(Byte byte)
{
    return (byte & 0xC0u) == 0x80u;
}

// Plain ASCII eight bytes at a time, other sequences checked in place.
Byte const* by_sequence(Byte const* p, Byte const* const end)
{
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    while (p != end) {
        while (end - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, sizeof word);
            if ((word & high_bits) != 0) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        Byte const lead = *p;
        std::ptrdiff_t const left = end - p;
        if (lead < 0x80) {
            ++p;
        } else if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && continuation(p[1])) {
            p += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && continuation(p[1]) && continuation(p[2]) &&
                   !(lead == 0xE0 && p[1] < 0xA0) && !(lead == 0xED && p[1] > 0x9F)) {
            p += 3; // no overlong form, no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && continuation(p[1]) && continuation(p[2]) &&
                   continuation(p[3]) && !(lead == 0xF0 && p[1] < 0x90) && !(lead == 0xF4 && p[1] > 0x8F)) {
            p += 4; // no overlong form, nothing above U+10FFFF
        } else {
            break;
        }
    }
    return p;
}

#ifdef VELMOR_UTF8_AVX2

// What a pair of bytes (the one before, the current one) can be wrong with:
// each table gives the faults a byte allows, by its high or low four bits, and
// a fault is present when all three tables allow it.
constexpr Byte too_short = 1u << 0;         // a lead or ASCII where a continuation must come
constexpr Byte too_long = 1u << 1;          // a continuation after ASCII
constexpr Byte overlong_3 = 1u << 2;        // E0 80..9F
constexpr Byte too_large = 1u << 3;         // F4 90..BF, F5..FF 90..BF: above U+10FFFF
constexpr Byte surrogate = 1u << 4;         // ED A0..BF
constexpr Byte overlong_2 = 1u << 5;        // C0 or C1 and a continuation
constexpr Byte too_large_1000 = 1u << 6;    // F5..FF 80..8F
constexpr Byte overlong_4 = 1u << 6;        // F0 80..8F
constexpr Byte two_continuations = 1u << 7; // wrong unless a lead of three or four bytes is before them
constexpr Byte carry = too_short | too_long | two_continuations;

// clang-format off
// By the high four bits of the byte before.
constexpr Byte before_high[16] = {
    too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long, // 00..7F
    two_continuations, two_continuations, two_continuations, two_continuations,     // 80..BF
    too_short | overlong_2,                                                          // C0..CF
    too_short,                                                                       // D0..DF
    too_short | overlong_3 | surrogate,                                              // E0..EF
    too_short | too_large | too_large_1000 | overlong_4,                             // F0..FF
};
// By the low four bits of the byte before.
constexpr Byte before_low[16] = {
    carry | overlong_3 | overlong_2 | overlong_4,                // x0
    carry | overlong_2,                                          // x1
    carry, carry,                                                // x2, x3
    carry | too_large,                                           // x4
    carry | too_large | too_large_1000,                          // x5
    carry | too_large | too_large_1000,                          // x6
    carry | too_large | too_large_1000,                          // x7
    carry | too_large | too_large_1000,                          // x8
    carry | too_large | too_large_1000,                          // x9
    carry | too_large | too_large_1000,                          // xA
    carry | too_large | too_large_1000,                          // xB
    carry | too_large | too_large_1000,                          // xC
    carry | too_large | too_large_1000 | surrogate,              // xD
    carry | too_large | too_large_1000,                          // xE
    carry | too_large | too_large_1000,                          // xF
};
// By the high four bits of the byte itself.
constexpr Byte current_high[16] = {
    too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short, // 00..7F
    too_long | overlong_2 | two_continuations | overlong_3 | too_large_1000 | overlong_4,   // 80..8F
    too_long | overlong_2 | two_continuations | overlong_3 | too_large,                    // 90..9F
    too_long | overlong_2 | two_continuations | surrogate | too_large,                     // A0..AF
    too_long | overlong_2 | two_continuations | surrogate | too_large,                     // B0..BF
    too_short, too_short, too_short, too_short,                                              // C0..FF
};
// clang-format on

struct Tables {
    __m256i before_high;
    __m256i before_low;
    __m256i current_high;
};

__attribute__((target("avx2"))) __m256i table(Byte const (&values)[16])
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<__m128i const*>(values)));
}

__attribute__((target("avx2"))) __m256i high_nibbles(__m256i bytes)
{
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

// The faults of the 32 bytes `input`, `previous` being the 32 before them:
// nonzero where a sequence is malformed.
__attribute__((target("avx2"))) __m256i faults(Tables const& tables, __m256i input, __m256i previous)
{
    // [previous' high half, input's low half]: byte-wise shifts across the
    // halves of the register.
    __m256i const joined = _mm256_permute2x128_si256(previous, input, 0x21);
    __m256i const before1 = _mm256_alignr_epi8(input, joined, 15);
    __m256i const before2 = _mm256_alignr_epi8(input, joined, 14);
    __m256i const before3 = _mm256_alignr_epi8(input, joined, 13);
    __m256i const pair = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(tables.before_high, high_nibbles(before1)),
                         _mm256_shuffle_epi8(tables.before_low, _mm256_and_si256(before1, _mm256_set1_epi8(0x0F)))),
        _mm256_shuffle_epi8(tables.current_high, high_nibbles(input)));
    // A continuation two bytes after a lead of three or four bytes, or three
    // after a lead of four, must be one (bit 7), and may follow another.
    __m256i const third = _mm256_subs_epu8(before2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    __m256i const fourth = _mm256_subs_epu8(before3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    __m256i const expected =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(expected, pair);
}

// Nonzero where the last three bytes open a sequence that goes on after them.
__attribute__((target("avx2"))) __m256i open_at_end(__m256i input)
{
    __m256i const limits =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, static_cast<char>(0xEF), static_cast<char>(0xDF), static_cast<char>(0xBF));
    return _mm256_subs_epu8(input, limits);
}

// The start of the first block of 64 bytes that holds (or completes) a fault,
// or the first byte after the last whole block: every sequence before it is
// well formed, though the last one may continue past it.
__attribute__((target("avx2"))) Byte const* checked_blocks(Byte const* p, Byte const* const end)
{
    Tables const tables{table(before_high), table(before_low), table(current_high)};
    __m256i previous = _mm256_setzero_si256();
    __m256i open = _mm256_setzero_si256();
    while (end - p >= 64) {
        __m256i const low = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(p));
        __m256i const high = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(p + 32));
        __m256i fault;
        if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0) {
            fault = open; // ASCII: only a sequence left open before is wrong
            previous = _mm256_setzero_si256();
            open = previous;
        } else {
            fault = _mm256_or_si256(faults(tables, low, previous), faults(tables, high, low));
            previous = high;
            open = open_at_end(high);
        }
        if (_mm256_testz_si256(fault, fault) == 0) {
            return p;
        }
        p += 64;
    }
    return p;
}

bool has_avx2()
{
    static bool const supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

#endif

} // namespace

char const* well_formed_end(char const* begin, char const* end) noexcept
{
    auto const* p = reinterpret_cast<Byte const*>(begin);
    auto const* const last = reinterpret_cast<Byte const*>(end);
#ifdef VELMOR_UTF8_AVX2
    if (last - p >= 64 && has_avx2()) {
        Byte const* const stop = checked_blocks(p, last);
        // On one sequence at a time from the start of the last sequence
        // before the blocks' end (which it may go past, or leave cut): the
        // bytes before that start are well formed.
        if (stop != p) {
            Byte const* start = stop - 1;
            while (start != p && continuation(*start) && stop - start < 4) {
                --start;
            }
            p = start;
        }
    }
#endif
    return reinterpret_cast<char const*>(by_sequence(p, last));
}

namespace detail {

char const* well_formed_end_by_sequence(char const* begin, char const* end) noexcept
{
    return reinterpret_cast<char const*>(
        by_sequence(reinterpret_cast<Byte const*>(begin), reinterpret_cast<Byte const*>(end)));
}

} // namespace detail

} // namespace nox::string::unicode
