#pragma once
// What the parser's semantic actions share: the text and line of a source
// range, the white-space test of the rule sources, and the way an action ends
// the parse when the text it was given cannot be decoded at all.

#include "compiler/driver/source_range.hpp"

#include <string>
#include <string_view>

namespace nox::compiler::parser::action::detail {

// The bytes 0x00 to 0x0D and the space; bytes of 0x80 and above never are.
constexpr bool is_blank(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte <= 0x0D || byte == 0x20;
}

// `text` without blanks at either end.
std::string_view trimmed(std::string_view text);

inline std::string_view text_of(SourceRange const& range)
{
    auto const begin = range.begin().base();
    return {&*begin, static_cast<std::size_t>(range.end().base() - begin)};
}

// The line of the range's first position (clamped to int).
int line_of(SourceRange const& range);

// Records `message` as an error at (line, 0) and ends the parse with
// ParseException.
[[noreturn]] void end_parse(std::string message, int line);

// Called inside a catch handler: records a fault of the escape decoder or
// of the UTF-8 layer and ends the parse; any other exception passes on.
[[noreturn]] void end_parse_on_decoding_fault(int line);

// Runs `decode`; a fault of the escape decoder or of the UTF-8 layer
// (malformed escape, escaped value out of range, surrogate or too large code
// point, invalid UTF-8) is recorded with the decoder's own text at (line, 0)
// and ends the parse, so rule text never leaves the parser as a stray
// exception.
template <typename Decode>
decltype(auto) decoding_or_end_parse(int line, Decode&& decode)
{
    try {
        return decode();
    } catch (...) {
        end_parse_on_decoding_fault(line);
    }
}

} // namespace nox::compiler::parser::action::detail
