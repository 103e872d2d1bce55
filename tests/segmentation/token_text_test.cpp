/*
 * Checks the normalising of token text and the way back from normalised positions to the source.
 * get_substring_data cuts a piece out of a UTF-16 text and unifies single quotes, dashes and
 * combining marks. LiteralSourceMap does the same for UTF-8 and remembers where each piece came
 * from, because a literal may be shorter or longer than its source.
 */
#include "segmentation/token_text.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <string>
#include <vector>

namespace {

std::string literal_of(std::string const& text)
{
    icu::UnicodeString const units = icu::UnicodeString::fromUTF8(text);
    std::string out;
    nox::get_substring_data(units, 0, static_cast<unsigned>(units.length())).toUTF8String(out);
    return out;
}

TEST(TokenText, NormalisesQuotesDashesAndCombiningMarks)
{
    struct Case {
        std::string text;
        std::string literal;
    };
    // Strings are split after an escape where a hex digit follows, since "\x93" directly before
    // "20" would be read as one longer escape. NFKC sets in only when a combining mark is present,
    // which is why ﬁ stays whole alone and is taken apart next to e + U+0301.
    for (Case const& c : {
             Case{"plain", "plain"}, Case{"\xE2\x80\x98word\xE2\x80\x99", "'word'"},
             Case{"10\xE2\x80\x93"
                  "20",
                  "10-20"},
             Case{"e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // e + U+0301 composed
             Case{"\xEF\xAC\x81", "\xEF\xAC\x81"},            // ﬁ alone: no mark, kept
             Case{"\xEF\xAC\x81"
                  "e\xCC\x81",
                  "fi\xC3\xA9"}, // with a mark: NFKC throughout
             Case{"\xE2\x80\x9C"
                  "x\xE2\x80\x9D",
                  "\xE2\x80\x9C"
                  "x\xE2\x80\x9D"}, // double quotes stay
         }) {
        EXPECT_EQ(literal_of(c.text), c.literal) << c.text;
    }
}

TEST(TokenText, SubstringsStayInsideTheText)
{
    icu::UnicodeString const units = icu::UnicodeString::fromUTF8("ab\xE2\x80\x99"
                                                                  "cd");
    std::string out;
    // Positions count UTF-16 units: the curly quote takes one, though it is three bytes in UTF-8.
    nox::get_substring_data(units, 1, 3).toUTF8String(out);
    EXPECT_EQ(out, "b'c");
    out.clear();
    // A range past the end is cut to the text, and a start beyond it gives an empty result.
    nox::get_substring_data(units, 3, 100).toUTF8String(out);
    EXPECT_EQ(out, "cd");
    EXPECT_EQ(nox::get_substring_data(units, 9, 2).length(), 0);

    icu::UnicodeString reused = icu::UnicodeString::fromUTF8("left over");
    // After false the output string is left as it was, so a caller must not take it for the
    // token's text.
    EXPECT_FALSE(nox::normalise_token_text(units, 3, 2, reused));
    EXPECT_EQ(reused, icu::UnicodeString::fromUTF8("left over"));
}

TEST(LiteralSourceMap, MapsPieceEndsExactly)
{
    // "é" written e + U+0301 (3 bytes) becomes 2 bytes; the en dash 3 bytes becomes 1.
    nox::LiteralSourceMap const map("ca"
                                    "fe\xCC\x81"
                                    "\xE2\x80\x93"
                                    "s");
    EXPECT_EQ(map.literal(), "caf\xC3\xA9-s");
    // Pairs of byte positions, literal first. Position 4 lies inside the two-byte é and falls back
    // to its start, 3; position 5, after it, maps to 6. The dash then moves 6 to 9, and 8, past
    // the end, stays at the source's end, 10.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> const expected{{0, 0}, {1, 1}, {2, 2},  {3, 3}, {4, 3},
                                                                        {5, 6}, {6, 9}, {7, 10}, {8, 10}};
    for (auto const& [literal_position, source_position] : expected) {
        EXPECT_EQ(map.to_source(literal_position), source_position) << literal_position;
    }
}

TEST(LiteralSourceMap, ExpansionsMapInsideToThePieceStart)
{
    // ﬁ (3 bytes) becomes "fi" under NFKC; a cut between f and i maps to ﬁ's start.
    nox::LiteralSourceMap const map("\xEF\xAC\x81"
                                    "e\xCC\x81");
    EXPECT_EQ(map.literal(), "fi\xC3\xA9");
    EXPECT_EQ(map.to_source(1), 0u);
    // Ends of pieces stay exact despite the growth: "fi" ends at 2 and its source at 3, é at 4 and
    // 6.
    EXPECT_EQ(map.to_source(2), 3u);
    EXPECT_EQ(map.to_source(4), 6u);
}

TEST(LiteralSourceMap, InvalidUtf8Raises)
{
    EXPECT_THROW(nox::LiteralSourceMap("a\xFF"), utf8::invalid_utf8);
    EXPECT_THROW(nox::LiteralSourceMap("a\xE2\x80"), utf8::not_enough_room);
}

} // namespace
