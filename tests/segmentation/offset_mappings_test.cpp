/*
 * Checks the tables that convert between byte offsets in UTF-8 text and positions in code points
 * or UTF-16 units. get_offset_mapping_table works on one range: it appends the decoded text to a
 * UnicodeString and returns a table from UTF-16 length to byte length, or null when a non-empty
 * range is plain ASCII. generate_offset_mappings gives an OffsetTable with three mappings for a
 * whole document, and that type is compared with dense_tables, a plain reference. Slots that no
 * code point boundary reaches hold 0.
 */
#include "segmentation/offset_mappings.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// a (1 byte), é (2), U+1D11E (4 bytes, two UTF-16 units), b (1).
std::string const mixed = "a\xC3\xA9\xF0\x9D\x84\x9E"
                          "b";

TEST(SentenceOffsetTable, MapsUtf16LengthsToByteLengths)
{
    icu::UnicodeString text;
    // The index is a number of UTF-16 units, the value the bytes they take: 1 unit is 1 byte, 2
    // are 3, 4 are 7 and 5 are 8. There is one slot per byte plus one, 9 in all, so the tail stays
    // 0.
    auto const table = nox::get_offset_mapping_table(mixed.data(), mixed.data() + mixed.size(), text);
    EXPECT_EQ(text, icu::UnicodeString::fromUTF8(mixed));
    // The first unit of the surrogate pair (index 3) stays 0.
    EXPECT_EQ(*table, (nox::OffsetTable16{0, 1, 3, 0, 7, 8, 0, 0, 0}));
}

TEST(SentenceOffsetTable, AppendsToTheTextAndCountsFromTheRange)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8("pre ");
    std::string const range = "\xC3\xA9x";
    auto const table = nox::get_offset_mapping_table(range.data(), range.data() + range.size(), text);
    EXPECT_EQ(text, icu::UnicodeString::fromUTF8("pre \xC3\xA9x"));
    EXPECT_EQ(*table, (nox::OffsetTable16{0, 2, 3, 0}));

    // An empty range yields a table of one zero and not null, unlike the ASCII range in the next
    // test.
    auto const empty = nox::get_offset_mapping_table(range.data(), range.data(), text);
    EXPECT_EQ(*empty, (nox::OffsetTable16{0}));
}

// Null tells the caller that unit count and byte count agree within the range. The two-byte letter
// already in the text lies before the range and does not matter.
TEST(SentenceOffsetTable, PlainAsciiNeedsNoTable)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8("\xC3\xA9 ");
    std::string const range = "it's (\x7F) #";
    EXPECT_EQ(nox::get_offset_mapping_table(range.data(), range.data() + range.size(), text), nullptr);
    EXPECT_EQ(text, icu::UnicodeString::fromUTF8("\xC3\xA9 it's (\x7F) #"));
    std::string const one_more = range + "\xC3\xA9";
    auto const table = nox::get_offset_mapping_table(one_more.data(), one_more.data() + one_more.size(), text);
    ASSERT_NE(table, nullptr) << "one byte past ASCII";
    EXPECT_EQ(table->at(range.size() + 1), one_more.size());
}

TEST(SentenceOffsetTable, InvalidUtf8RaisesAndKeepsTheText)
{
    struct Case {
        std::string bytes;
        // FF can start no sequence, and C3 lacks its continuation byte; ED A0 80 encodes a
        // surrogate, and F4 90 80 80 the value 0x110000, one past the last code point; E2 82 ends
        // a byte early.
        int error; // 0 invalid_utf8, 1 invalid_code_point, 2 not_enough_room
    };
    for (Case const& c : {Case{"ab\xFF", 0}, Case{"a\xC3(", 0}, Case{"\xED\xA0\x80", 1}, Case{"\xF4\x90\x80\x80", 1},
                          Case{"ab\xE2\x82", 2}}) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8("kept");
        auto const run = [&] { nox::get_offset_mapping_table(c.bytes.data(), c.bytes.data() + c.bytes.size(), text); };
        switch (c.error) {
        case 0:
            EXPECT_THROW(run(), utf8::invalid_utf8);
            break;
        case 1:
            EXPECT_THROW(run(), utf8::invalid_code_point);
            break;
        default:
            EXPECT_THROW(run(), utf8::not_enough_room);
        }
        // The valid "ab" before a bad byte must not be left behind, so the text may not change
        // unless the whole range decodes.
        EXPECT_EQ(text, icu::UnicodeString::fromUTF8("kept"));
    }
}

// The three tables written out entry by entry.
struct Tables {
    std::vector<std::uint32_t> unicode_to_utf8;
    std::vector<std::uint32_t> utf8_to_unicode;
    std::vector<std::uint32_t> utf16_to_utf8;
};

Tables entries_of(nox::OffsetTable const& table)
{
    Tables tables;
    for (std::size_t i = 0; i < table.size(); ++i) {
        tables.unicode_to_utf8.push_back(table.unicode_to_utf8(i));
        tables.utf8_to_unicode.push_back(table.utf8_to_unicode(i));
        tables.utf16_to_utf8.push_back(table.utf16_to_utf8(i));
    }
    return tables;
}

// The tables filled code point by code point, as one array per table.
Tables dense_tables(std::string const& text)
{
    Tables tables;
    // One slot per byte plus one is enough for each table, since a text never has more code points
    // or UTF-16 units than bytes.
    tables.unicode_to_utf8.assign(text.size() + 1, 0);
    tables.utf8_to_unicode.assign(text.size() + 1, 0);
    tables.utf16_to_utf8.assign(text.size() + 1, 0);
    std::uint32_t code_points = 0;
    std::uint32_t units = 0;
    for (auto it = text.begin(); it != text.end();) {
        std::uint32_t const cp = utf8::next(it, text.end());
        // utf8::next has already moved the iterator, so this is the offset just after the code
        // point. Each table thus maps a count to the end of what was counted.
        auto const byte = static_cast<std::uint32_t>(it - text.begin());
        units += cp < 0x10000 ? 1 : 2;
        tables.unicode_to_utf8[++code_points] = byte;
        tables.utf8_to_unicode[byte] = code_points;
        tables.utf16_to_utf8[units] = byte;
    }
    return tables;
}

TEST(DocumentOffsetTables, MapCodePointsBytesAndUtf16)
{
    auto const table = nox::generate_offset_mappings(mixed.data(), static_cast<int>(mixed.size()));
    Tables const tables = entries_of(*table);
    EXPECT_EQ(tables.unicode_to_utf8, (std::vector<std::uint32_t>{0, 1, 3, 7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(tables.utf8_to_unicode, (std::vector<std::uint32_t>{0, 1, 0, 2, 0, 0, 0, 3, 4}));
    EXPECT_EQ(tables.utf16_to_utf8, (std::vector<std::uint32_t>{0, 1, 3, 0, 7, 8, 0, 0, 0}));
    // The accessor throws at 9, the table's size, whereas from_unicode_2_utf8_offset below hands
    // such an offset back unchanged.
    EXPECT_THROW(table->utf16_to_utf8(9), std::out_of_range);
    EXPECT_EQ(nox::from_unicode_2_utf8_offset(table.get(), 2), 3u);
    EXPECT_EQ(nox::from_unicode_2_utf8_offset(table.get(), 4), 8u);
    EXPECT_EQ(nox::from_unicode_2_utf8_offset(table.get(), 9), 9u); // past the table: unchanged
    EXPECT_EQ(nox::from_unicode_2_utf8_offset(table.get(), 1000), 1000u);
    auto const empty = nox::generate_offset_mappings("", 0);
    EXPECT_EQ(empty->size(), 1u);
    EXPECT_EQ(empty->unicode_to_utf8(0), 0u);
    // A null pointer counts as empty text, even with a length of 5.
    EXPECT_EQ(nox::generate_offset_mappings(nullptr, 5)->size(), 1u);
}

TEST(DocumentOffsetTables, AnswerAsDenseTablesWould)
{
    std::string const texts[] = {
        "plain ASCII text",
        "\xC3\xA9", // one wide code point alone
        "\xF0\x9D\x84\x9E"
        "a"
        "\xF0\x9D\x84\x9E",                                 // supplementary at both ends
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE5\xAD\x97", // nothing but wide ones
        "ab \xE2\x80\x9Cquoted\xE2\x80\x9D, caf\xC3\xA9 \xF0\x9F\x98\x80!  ",
        mixed,
        // ASCII runs longer and shorter than eight bytes, a wide code point
        // at byte 8 and at the very end
        "0123456789abcdefg\xC3\xA9"
        "012345678\xF0\x9F\x98\x80"
        "0123456",
        "01234567\xE2\x80\x9C"
        "0123456789abcdef"
        "0123456789abcdef\xC3\xA9",
    };
    for (std::string const& text : texts) {
        SCOPED_TRACE(text);
        Tables const expected = dense_tables(text);
        Tables const got = entries_of(nox::OffsetTable(text.data(), text.size()));
        EXPECT_EQ(got.unicode_to_utf8, expected.unicode_to_utf8);
        EXPECT_EQ(got.utf8_to_unicode, expected.utf8_to_unicode);
        EXPECT_EQ(got.utf16_to_utf8, expected.utf16_to_utf8);
    }
}

TEST(DocumentOffsetTables, InvalidUtf8Raises)
{
    // C3 announces a second byte that never comes, while 80 below is a continuation byte and
    // cannot start a character.
    std::string const bad = "ok \xC3";
    EXPECT_THROW(nox::generate_offset_mappings(bad.data(), static_cast<int>(bad.size())), utf8::not_enough_room);
    std::string const lead = "\x80";
    EXPECT_THROW(nox::generate_offset_mappings(lead.data(), 1), utf8::invalid_utf8);
}

} // namespace
