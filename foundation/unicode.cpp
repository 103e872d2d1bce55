/*
 * Turns escapes, code points and UTF-16 units into UTF-8 and raises or reports what is wrong with
 * them. detail::decode walks a range one code point at a time, and read_escape settles what a
 * backslash stands for and where reading goes on. Malformed UTF-8, missing hexadecimal digits and
 * unpaired surrogates throw, whereas an unknown escape is only reported, to the caller's ErrorCode
 * or to standard error, and still yields a character. The next_parse overloads collect such a
 * report and print it after the step.
 */
#include "foundation/unicode.hpp"

#include "foundation/exception.hpp"

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace nox::string::unicode {

EscapeSet::EscapeSet(std::set<char> const& members)
{
    for (char const c : members) {
        insert(c);
    }
}

std::size_t EscapeSet::size() const
{
    std::size_t count = 0;
    for (std::uint64_t const word : bits_) {
        count += static_cast<std::size_t>(__builtin_popcountll(word));
    }
    return count;
}

std::string EscapeSet::members() const
{
    std::string result;
    // Counts through the signed values, so bytes 0x80 to 0xFF come before the ASCII ones whether
    // or not char is signed.
    for (int value = -128; value <= 127; ++value) {
        char const c = static_cast<char>(value);
        if (contains(c)) {
            result.push_back(c);
        }
    }
    return result;
}

namespace detail {

void raise_utf8_error(Utf8Status status, unsigned char lead)
{
    // Every path throws, even for ok, so callers must come here only after a failure.
    switch (status) {
    case Utf8Status::not_enough_room:
        throw utf8::not_enough_room();
    case Utf8Status::invalid_lead:
    case Utf8Status::invalid_sequence:
        throw utf8::invalid_utf8(lead);
    case Utf8Status::invalid_code_point:
    case Utf8Status::ok:
        break;
    }
    // utfcpp reports the code point it had decoded so far, which is 0 for a
    // sequence that fails its range checks.
    throw utf8::invalid_code_point(0);
}

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads `digits` hexadecimal digits at `p`; false when fewer are left or one
// is no hexadecimal digit.
bool read_hex(char const* p, char const* end, int digits, std::uint64_t& value)
{
    // Checked before any digit is read, so the loop stays inside the range. value is untouched on
    // this exit but may hold a partial number when a later digit is bad.
    if (end - p < digits) {
        return false;
    }
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int const digit = hex_value(p[i]);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return true;
}

[[noreturn]] void throw_escape_error(char letter, int digits)
{
    std::ostringstream message;
    message << "Invalid unicode escape sequence. \\\\" << letter << " requires " << digits << " digits\n context:";
    throw nox::Exception(message);
}

void report_bad_escape(std::uint32_t escaped, ErrorCode* err)
{
    static char const hex_digits[] = "0123456789abcdef";
    char hex[8];
    int length = 0;
    std::uint32_t rest = escaped;
    // Collects the digits lowest first, to be read back in reverse. Eight places hold any 32-bit
    // value, and the do loop gives zero its one digit. For 'q' the text ends in [0x71(q)].
    do {
        hex[length++] = hex_digits[rest & 0xF];
        rest >>= 4;
    } while (rest != 0);

    std::string text = "Invalid escaped character [0x";
    while (length > 0) {
        text.push_back(hex[--length]);
    }
    if (escaped <= 126) {
        text.push_back('(');
        text.push_back(static_cast<char>(escaped));
        text.push_back(')');
    }
    text.push_back(']');
    if (err != nullptr) {
        err->code = 1;
        // Appended, not assigned, so one ErrorCode can gather the messages of a whole decoding.
        err->message += text;
    } else {
        std::cerr << text;
    }
}

} // namespace

// Answers the code point and sets pos to where reading goes on. A hexadecimal escape ends behind
// its digits: after the backslash, u0041 gives 0x41 and moves five bytes. A member of the set
// gives the backslash itself and leaves the character to be read next. Anything else is reported
// and stands for itself. pos is not set when an exception leaves the function.
std::uint32_t read_escape(char const* after_backslash, char const* end, EscapeSet const& set, ErrorCode* err,
                          char const** pos)
{
    char const* it = after_backslash;
    std::uint32_t const escaped = unicode::next(it, end);
    int digits = 0;
    // These letters are tested before the set, so putting u, x or U into it does not switch their
    // escapes off.
    switch (escaped) {
    case 'u':
        digits = 4;
        break;
    case 'x':
        digits = 2;
        break;
    case 'U':
        digits = 8;
        break;
    default:
        break;
    }
    if (digits != 0) {
        std::uint64_t value = 0;
        if (!read_hex(it, end, digits, value)) {
            throw_escape_error(static_cast<char>(escaped), digits);
        }
        // Eight digits are read as a signed 32-bit number, as the rule sources
        // have always been: values from 80000000 up are out of its range.
        if (value > 0x7FFFFFFFu) {
            throw std::out_of_range("stoi");
        }
        *pos = it + digits;
        return static_cast<std::uint32_t>(value);
    }
    if (set.contains(static_cast<char>(escaped & 0xFFu))) {
        *pos = after_backslash;
        return '\\';
    }
    report_bad_escape(escaped, err);
    *pos = it;
    return escaped;
}

std::string decode(char const* begin, char const* end, EscapeSet const& set, ErrorCode* err)
{
    std::string result;
    result.reserve(static_cast<std::size_t>(end - begin));
    char const* it = begin;
    while (it != end) {
        std::uint32_t const c = next_parse_error_code(it, end, set, err);
        append_utf8(result, c);
        // What follows a backslash is copied undecoded, which keeps an escape from the set whole
        // in the result and stops a second backslash from opening an escape of its own.
        if (c == '\\') {
            char const* const start = it;
            unicode::next(it, end);
            result.append(start, static_cast<std::size_t>(it - start));
        }
    }
    return result;
}

} // namespace detail

namespace {

template <typename It>
std::uint32_t next_parse_reporting(It& it, It end, EscapeSet const& set)
{
    // Passing a report of its own keeps the message from being printed inside the step; if the
    // step throws, nothing is printed.
    ErrorCode report;
    std::uint32_t const c = detail::next_parse_impl(it, end, set, &report);
    if (report.code != 0) {
        std::cerr << report.message;
    }
    return c;
}

} // namespace

std::uint32_t next_parse(char const*& it, char const* end, EscapeSet const& set)
{
    return next_parse_reporting(it, end, set);
}

std::uint32_t next_parse(std::string::iterator& it, std::string::iterator end, EscapeSet const& set)
{
    return next_parse_reporting(it, end, set);
}

std::uint32_t next_parse(std::string::const_iterator& it, std::string::const_iterator end, EscapeSet const& set)
{
    return next_parse_reporting(it, end, set);
}

namespace {

std::uint32_t decode_before(char const* p, char const* start)
{
    // The step back did not move, so there is no character before p, and 0 is the answer.
    if (start == p) {
        return 0;
    }
    return next_char(start, p);
}

} // namespace

std::uint32_t prev_char(char const* p)
{
    return decode_before(p, decrement(p));
}

std::uint32_t prev_char(char const* p, char const* begin)
{
    return decode_before(p, decrement(p, begin));
}

bool is_utf8(std::string_view text) noexcept
{
    char const* it = text.data();
    char const* const end = it + text.size();
    while (it != end) {
        // Jumps over a run of ASCII, so only other sequences are decoded singly. An empty text
        // skips the loop and counts as valid.
        it = ascii_prefix_end(it, end);
        if (it == end) {
            break;
        }
        std::uint32_t cp = 0;
        char const* after = it;
        if (detail::decode_sequence(it, end, cp, after) != detail::Utf8Status::ok) {
            return false;
        }
        it = after;
    }
    return true;
}

} // namespace nox::string::unicode

namespace nox::string {

std::string from_uint(unsigned int cp)
{
    char buffer[4];
    return std::string(buffer, encode_utf8(cp, buffer));
}

std::string from_uint(unsigned int const* first, unsigned int const* last)
{
    // Four bytes is the longest UTF-8 form, so the encoder can write straight into the string,
    // which is cut to the bytes used at the end.
    std::string result(static_cast<std::size_t>(last - first) * 4, '\0');
    std::size_t size = 0;
    for (; first != last; ++first) {
        size += encode_utf8(*first, &result[size]);
    }
    result.resize(size);
    return result;
}

std::string from_uint(unsigned short const* first, unsigned short const* last)
{
    // Every unit gives at most three bytes, and a pair four.
    std::string result(static_cast<std::size_t>(last - first) * 3, '\0');
    std::size_t size = 0;
    while (first != last) {
        std::uint32_t cp = *first++;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (first == last) {
                throw utf8::invalid_utf16(static_cast<std::uint16_t>(cp));
            }
            std::uint32_t const trail = *first++;
            if (trail < 0xDC00 || trail > 0xDFFF) {
                throw utf8::invalid_utf16(static_cast<std::uint16_t>(trail));
            }
            // Joins the ten low bits of each half. For D83D DE00 that is 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            cp = 0x10000 + ((cp & 0x3FF) << 10) + (trail & 0x3FF);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            throw utf8::invalid_utf16(static_cast<std::uint16_t>(cp));
        }
        size += encode_utf8(cp, &result[size]);
    }
    result.resize(size);
    return result;
}

std::string from_uint(unsigned short unit)
{
    // A single unit cannot form a pair, so either kind of surrogate throws invalid_utf16 here.
    return from_uint(&unit, &unit + 1);
}

std::string from_uint(int cp)
{
    // A negative number wraps to a large unsigned one and goes to the encoder as such.
    return from_uint(static_cast<unsigned int>(cp));
}

std::string from_uint(char16_t unit)
{
    return from_uint(static_cast<unsigned short>(unit));
}

} // namespace nox::string
