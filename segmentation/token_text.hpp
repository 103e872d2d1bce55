#pragma once
// The text a token's literal carries, and the way back from positions in
// that literal to the document bytes it was made from.
//
// A literal is the token's text with its combining marks composed (NFKC,
// only when the text holds one of U+0300..U+036F), then U+2018 and U+2019
// turned into "'" and U+2013 into "-". Its byte length may therefore differ
// from the span it covers in the document; offsets always refer to the
// document.

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nox {

// The literal text of the UTF-16 range [start, start + length) of `text`.
icu::UnicodeString get_substring_data(icu::UnicodeString const& text, unsigned int start, unsigned int length);

// As get_substring_data, into `out` (its buffer is reused). Returns false,
// leaving `out` untouched, when the literal is the range itself: then the
// caller can take the range as it is.
bool normalise_token_text(icu::UnicodeString const& text, std::int32_t start, std::int32_t length,
                          icu::UnicodeString& out);

// Positions of a literal mapped to positions of its source text (both in
// UTF-8 bytes). The source is cut where the normaliser may start afresh; each
// piece's literal text is as long as it is in the whole literal, so every
// piece end maps exactly. A position inside a piece maps to the piece's
// start; the literal's end maps to the source's end.
class LiteralSourceMap {
public:
    // Invalid UTF-8 in `source` raises the utf8:: exceptions.
    explicit LiteralSourceMap(std::string_view source);

    std::uint32_t to_source(std::uint32_t literal_position) const;
    // The literal the map was made for (the source normalised).
    std::string const& literal() const { return literal_; }

private:
    std::string literal_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ends_; // (literal, source) after each piece
};

} // namespace nox
