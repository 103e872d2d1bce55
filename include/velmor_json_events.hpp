/*
 * Walks a character range once from left to right, checks it as JSON and calls the handler as soon
 * as each piece is recognised, so a text that fails late has already produced events. The loop in
 * run() alternates between wanting a value and wanting a comma or closing bracket. The value step
 * picks a string, literal or number routine by the first character, and each routine moves the one
 * shared cursor past what it read. Decoded keys, strings and the raw text of floats pass through
 * one reused buffer. Since the cursor only moves forward, an object is good for a single run.
 */
#ifndef VELMOR_JSON_EVENTS_HPP
#define VELMOR_JSON_EVENTS_HPP
// A strict JSON scanner without recursion, handing its events to a handler
// in the form of the JSON library's SAX interface: the result reader's
// direct reading (velmor_usual_result_reader.hpp) reads through it.
// Header-only.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace velmor::common::detail {

// A strict JSON scanner (the grammar of RFC 8259, strings in valid UTF-8, as
// the JSON library reads it) that hands its events to `Handler` in the form
// of the library's SAX interface. It stops, answering false, at the first
// fault of the text or when the handler answers false. Integers that do not
// fit 64 bits come as floats, as the library gives them.
template <typename Handler>
class JsonEvents {
public:
    // Neither the text nor the handler is copied: both must outlive the scanner.
    JsonEvents(char const* first, char const* last, Handler& handler) : at_(first), end_(last), handler_(handler) {}

    // Without recursion: any depth of nesting costs heap, not stack.
    bool run()
    {
        // Holds only containers with at least one member, since value() closes empty ones itself.
        // For [1,{"a":2}] it grows to ] and then ]}, and shrinks back to nothing.
        std::vector<char> open; // ']' or '}' per container
        open.reserve(32);
        bool want_value = true;
        for (;;) {
            skip_space();
            if (want_value) {
                // value() sets want_value itself: false after a scalar or an empty container, true
                // when it has opened a container whose first member comes next.
                if (!value(open, want_value)) {
                    return false;
                }
                continue;
            }
            // No container is open and no value is wanted, so the top-level value is complete; the
            // space behind it was skipped at the top of the loop.
            if (open.empty()) {
                break;
            }
            if (at_ == end_) {
                return false;
            }
            char const close = open.back();
            // A closing bracket is accepted only here, where no value is wanted. After the comma
            // of [1,] a value is wanted, so the bracket reaches number() and is refused.
            if (*at_ == close) {
                ++at_;
                open.pop_back();
                if (!(close == ']' ? handler_.end_array() : handler_.end_object())) {
                    return false;
                }
                continue;
            }
            if (*at_ != ',') {
                return false;
            }
            ++at_;
            // key() expects its quote right at the cursor, so the space after the comma has to go
            // first.
            skip_space();
            if (close == '}' && !key()) {
                return false;
            }
            want_value = true;
        }
        // Anything left after the top-level value, as in "1 2", makes the text invalid.
        return at_ == end_;
    }

private:
    void skip_space()
    {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
            ++at_;
        }
    }

    // An object's key and its colon.
    bool key()
    {
        // The quote is tested before string() runs because string() steps over its first character
        // unchecked. The handler gets the key before the colon is looked for.
        if (at_ == end_ || *at_ != '"' || !string() || !handler_.key(text_)) {
            return false;
        }
        skip_space();
        if (at_ == end_ || *at_ != ':') {
            return false;
        }
        ++at_;
        return true;
    }

    // One value. A container is opened: closed at once when empty, else its
    // first member (an object's after its key) is wanted next.
    bool value(std::vector<char>& open, bool& want_value)
    {
        want_value = false;
        if (at_ == end_) {
            return false;
        }
        switch (*at_) {
        case '[':
        case '{': {
            bool const array = *at_ == '[';
            ++at_;
            // The size -1 is the library's SAX convention for a number of elements not known in
            // advance.
            if (!(array ? handler_.start_array(static_cast<std::size_t>(-1))
                        : handler_.start_object(static_cast<std::size_t>(-1)))) {
                return false;
            }
            skip_space();
            // The one place where a bracket may close a container directly after its opening.
            if (at_ != end_ && *at_ == (array ? ']' : '}')) {
                ++at_;
                return array ? handler_.end_array() : handler_.end_object();
            }
            open.push_back(array ? ']' : '}');
            want_value = true;
            return array || key();
        }
        case '"':
            return string() && handler_.string(text_);
        case 't':
            return literal("true") && handler_.boolean(true);
        case 'f':
            return literal("false") && handler_.boolean(false);
        case 'n':
            return literal("null") && handler_.null();
        // Every other character lands here, stray brackets and commas included; number() refuses
        // whatever does not begin with a minus or a digit.
        default:
            return number();
        }
    }

    bool literal(char const* word)
    {
        std::size_t const length = std::strlen(word);
        // The length is compared first so that memcmp stays inside the text. What follows the word
        // is not looked at here: in "truex" the x is refused by run().
        if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, word, length) != 0) {
            return false;
        }
        at_ += length;
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number()
    {
        char const* const start = at_;
        bool const negative = at_ != end_ && *at_ == '-';
        if (negative) {
            ++at_;
        }
        if (at_ == end_ || !digit(*at_)) {
            return false;
        }
        std::uint64_t magnitude = 0;
        bool fits = true;
        // A leading zero stands alone: in "01" the 1 stays unread and run() refuses it.
        if (*at_ == '0') {
            ++at_;
        } else {
            for (; at_ != end_ && digit(*at_); ++at_) {
                auto const d = static_cast<std::uint64_t>(*at_ - '0');
                // Tests before multiplying whether magnitude * 10 + d would exceed
                // 18446744073709551615. With magnitude 1844674407370955161 a digit 5 still passes
                // and a 6 does not. Once fits is false the magnitude is meaningless, but the loop
                // goes on to move past the remaining digits.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
                    fits = false;
                }
                magnitude = magnitude * 10 + d;
            }
        }
        bool integer = true;
        if (at_ != end_ && *at_ == '.') {
            integer = false;
            ++at_;
            if (at_ == end_ || !digit(*at_)) {
                return false;
            }
            while (at_ != end_ && digit(*at_)) {
                ++at_;
            }
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            integer = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) {
                ++at_;
            }
            if (at_ == end_ || !digit(*at_)) {
                return false;
            }
            while (at_ != end_ && digit(*at_)) {
                ++at_;
            }
        }
        if (integer && fits && !negative) {
            return handler_.number_unsigned(magnitude);
        }
        // Negative integers reach down to -2^63. That one is given as min() because 2^63 itself
        // has no int64 value to negate; -9223372036854775809 goes on as a float.
        if (integer && fits && magnitude <= std::uint64_t{1} << 63) {
            return handler_.number_integer(magnitude == std::uint64_t{1} << 63
                                               ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude));
        }
        if (!finite(start + (negative ? 1 : 0), at_)) {
            return false; // the library refuses it (number overflow)
        }
        // The handler gets 0.0 as the number in every case; the actual value, sign included, is
        // only in the text.
        text_.assign(start, at_);
        return handler_.number_float(0.0, text_);
    }

    // Whether the number [first, last) (no sign) is a finite double, as the
    // JSON library requires of a float. Below 10^308 it surely is; the rare
    // others are asked of the library itself, whose rounding decides.
    static bool finite(char const* first, char const* last)
    {
        // A number with n digits before the point is below 10^n, so with exponent e it is below
        // 10^(n+e). 12.5e3 gives 2 + 3 = 5 and passes at once; 1e308 gives 309 and is left to the
        // library.
        long digits = 0; // before the point
        char const* at = first;
        for (; at != last && digit(*at); ++at) {
            ++digits;
        }
        while (at != last && *at != 'e' && *at != 'E') {
            ++at;
        }
        long exponent = 0;
        if (at != last) {
            ++at;
            // Reading here without an end check relies on number() having required a digit after
            // the e.
            bool const down = *at == '-';
            if (*at == '+' || *at == '-') {
                ++at;
            }
            // Stopping at 100000 keeps a long exponent from overflowing. A cut positive exponent
            // still exceeds 308, and a cut negative one only makes the bound larger, so the answer
            // stays right.
            for (; at != last && exponent < 100000; ++at) {
                exponent = exponent * 10 + (*at - '0');
            }
            exponent = down ? -exponent : exponent;
        }
        if (digits + exponent <= 308) {
            return true;
        }
        // With exceptions turned off, a number out of range comes back as a discarded value
        // instead of a throw.
        return !nlohmann::json::parse(first, last, nullptr, false).is_discarded();
    }

    static int hex(char c)
    {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    }

    bool hex4(std::uint32_t& value)
    {
        // One check up front covers all four reads below.
        if (end_ - at_ < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            int const d = hex(*at_++);
            if (d < 0) {
                return false;
            }
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    }

    // Appends a code point to text_ as UTF-8: 0xE9 becomes the bytes C3 A9. It checks nothing
    // itself; string() passes no surrogates and nothing above 0x10FFFF.
    void put(std::uint32_t code)
    {
        if (code < 0x80) {
            text_ += static_cast<char>(code);
        } else if (code < 0x800) {
            text_ += static_cast<char>(0xC0 | (code >> 6));
            text_ += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text_ += static_cast<char>(0xE0 | (code >> 12));
            text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text_ += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text_ += static_cast<char>(0xF0 | (code >> 18));
            text_ += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text_ += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The bytes of one UTF-8 sequence that starts with `lead`, checked as
    // the JSON library checks them; false for a malformed one.
    bool multibyte()
    {
        // Unsigned, because bytes from 0x80 up would compare as negative where char is signed.
        auto const byte = [this](std::size_t i) { return static_cast<unsigned char>(at_[i]); };
        unsigned char const lead = byte(0);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only start overlong forms of ASCII, and leads above F4 lie beyond
        // U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The second byte has a narrower range after four leads: E0 and F0 would otherwise
            // allow overlong forms, ED surrogates, and F4 code points above U+10FFFF.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length test must come first, as it guards the reads of the later bytes.
        if (static_cast<std::size_t>(end_ - at_) < length || byte(1) < low || byte(1) > high) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) {
                return false;
            }
        }
        text_.append(at_, length);
        at_ += length;
        return true;
    }

    // A string (at its opening quote) decoded into text_.
    bool string()
    {
        ++at_;
        text_.clear();
        for (;;) {
            char const* const run = at_;
            // Plain ASCII is collected as a run and appended in one go; quotes, backslashes,
            // control characters and bytes from 0x80 up end the run.
            while (at_ != end_ && *at_ != '"' && *at_ != '\\' && static_cast<unsigned char>(*at_) >= 0x20 &&
                   static_cast<unsigned char>(*at_) < 0x80) {
                ++at_;
            }
            text_.append(run, at_);
            if (at_ == end_) {
                return false;
            }
            char const c = *at_;
            if (c == '"') {
                ++at_;
                return true;
            }
            // Control characters are valid in a string only when escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (!multibyte()) {
                    return false;
                }
                continue;
            }
            ++at_; // the backslash
            if (at_ == end_) {
                return false;
            }
            char const escaped = *at_++;
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                text_ += escaped;
                break;
            case 'b':
                text_ += '\b';
                break;
            case 'f':
                text_ += '\f';
                break;
            case 'n':
                text_ += '\n';
                break;
            case 'r':
                text_ += '\r';
                break;
            case 't':
                text_ += '\t';
                break;
            case 'u': {
                std::uint32_t code = 0;
                // A low surrogate may only follow a high one, so it is refused as the first of a
                // pair.
                if (!hex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) {
                    return false;
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
                        return false;
                    }
                    at_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                        return false;
                    }
                    // Joins the two halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                put(code);
                break;
            }
            default:
                return false;
            }
        }
    }

    char const* at_;
    char const* end_;
    Handler& handler_;
    // Handed to the handler as a modifiable string, which it may move from: string() clears it and
    // number() assigns it before the next use.
    std::string text_;
};

} // namespace velmor::common::detail

#endif
