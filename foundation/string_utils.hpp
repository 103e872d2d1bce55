#pragma once
// Byte-level text functions used throughout the library: prefix and suffix
// tests, splitting and joining, replacing, quote and white-space clean-up,
// typographic punctuation to ASCII, rule-entry clean-up and JSON escaping.
// None of them looks at Unicode properties; those that step over code points
// do so through foundation/unicode.hpp and fail with its UTF-8 errors.

#include "foundation/code_point_map.hpp"
#include "foundation/unicode.hpp"

#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nox::string {

// Typographic quotes, primes and the L with stroke mapped to their ASCII
// stand-ins (U+2019 deliberately absent: it is an apostrophe inside words).
inline constexpr std::array<CodePointMapping, 14> input_conversions{{
    {0x0141, 0x006C},
    {0x0142, 0x006C},
    {0x2018, 0x0027},
    {0x201A, 0x002C},
    {0x201B, 0x0027},
    {0x201C, 0x0022},
    {0x201D, 0x0022},
    {0x201E, 0x0022},
    {0x201F, 0x0022},
    {0x2032, 0x0027},
    {0x2033, 0x0022},
    {0x2035, 0x0027},
    {0x2036, 0x0022},
    {0x204E, 0x002A},
}};
inline constexpr CodePointMap<14> nox_input_converter{input_conversions};
static_assert(nox_input_converter.ordered());

// True when `text` begins (ends) with `prefix` (`suffix`); an empty one always matches.
bool starts_with(std::string_view text, std::string_view prefix) noexcept;
bool ends_with(std::string_view text, std::string_view suffix) noexcept;

// Without the blanks and the control bytes 0 to 13 at either end.
std::string_view trim_blanks_and_controls(std::string_view text) noexcept;

// Same length and equal bytes after ASCII lower-casing.
bool iequals(std::string_view a, std::string_view b) noexcept;

// Index of the n-th occurrence of `ch`; the text's length when there are fewer,
// 0 when n is 0 or negative.
std::size_t findn(std::string_view text, char ch, int n) noexcept;

// Splitting. With one delimiter character a run of adjacent delimiters is one
// cut; with a list of delimiters (a NUL-terminated text, any of them cuts)
// every delimiter is a cut of its own unless `skip_empty` is set. A delimiter
// at the start (end) gives an empty first (last) piece; `skip_empty` drops
// all empty pieces. The forms returning a new vector from a text give an empty
// vector for an empty text; the others give one empty piece for empty input.
std::vector<std::string> split_vector(std::string const& text, char ch, bool skip_empty);
std::vector<std::string> split_vector(std::string const& text, char const* chars, bool skip_empty);
std::vector<std::string> split_vector(std::string::const_iterator begin, std::string::const_iterator end, char ch,
                                      bool skip_empty);
void split_vector(std::vector<std::string>& out, std::string_view view, char ch, bool skip_empty);
void split_vector(std::vector<std::string>& out, std::string::const_iterator begin, std::string::const_iterator end,
                  char ch, bool skip_empty);
void split_vector(std::vector<std::string>& out, std::string::const_iterator begin, std::string::const_iterator end,
                  char const* chars, bool skip_empty);
void split_vector(std::vector<std::string>& out, std::string const& text, char const* chars, bool skip_empty);

// Replaces the set's contents by the pieces of `text` (one delimiter
// character, empty pieces kept); an empty text leaves the set unchanged.
void split_set(std::set<std::string>& out, std::string const& text, char ch);

// The elements from `first` up to, not including, `last`, with `separator`
// between them. A negative index counts from the end, -1 being the end itself.
std::string join(std::vector<std::string> const& items, std::string_view separator, int first = 0, int last = -1);
std::string join(std::set<std::string> const& items, std::string_view separator, int first = 0, int last = -1);

// Every occurrence of `from` replaced by `to`, left to right, never searching
// inside an inserted `to`. An empty `from` changes nothing.
void replace_all(std::string& text, std::string_view from, std::string_view to);
// Every run of two or more spaces (U+0020) becomes one space.
void clean_multi_spaces(std::string& text);
// Every " - " becomes one space, so " - - " also ends as one space.
void clean_dashes(std::string& text);
// Removes every carriage return and line feed.
void cleanup_crlf(std::string& text);
// A rule-source entry cleaned: escapes decoded with `set` (errors to `err`, or
// standard error), control bytes and spaces trimmed from both ends, runs of
// spaces collapsed, and the escapes decoded once more.
void clean_and_trim(std::string& text, unicode::EscapeSet const& set, unicode::ErrorCode* err);

// Without its first and last byte when it has two or more and starts with '"'.
std::string strip_quotes(std::string const& text);
// Typographic quotes and primes (nox_input_converter) replaced by ASCII.
std::string cleanup_input(std::string const& text);
// Only U+2018 and U+2019 replaced by the apostrophe.
std::string cleanup_input_data(std::string const& text);

} // namespace nox::string

namespace nox {

// The document-level copy of the input conversion table.
inline constexpr string::CodePointMap<14> nox_input_converter{string::input_conversions};

} // namespace nox

namespace nox::json {

// `text` escaped for use inside a JSON string: '"' and '\\' get a backslash,
// \b \t \n \f \r their short forms, other bytes below 0x20 \u00XX; everything
// else, UTF-8 included, is copied.
std::string escape_string(std::string const& text);
// The same, appended to `out`.
void append_escaped(std::string& out, std::string_view text);
// The same, written to `out` in runs, without a temporary text.
void write_escaped(std::ostream& out, std::string_view text);

} // namespace nox::json
