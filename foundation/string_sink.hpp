#pragma once
// An output stream that appends to a text the caller owns (a std::string or
// a TextBuffer): texts written again and again (a document's result JSON)
// reuse the text's memory instead of growing a fresh stream buffer and
// copying it out.

#include <ostream>
#include <streambuf>
#include <string>

namespace nox {

template <typename Text>
class BasicStringSink : private std::streambuf, public std::ostream {
public:
    explicit BasicStringSink(Text& text) : std::ostream(static_cast<std::streambuf*>(this)), text_(text) {}

    // The text written to (a writer that knows the text may fill it in
    // place).
    Text& text() { return text_; }

private:
    using int_type = std::streambuf::int_type;
    using traits_type = std::streambuf::traits_type;

    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            text_.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(char const* s, std::streamsize n) override
    {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

    Text& text_;
};

using StringSink = BasicStringSink<std::string>;

} // namespace nox
