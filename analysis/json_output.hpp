#pragma once
// The text a result writer makes: JSON pieces appended to one buffer, which
// reaches the output stream in large runs. A stream insertion per piece (and
// the stream's number formatting) costs more than the piece itself.

#include "foundation/string_utils.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace nox {

class JsonOutput {
public:
    explicit JsonOutput(std::ostream& sink) : sink_(&sink) {}

    void put(char c) { text_.push_back(c); }
    void put(std::string_view piece) { text_.append(piece); }
    template <typename Integer>
    void put_number(Integer value)
    {
        char digits[24];
        auto const written = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, written.ptr);
    }
    // A JSON string: the text escaped between double quotes.
    void put_string(std::string_view text)
    {
        text_.push_back('"');
        json::append_escaped(text_, text);
        text_.push_back('"');
    }

    // The buffer itself, for writers that append to a text.
    std::string& text() { return text_; }

    // Hands the buffer to the stream once it holds a run.
    void flush_when_full()
    {
        if (text_.size() >= run_size) {
            flush();
        }
    }
    void flush()
    {
        sink_->write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t run_size = std::size_t{1} << 16;

    std::ostream* sink_;
    std::string text_;
};

} // namespace nox
