/*
 * Builds the literal a token carries from UTF-16 text and maps byte positions in a literal back to
 * its source. Both routes compose only when a combining mark occurs and replace the typographic
 * characters afterwards, so a change to one has to be made in the other to keep their literals
 * equal. LiteralSourceMap does its work in the constructor; to_source is then a binary search.
 */
#include "segmentation/token_text.hpp"

#include "foundation/case_folding.hpp"
#include "foundation/icu_normalizers.hpp"
#include "foundation/unicode.hpp"

#include <algorithm>

namespace nox {

namespace {

bool is_replaced(char16_t unit)
{
    return unit == 0x2018 || unit == 0x2019 || unit == 0x2013;
}

// U+2018 and U+2019 to "'", U+2013 to "-".
void replace_typographic(icu::UnicodeString& text)
{
    // Each replacement swaps one UTF-16 unit for one, so length and indexes hold during the loop;
    // only the UTF-8 form shrinks, from three bytes to one.
    for (std::int32_t i = 0; i < text.length(); ++i) {
        char16_t const unit = text.charAt(i);
        if (unit == 0x2018 || unit == 0x2019) {
            text.setCharAt(i, u'\'');
        } else if (unit == 0x2013) {
            text.setCharAt(i, u'-');
        }
    }
}

} // namespace

bool normalise_token_text(icu::UnicodeString const& text, std::int32_t start, std::int32_t length,
                          icu::UnicodeString& out)
{
    // The units are read without a range check, so start and length must already lie inside the
    // text; get_substring_data clamps them first.
    char16_t const* const units = text.getBuffer() + start;
    bool marks = false;
    bool replaced = false;
    for (std::int32_t i = 0; i < length; ++i) {
        // Neither below the combining marks (most units).
        if (units[i] >= 0x0300) {
            marks = marks || string::is_decomposed(units[i]);
            replaced = replaced || is_replaced(units[i]);
        }
    }
    if (!marks && !replaced) {
        return false;
    }
    if (marks) {
        out = string::compose(text.tempSubString(start, length));
    } else {
        out.setTo(text, start, length);
    }
    replace_typographic(out);
    return true;
}

icu::UnicodeString get_substring_data(icu::UnicodeString const& text, unsigned int start, unsigned int length)
{
    auto const size = static_cast<unsigned int>(text.length());
    // Clamping start first keeps size - begin from wrapping. With 10 units, start 8 and length 5
    // give begin 8 and count 2; start 12 gives an empty result.
    auto const begin = std::min(start, size);
    auto const count = static_cast<std::int32_t>(std::min(length, size - begin));
    icu::UnicodeString out;
    if (!normalise_token_text(text, static_cast<std::int32_t>(begin), count, out)) {
        out.setTo(text, static_cast<std::int32_t>(begin), count);
    }
    return out;
}

LiteralSourceMap::LiteralSourceMap(std::string_view source)
{
    struct CodePoint {
        UChar32 value;
        std::uint32_t end; // source byte offset after it
    };
    std::vector<CodePoint> code_points;
    bool marks = false;
    char const* it = source.data();
    char const* const end = it + source.size();
    while (it != end) {
        auto const value = static_cast<UChar32>(string::unicode::next(it, end));
        code_points.push_back({value, static_cast<std::uint32_t>(it - source.data())});
        marks = marks || (value >= 0x0300 && value <= 0x036F);
    }
    // Composition is applied to the whole text or not at all; a piece runs
    // up to the next place where the normaliser does not look back.
    icu::Normalizer2 const* const composer = marks ? string::get_composer() : nullptr;
    icu::UnicodeString piece;
    std::size_t first = 0;
    while (first < code_points.size()) {
        std::size_t last = first + 1;
        // Without a composer each code point is its own piece; with one, e and a following U+0301
        // stay together, as the mark can still combine with what precedes it.
        while (composer != nullptr && last < code_points.size() &&
               !composer->hasBoundaryBefore(code_points[last].value)) {
            ++last;
        }
        piece.remove();
        for (std::size_t i = first; i < last; ++i) {
            piece.append(code_points[i].value);
        }
        if (marks) {
            piece = string::compose(piece);
        }
        replace_typographic(piece);
        piece.toUTF8String(literal_);
        // literal_ already holds the earlier pieces, so both numbers are running totals: a,
        // U+2019, b give (1,1), (2,4), (3,5).
        ends_.emplace_back(static_cast<std::uint32_t>(literal_.size()), code_points[last - 1].end);
        first = last;
    }
}

std::uint32_t LiteralSourceMap::to_source(std::uint32_t literal_position) const
{
    if (ends_.empty()) {
        return 0;
    }
    if (literal_position >= literal_.size()) {
        return ends_.back().second;
    }
    // The last piece end at or before the position.
    auto const after = std::upper_bound(ends_.begin(), ends_.end(), literal_position,
                                        [](std::uint32_t p, auto const& entry) { return p < entry.first; });
    // With those entries position 2 finds (3,5) as the first end beyond it and steps back to
    // (2,4), giving 4. Position 0 has no entry to step back to and stays 0.
    return after == ends_.begin() ? 0 : std::prev(after)->second;
}

} // namespace nox
