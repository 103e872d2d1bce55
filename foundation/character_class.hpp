#pragma once
// Tests on single code points (ICU character properties), and the
// character-class test behind the class labels on network arcs.
//
// A class label begins and ends with ':' and has at least five bytes:
//   ':' name ':'     one of lower, upper, digit, xdigit, alnum, alpha, punct, title
//   ':#' list '#:'   listed characters and ranges, e.g. ":#a-zA-Z_#:", where a
//                    character may be written as \uXXXX, \xXX or \UXXXXXXXX
// The rule compiler writes these labels into stored networks, so their form
// is fixed.

#include <unicode/uchar.h>

#include <cstdint>
#include <string_view>

namespace nox::string {

namespace ascii {

// ICU's answers for the code points below 0x80, one bit each (bit c of
// `low` for c < 64, bit c - 64 of `high` above): the text scanners ask about
// every character, and an ICU call per byte of plain text costs more than the
// scan itself. The tests compare every code point with ICU.
struct Set {
    std::uint64_t low;
    std::uint64_t high;

    constexpr bool contains(std::uint32_t c) const { return ((c < 64 ? low >> c : high >> (c - 64)) & 1) != 0; }
};

// U+0009..U+000D, U+001C..U+0020: both u_isWhitespace and u_isspace.
inline constexpr Set space{0x1F0003E00, 0};
// General category P*: !"#%&'()*,-./:;?@[\]_{}
inline constexpr Set punct{0x8C00F7EE00000000, 0x28000000B8000001};

} // namespace ascii

// ICU's u_isWhitespace, or U+00A0 (no-break space).
inline bool is_whitespace(std::uint32_t c)
{
    return c < 0x80 ? ascii::space.contains(c) : c == 0xA0 || u_isWhitespace(static_cast<UChar32>(c));
}
// ICU's u_isspace.
inline bool withespace(std::uint32_t c)
{
    return c < 0x80 ? ascii::space.contains(c) : u_isspace(static_cast<UChar32>(c)) != 0;
}
inline bool no_withespace(std::uint32_t c)
{
    return !withespace(c);
}
// ICU's u_ispunct.
inline bool is_punct(std::uint32_t c)
{
    return c < 0x80 ? ascii::punct.contains(c) : u_ispunct(static_cast<UChar32>(c)) != 0;
}
// The space and the tab only.
inline bool visual_withespace(std::uint32_t c)
{
    return c == 0x20 || c == 0x09;
}
// A decimal digit (ICU's u_isdigit).
inline bool is_nummber(std::uint32_t c)
{
    return u_isdigit(static_cast<UChar32>(c));
}
// What may open a sentence: an upper-case letter, '¡', '¿', '-', '–' or '#'.
inline bool sentence_begin(std::uint32_t c)
{
    return c == 0xA1 || c == 0xBF || c == 0x2D || c == 0x2013 || c == 0x23 || u_isupper(static_cast<UChar32>(c));
}
// '¡' and '¿'.
inline bool inverted_sentence_begin(std::uint32_t c)
{
    return c == 0xA1 || c == 0xBF;
}
// ‘ ’ “ ” and »
inline bool is_quote(std::uint32_t c)
{
    return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D || c == 0xBB;
}
// ” and »
inline bool closing_quoteations(std::uint32_t c)
{
    return c == 0x201D || c == 0xBB;
}

using CodePointPredicate = bool (*)(std::uint32_t);

// The predicate of a named class ("lower", "upper", "digit", "xdigit",
// "alnum", "alpha", "punct", "title"; case-sensitive), or null.
CodePointPredicate find_character_class(std::string_view name) noexcept;

// True when `c` (compared as unsigned) belongs to the class `label` names;
// false for every text that is no valid label, an unknown name, or a list
// ending in '-'. A malformed \u, \x or \U escape in a list throws
// nox::Exception and invalid UTF-8 the utf8:: exceptions; another escaped
// character stands for itself, its message going to standard error.
bool check_character_class(std::int32_t c, std::string_view label);

} // namespace nox::string
