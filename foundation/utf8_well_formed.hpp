#pragma once
// Where well-formed UTF-8 (RFC 3629, as the decoder of unicode.hpp reads it)
// ends, found at memory speed in text of any script: on processors with
// AVX2, 64 bytes are checked at a time by classifying each byte with the one
// or three before it through small lookup tables (Keiser and Lemire's
// method), so Cyrillic or Chinese text costs little more than ASCII. Other
// processors, and the last bytes of a text, are checked one sequence at a
// time.

namespace nox::string::unicode {

// The end of the longest prefix of [begin, end) made of whole well-formed
// sequences: `end` when all of it is well formed, otherwise the first byte of
// the first sequence that is malformed or cut by `end` (where the decoder
// would fail). `begin` is read as the start of a sequence.
char const* well_formed_end(char const* begin, char const* end) noexcept;

namespace detail {

// The same, one sequence at a time (what other processors use); for tests.
char const* well_formed_end_by_sequence(char const* begin, char const* end) noexcept;

} // namespace detail

} // namespace nox::string::unicode
