#pragma once
// The code-point layer over UTF-8 byte texts: stepping forward and backward,
// validation, encoding code points (and UTF-16 units) as UTF-8, and reading
// code points written with backslash escapes (\uXXXX, \xXX, \UXXXXXXXX).
//
// Decoding follows RFC 3629 and fails with utfcpp's exception classes
// (utf8::not_enough_room, utf8::invalid_utf8, utf8::invalid_code_point,
// utf8::invalid_utf16), which callers catch by those names. The readers work
// in place and allocate nothing; only an escape error builds a message.

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace nox::string::unicode {

// Error report of the escape-aware readers, owned by the caller. `code` turns
// 1 at the first error; every error appends its text to `message`.
struct ErrorCode {
    std::int32_t code = 0;
    std::string message;
};

// The characters whose backslash escapes the escape-aware readers pass through
// untouched (backslash kept). A 256-bit set, so the standard sets below are
// compile-time constants and a lookup is one bit test.
class EscapeSet {
public:
    constexpr EscapeSet() = default;
    constexpr explicit EscapeSet(std::string_view members)
    {
        for (char const c : members) {
            insert(c);
        }
    }
    // From an ordered set of characters, as callers that collect them at run time hold them.
    EscapeSet(std::set<char> const& members); // NOLINT(google-explicit-constructor)

    constexpr void insert(char c) { bits_[index(c) >> 6] |= std::uint64_t{1} << (index(c) & 63u); }
    constexpr bool contains(char c) const { return (bits_[index(c) >> 6] >> (index(c) & 63u)) & 1u; }
    constexpr bool empty() const { return (bits_[0] | bits_[1] | bits_[2] | bits_[3]) == 0; }
    std::size_t size() const;
    // The members in ascending order of their value as signed characters.
    std::string members() const;

private:
    static constexpr unsigned index(char c) { return static_cast<unsigned char>(c); }
    std::uint64_t bits_[4] = {0, 0, 0, 0};
};

// The kept-escape sets the rule-language front end passes when it cleans
// lexicon, token and character-class entries.
inline constexpr EscapeSet pattern_escapes{".*\\+?:()[]{},|$"};
inline constexpr EscapeSet pattern_escapes_quotes{".*\\+?:()[]{},|$'\""};
inline constexpr EscapeSet pattern_escapes_quotes_equal{".*\\+?:()[]{},|$'\"="};
inline constexpr EscapeSet no_escapes{};

namespace detail {

// Outcome of decoding one UTF-8 sequence.
enum class Utf8Status : std::uint8_t {
    ok,
    not_enough_room,    // start at the end, or the sequence runs past the end
    invalid_lead,       // 10xxxxxx or F8..FF where a sequence must start
    invalid_sequence,   // a missing continuation byte, or an overlong form
    invalid_code_point, // a surrogate or a value above U+10FFFF
};

// Decodes the sequence at `it` without reading at or past `end`. On success
// stores the code point in `cp`, the position after the sequence in `after`.
template <typename It>
inline Utf8Status decode_sequence(It it, It end, std::uint32_t& cp, It& after) noexcept
{
    if (it == end) {
        return Utf8Status::not_enough_room;
    }
    std::uint32_t const lead = static_cast<unsigned char>(*it);
    if (lead < 0x80) {
        cp = lead;
        after = ++it;
        return Utf8Status::ok;
    }
    unsigned length;
    std::uint32_t value;
    if ((lead & 0xE0u) == 0xC0u) {
        length = 2;
        value = lead & 0x1Fu;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3;
        value = lead & 0x0Fu;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return Utf8Status::invalid_lead;
    }
    for (unsigned i = 1; i < length; ++i) {
        if (++it == end) {
            return Utf8Status::not_enough_room;
        }
        std::uint32_t const byte = static_cast<unsigned char>(*it);
        if ((byte & 0xC0u) != 0x80u) {
            return Utf8Status::invalid_sequence;
        }
        value = (value << 6) | (byte & 0x3Fu);
    }
    if (value > 0x10FFFFu || (value >= 0xD800u && value <= 0xDFFFu)) {
        return Utf8Status::invalid_code_point;
    }
    if ((length == 2 && value < 0x80u) || (length == 3 && value < 0x800u) || (length == 4 && value < 0x10000u)) {
        return Utf8Status::invalid_sequence;
    }
    cp = value;
    after = ++it;
    return Utf8Status::ok;
}

// Throws the utfcpp exception for a failed decode; `lead` is the byte at the
// start of the failing sequence.
[[noreturn]] void raise_utf8_error(Utf8Status status, unsigned char lead);

template <typename It>
inline std::uint32_t next_impl(It& it, It end)
{
    if (it != end) {
        auto const byte = static_cast<unsigned char>(*it);
        if (byte < 0x80) {
            ++it;
            return byte;
        }
    }
    std::uint32_t cp = 0;
    It after = it;
    Utf8Status const status = decode_sequence(it, end, cp, after);
    if (status != Utf8Status::ok) {
        raise_utf8_error(status, it == end ? 0 : static_cast<unsigned char>(*it));
    }
    it = after;
    return cp;
}

// The five-candidate step back; `limit` (1..5) caps how far back it looks.
template <typename It>
inline It decrement_impl(It p, std::ptrdiff_t limit)
{
    for (std::ptrdiff_t back = 1; back <= limit; ++back) {
        It const candidate = p - back;
        std::uint32_t cp = 0;
        It after = candidate;
        switch (decode_sequence(candidate, p, cp, after)) {
        case Utf8Status::ok:
            return candidate;
        case Utf8Status::not_enough_room:
        case Utf8Status::invalid_lead:
            continue;
        case Utf8Status::invalid_sequence:
            raise_utf8_error(Utf8Status::invalid_sequence, static_cast<unsigned char>(*candidate));
        case Utf8Status::invalid_code_point:
            raise_utf8_error(Utf8Status::invalid_code_point, 0);
        }
    }
    return p;
}

// The escape after a backslash: `after_backslash` points just past it, and
// `*pos` receives where reading goes on. Returns the code point read.
std::uint32_t read_escape(char const* after_backslash, char const* end, EscapeSet const& set, ErrorCode* err,
                          char const** pos);

template <typename It>
inline std::uint32_t next_parse_impl(It& it, It end, EscapeSet const& set, ErrorCode* err)
{
    std::uint32_t const c = next_impl(it, end);
    if (c != '\\') {
        return c;
    }
    if (it == end) {
        raise_utf8_error(Utf8Status::not_enough_room, 0);
    }
    char const* const start = &*it;
    char const* pos = start;
    std::uint32_t const value = read_escape(start, start + (end - it), set, err, &pos);
    it += pos - start;
    return value;
}

} // namespace detail

// The code point at `it`; `it` moves past its sequence. Throws
// utf8::not_enough_room (at the end, or a sequence cut by the end),
// utf8::invalid_utf8 (bad lead, missing continuation, overlong; carries the
// lead byte) or utf8::invalid_code_point (surrogate or above U+10FFFF;
// carries 0). On failure `it` is left where it was.
inline std::uint32_t next(char const*& it, char const* end)
{
    return detail::next_impl(it, end);
}
inline std::uint32_t next(std::string::iterator& it, std::string::iterator end)
{
    return detail::next_impl(it, end);
}
inline std::uint32_t next(std::string::const_iterator& it, std::string::const_iterator end)
{
    return detail::next_impl(it, end);
}

// The code point at `p`, `p` unchanged (same failures as `next`).
inline std::uint32_t next_char(char const* p, char const* end)
{
    return detail::next_impl(p, end);
}
inline std::uint32_t get_char(char const* p, char const* end)
{
    return detail::next_impl(p, end);
}

// Where the code point ending at `p` starts. Tries p-1 .. p-5 in turn and
// returns the first that starts a valid sequence ending at or before `p`;
// skips continuation bytes and sequences cut by `p`; throws utf8::invalid_utf8
// (broken or overlong sequence) or utf8::invalid_code_point; returns `p` when
// no candidate qualifies. The caller guarantees that a complete code point
// precedes `p` in the text; the forms with `begin` never look before it.
inline char const* decrement(char const* p)
{
    return detail::decrement_impl(p, 5);
}
inline std::string::const_iterator decrement(std::string::const_iterator p)
{
    return detail::decrement_impl(p, 5);
}
inline char const* decrement(char const* p, char const* begin)
{
    return detail::decrement_impl(p, p - begin < 5 ? p - begin : 5);
}

// The code point that ends at `p`, or 0 when `decrement` finds none.
std::uint32_t prev_char(char const* p);
std::uint32_t prev_char(char const* p, char const* begin);

// True when the whole text is valid UTF-8 (an empty text is). Never throws.
bool is_utf8(std::string_view text) noexcept;

// The first byte of [it, end) that is not ASCII, or `end`: plain text is
// passed over eight bytes at a time.
inline char const* ascii_prefix_end(char const* it, char const* end) noexcept
{
    while (end - it >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, it, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        it += 8;
    }
    while (it != end && static_cast<unsigned char>(*it) < 0x80) {
        ++it;
    }
    return it;
}

// One code point, reading backslash escapes: \u with 4 hexadecimal digits,
// \x with 2, \U with 8 give the code point they spell (unchecked); a malformed
// one throws nox::Exception. An escaped member of `set` gives the backslash and
// leaves `it` on the member, which the next read returns as itself. Any other
// escaped character is returned as itself and reported through `err` (or on
// standard error when `err` is null).
inline std::uint32_t next_parse_error_code(char const*& it, char const* end, EscapeSet const& set, ErrorCode* err)
{
    return detail::next_parse_impl(it, end, set, err);
}
inline std::uint32_t next_parse_error_code(std::string::iterator& it, std::string::iterator end, EscapeSet const& set,
                                           ErrorCode* err)
{
    return detail::next_parse_impl(it, end, set, err);
}
inline std::uint32_t next_parse_error_code(std::string::const_iterator& it, std::string::const_iterator end,
                                           EscapeSet const& set, ErrorCode* err)
{
    return detail::next_parse_impl(it, end, set, err);
}

// As next_parse_error_code; an escape error's text goes to standard error.
std::uint32_t next_parse(char const*& it, char const* end, EscapeSet const& set);
std::uint32_t next_parse(std::string::iterator& it, std::string::iterator end, EscapeSet const& set);
std::uint32_t next_parse(std::string::const_iterator& it, std::string::const_iterator end, EscapeSet const& set);

namespace detail {

// The text of [begin, end) with its escapes decoded: \u00e9 becomes 'é', a
// kept escape (backslash and member of `set`) stays as both characters, any
// other escaped character becomes itself with an error reported.
std::string decode(char const* begin, char const* end, EscapeSet const& set, ErrorCode* err);

} // namespace detail

} // namespace nox::string::unicode

namespace nox::string {

// Writes `cp` as UTF-8 (shortest form, 1 to 4 bytes) at `out` and returns the
// number of bytes; a surrogate or a value above U+10FFFF throws
// utf8::invalid_code_point carrying it.
inline std::size_t encode_utf8(std::uint32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        throw utf8::invalid_code_point(cp);
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Appends `cp` as UTF-8 to `out` (same failures as encode_utf8).
inline void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    char buffer[4];
    out.append(buffer, encode_utf8(cp, buffer));
}

// UTF-8 text of one code point, or of a range of code points.
std::string from_uint(unsigned int cp);
std::string from_uint(unsigned int const* first, unsigned int const* last);
// UTF-8 text of one UTF-16 unit, or of a range of UTF-16 units (surrogate
// pairs combine; a lone or unpaired surrogate throws utf8::invalid_utf16).
std::string from_uint(unsigned short unit);
std::string from_uint(unsigned short const* first, unsigned short const* last);
// ICU hands out code points as int (UChar32) and UTF-16 units as char16_t;
// these forms keep such calls unambiguous. A negative value is no code point.
std::string from_uint(int cp);
std::string from_uint(char16_t unit);

} // namespace nox::string
