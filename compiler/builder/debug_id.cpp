/*
 * Turns source names, which may hold bytes that are not UTF-8, into text for messages, rule ids
 * and tables. Most spellings go through one walk that separates bad bytes from good ones and hands
 * each to a callback, so the functions differ mainly in what their callbacks write. The stored
 * form is the one that is also read back here, and its writer and reader must change together.
 * Nothing is kept between calls.
 */
#include "compiler/builder/debug_id.hpp"

#include "foundation/path.hpp"

#include <utf8.h>

#include <algorithm>
#include <iterator>

namespace nox::compiler {

namespace {

// Used for both writing and reading, so the two agree on upper case.
constexpr char hex_digits[] = "0123456789ABCDEF";

// Calls `bad` with each byte of `text` that is not part of a UTF-8 sequence
// and `good` with each other byte, in order.
template <typename Bad, typename Good>
void each_byte(std::string const& text, Bad&& bad, Good&& good)
{
    auto from = text.begin();
    while (from != text.end()) {
        // The search stops at the start of a broken sequence, and just that one byte is reported
        // as bad before it resumes. For the bytes E2 82 41, E2 is bad, then 82 is bad as it cannot
        // start a sequence, and 41 is good.
        auto const invalid = utf8::find_invalid(from, text.end());
        std::for_each(from, invalid, good);
        if (invalid == text.end()) {
            return;
        }
        bad(static_cast<unsigned char>(*invalid));
        from = std::next(invalid);
    }
}

// The byte is unsigned, so both indexes stay within 0 to 15: 0xE9 gives 14 and 9, written "E9".
void append_hex(std::string& out, char const* lead, unsigned char byte)
{
    out += lead;
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0xF];
}

// `source_prefix` with every ':' spelt "%3A", every '%' spelt "%25" when
// `percent`, and every byte that is not UTF-8 spelt "%" and its two
// hexadecimal digits when `bytes`.
std::string spelt_prefix(std::string const& source_prefix, bool percent, bool bytes)
{
    std::string spelt;
    spelt.reserve(source_prefix.size());
    each_byte(
        source_prefix,
        [&](unsigned char byte) {
            if (bytes) {
                append_hex(spelt, "%", byte);
            } else {
                spelt += static_cast<char>(byte);
            }
        },
        [&](char c) {
            if (c == ':') {
                spelt += "%3A";
            } else if (c == '%' && percent) {
                // Without this, a name holding the text "%3A" would be spelt like one holding ':'.
                // With it, "a%3A" becomes "a%253A" while "a:" becomes "a%3A".
                spelt += "%25";
            } else {
                spelt += c;
            }
        });
    return spelt;
}

// Returns -1 for anything but 0-9 and A-F, lower-case digits included. The search ends before the
// array's closing NUL, so a NUL character is not taken for a digit.
int hex_value(char c)
{
    auto const* const at = std::find(hex_digits, hex_digits + 16, c);
    return at == hex_digits + 16 ? -1 : static_cast<int>(at - hex_digits);
}

} // namespace

std::string shown_name(std::string const& path)
{
    if (utf8::is_valid(path.begin(), path.end())) {
        return path;
    }
    std::string shown;
    each_byte(
        path, [&](unsigned char byte) { append_hex(shown, "\\x", byte); }, [&](char c) { shown += c; });
    return shown;
}

std::string get_debug_id(std::string const& path)
{
    // The id is written into rule attributes and reports, which must be
    // UTF-8: a folder name that is not has its bad bytes as U+FFFD.
    std::string id = std::filesystem::chop_filename(path, 3);
    if (utf8::is_valid(id.begin(), id.end())) {
        return id;
    }
    // This form cannot be read back: names that differ only in their bad bytes can get the same
    // id.
    std::string valid;
    utf8::replace_invalid(id.begin(), id.end(), std::back_inserter(valid));
    return valid;
}

std::string rule_id_prefix(std::string const& source_prefix)
{
    return spelt_prefix(source_prefix, true, true);
}

std::vector<std::string> rule_id_prefix_spellings(std::string const& source_prefix)
{
    std::vector<std::string> spellings{rule_id_prefix(source_prefix)};
    // The current spelling comes first and repeats are skipped. "1_a:b_" yields two spellings,
    // "1_a%3Ab_" and "1_a:b_"; a plain "1_a_" yields one.
    for (std::string spelt :
         {source_prefix, spelt_prefix(source_prefix, false, false), spelt_prefix(source_prefix, true, false)}) {
        if (std::find(spellings.begin(), spellings.end(), spelt) == spellings.end()) {
            spellings.push_back(std::move(spelt));
        }
    }
    return spellings;
}

std::string stored_name(std::string const& name)
{
    if (utf8::is_valid(name.begin(), name.end())) {
        return name;
    }
    // The leading NUL tells name_of_stored that escapes follow. A valid name has no such mark, so
    // a "%25" in it is returned untouched.
    std::string stored(1, '\0');
    each_byte(
        name, [&](unsigned char byte) { append_hex(stored, "%", byte); },
        [&](char c) {
            if (c == '%') {
                stored += "%25";
            } else {
                stored += c;
            }
        });
    return stored;
}

std::string name_of_stored(std::string const& stored)
{
    if (stored.empty() || stored.front() != '\0') {
        return stored;
    }
    std::string name;
    name.reserve(stored.size());
    for (std::size_t at = 1; at < stored.size(); ++at) {
        // Both digits must lie inside the string before either is read; a '%' without two valid
        // digits is kept as it is. In "%E9", high is 14 and low is 9, giving 14 * 16 + 9 = 233,
        // the byte 0xE9.
        int const high = stored[at] == '%' && at + 2 < stored.size() ? hex_value(stored[at + 1]) : -1;
        int const low = high < 0 ? -1 : hex_value(stored[at + 2]);
        if (low < 0) {
            name += stored[at];
            continue;
        }
        name += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step skips the '%'.
        at += 2;
    }
    return name;
}

} // namespace nox::compiler
