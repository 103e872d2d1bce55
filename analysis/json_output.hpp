#pragma once
// The text a result writer makes: JSON pieces copied into one buffer, which
// reaches the output stream whenever it fills up and at `flush`. A stream
// insertion per piece (and the stream's number formatting) costs more than
// the piece itself. A stream that appends to a TextBuffer (a document's result
// text) is not written through: the pieces go straight into the text's own
// tail, which `flush` adds to the text.

#include "foundation/short_copy.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace nox {

class TextBuffer;

class JsonOutput {
public:
    explicit JsonOutput(std::ostream& sink);
    JsonOutput(JsonOutput const&) = delete;
    JsonOutput& operator=(JsonOutput const&) = delete;
    // The moved-from output is not used again.
    JsonOutput(JsonOutput&& other) noexcept;
    JsonOutput& operator=(JsonOutput&&) = delete;
    // What was not flushed is dropped (a text written in place ends where
    // its last flush left it).
    ~JsonOutput();

    void put(char c)
    {
        if (at_ == end_) {
            make_room(1);
        }
        *at_++ = c;
    }
    // A literal: its length is known here, so the copy is inlined.
    template <std::size_t N>
    void put(char const (&literal)[N])
    {
        if (static_cast<std::size_t>(end_ - at_) < N - 1) {
            make_room(N - 1);
        }
        std::memcpy(at_, literal, N - 1);
        at_ += N - 1;
    }
    // A piece written before (a readings list's text): one of up to 64
    // bytes is copied in words of eight, the last one overlapping the one
    // before, rather than through a library call.
    void put(std::string_view piece)
    {
        std::size_t const size = piece.size();
        if (size == 0) {
            return; // nothing to copy, from a view or to a run that may be null
        }
        if (static_cast<std::size_t>(end_ - at_) < size) {
            make_room(size);
        }
        if (size >= 8 && size <= 64) {
            char const* const from = piece.data();
            std::uint64_t word = 0;
            for (std::size_t at = 0; at + 8 < size; at += 8) {
                std::memcpy(&word, from + at, 8);
                std::memcpy(at_ + at, &word, 8);
            }
            std::memcpy(&word, from + size - 8, 8);
            std::memcpy(at_ + size - 8, &word, 8);
        } else {
            std::memcpy(at_, piece.data(), size);
        }
        at_ += size;
    }
    // A number in decimal (as std::to_chars writes it).
    template <typename Integer>
    void put_number(Integer value)
    {
        constexpr std::size_t digits = 24;
        if (static_cast<std::size_t>(end_ - at_) < digits) {
            make_room(digits);
        }
        static_assert(!std::is_same_v<Integer, bool>, "a truth value is not a number");
        if constexpr (std::is_unsigned_v<Integer> && sizeof(Integer) <= sizeof(std::uint32_t)) {
            at_ = write_decimal(at_, value);
        } else {
            at_ = std::to_chars(at_, at_ + digits, value).ptr;
        }
    }
    // A JSON string: the text escaped between double quotes. Inline for a
    // short text (most words and tags), out of line for a longer one.
    void put_string(std::string_view text)
    {
        std::size_t const size = text.size();
        if (size >= 8 || static_cast<std::size_t>(end_ - at_) < 10) {
            put_long_string(text);
            return;
        }
        char* const out = at_;
        *out = '"';
        if (!copy_short(out + 1, text.data(), size)) {
            at_ = out + 1;
            put_escaped_tail(text);
            return;
        }
        out[size + 1] = '"';
        at_ = out + size + 2;
    }
    // Room for `size` more bytes, which the caller writes from the answer on
    // and ends by `advance`: a piece of several parts tests for room once.
    char* room(std::size_t size)
    {
        if (static_cast<std::size_t>(end_ - at_) < size) {
            make_room(size);
        }
        return at_;
    }
    void advance(char* to) { at_ = to; }

    // The decimal digits of `value` at `out`; answers their end. Two digits
    // at a time from a table, as std::to_chars does, without its generic
    // length loop: offsets are written twice per token.
    static char* write_decimal(char* out, std::uint32_t value)
    {
        static constexpr char pairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        std::size_t const length = value < 10       ? 1
                                   : value < 100    ? 2
                                   : value < 1000   ? 3
                                   : value < 10000  ? 4
                                   : value < 100000 ? 5
                                                    : decimal_length(value);
        char* const end = out + length;
        char* at = end;
        while (value >= 100) {
            std::uint32_t const pair = value % 100;
            value /= 100;
            at -= 2;
            std::memcpy(at, pairs + 2 * pair, 2);
        }
        if (value >= 10) {
            std::memcpy(at - 2, pairs + 2 * value, 2);
        } else {
            at[-1] = static_cast<char>('0' + value);
        }
        return end;
    }
    // A piece made by a writer that appends to a text.
    template <typename Write>
    void put_made(Write const& write)
    {
        scratch_.clear();
        write(scratch_);
        put(std::string_view(scratch_));
    }

    // Hands what the buffer holds to the stream.
    void flush();

    // A place in the output, for `since`.
    struct Mark {
        std::uint64_t runs;
        char const* at;
    };
    Mark mark() const { return {runs_, at_}; }
    // What was put since `mark`; empty when the buffer went to the stream in
    // between.
    std::string_view since(Mark mark) const
    {
        return mark.runs == runs_ ? std::string_view(mark.at, static_cast<std::size_t>(at_ - mark.at))
                                  : std::string_view();
    }

private:
    static std::size_t decimal_length(std::uint32_t value)
    {
        std::size_t length = 6;
        for (std::uint32_t bound = 1000000; length < 10 && value >= bound; bound *= 10) {
            ++length;
        }
        return length;
    }
    // Whether a byte of `word` needs an escape in a JSON string: a control
    // byte, '"' or '\\' (the classic tests for a zero byte and for a byte
    // below a bound, exact as a yes or no).
    static bool special(std::uint64_t word)
    {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        auto const zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
        return (zero(word ^ (ones * '"')) | zero(word ^ (ones * '\\')) | ((word - ones * 0x20) & ~word & highs)) != 0;
    }
    // Copies a text of fewer than 8 bytes and answers whether none of them
    // needs an escape; nothing outside the text is read.
    static bool copy_short(char* to, char const* from, std::size_t size)
    {
        constexpr std::uint64_t spaces = 0x2020202020202020u; // nothing to escape
        return !special(nox::copy_short(to, from, size, spaces));
    }
    // put_string of a text of 8 bytes or more, or where the buffer is
    // nearly full.
    void put_long_string(std::string_view text);
    void make_room(std::size_t size);
    // A string's text escaped, and the closing quote.
    void put_escaped_tail(std::string_view text);

    std::ostream* sink_;
    TextBuffer* text_ = nullptr; // the text written in place, or null
    std::size_t text_size_ = 0;  // its size when the current run took its tail
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    char* base_ = nullptr; // where the current run began
    char* at_ = nullptr;
    char* end_ = nullptr;
    std::string scratch_;
    std::uint64_t runs_ = 0; // runs handed to the stream
};

} // namespace nox
