#pragma once
// The text a result writer makes: JSON pieces copied into one buffer, which
// reaches the output stream whenever it fills up and at `flush`. A stream
// insertion per piece (and the stream's number formatting) costs more than
// the piece itself.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace nox {

class JsonOutput {
public:
    explicit JsonOutput(std::ostream& sink);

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
    void put(std::string_view piece)
    {
        if (static_cast<std::size_t>(end_ - at_) < piece.size()) {
            make_room(piece.size());
        }
        std::memcpy(at_, piece.data(), piece.size());
        at_ += piece.size();
    }
    template <typename Integer>
    void put_number(Integer value)
    {
        constexpr std::size_t digits = 24;
        if (static_cast<std::size_t>(end_ - at_) < digits) {
            make_room(digits);
        }
        at_ = std::to_chars(at_, at_ + digits, value).ptr;
    }
    // A JSON string: the text escaped between double quotes.
    void put_string(std::string_view text)
    {
        if (static_cast<std::size_t>(end_ - at_) < text.size() + 2) {
            make_room(text.size() + 2);
        }
        char* out = at_;
        *out++ = '"';
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto const byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x20 || byte == '"' || byte == '\\') {
                at_ = out;
                put_escaped_tail(text.substr(i));
                return;
            }
            *out++ = static_cast<char>(byte);
        }
        *out++ = '"';
        at_ = out;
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
    void make_room(std::size_t size);
    // The rest of a string from its first byte that needs an escape, and the
    // closing quote.
    void put_escaped_tail(std::string_view tail);

    std::ostream* sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    char* at_;
    char* end_;
    std::string scratch_;
    std::uint64_t runs_ = 0; // runs handed to the stream
};

} // namespace nox
