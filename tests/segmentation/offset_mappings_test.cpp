#include "segmentation/offset_mappings.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <string>
#include <vector>

namespace {

// a (1 byte), é (2), U+1D11E (4 bytes, two UTF-16 units), b (1).
std::string const mixed = "a\xC3\xA9\xF0\x9D\x84\x9E"
                          "b";

TEST(SentenceOffsetTable, MapsUtf16LengthsToByteLengths)
{
    icu::UnicodeString text;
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

    auto const empty = nox::get_offset_mapping_table(range.data(), range.data(), text);
    EXPECT_EQ(*empty, (nox::OffsetTable16{0}));
}

TEST(SentenceOffsetTable, InvalidUtf8RaisesAndKeepsTheText)
{
    struct Case {
        std::string bytes;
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
        EXPECT_EQ(text, icu::UnicodeString::fromUTF8("kept"));
    }
}

TEST(DocumentOffsetTables, MapCodePointsBytesAndUtf16)
{
    auto const table = nox::generate_offset_mappings(mixed.data(), static_cast<int>(mixed.size()));
    EXPECT_EQ(table->unicode_to_utf8, (std::vector<std::uint32_t>{0, 1, 3, 7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(table->utf8_to_unicode, (std::vector<std::uint32_t>{0, 1, 0, 2, 0, 0, 0, 3, 4}));
    EXPECT_EQ(table->utf16_to_utf8, (std::vector<std::uint32_t>{0, 1, 3, 0, 7, 8, 0, 0, 0}));

    EXPECT_EQ(nox::from_unicode_2_utf8_offset(table.get(), 2), 3u);
    EXPECT_EQ(nox::from_unicode_2_utf8_offset(table.get(), 4), 8u);
    EXPECT_EQ(nox::from_unicode_2_utf8_offset(table.get(), 9), 9u); // past the table: unchanged
    EXPECT_EQ(nox::from_unicode_2_utf8_offset(table.get(), 1000), 1000u);

    auto const empty = nox::generate_offset_mappings("", 0);
    EXPECT_EQ(empty->unicode_to_utf8, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(nox::generate_offset_mappings(nullptr, 5)->utf16_to_utf8, (std::vector<std::uint32_t>{0}));
}

TEST(DocumentOffsetTables, InvalidUtf8Raises)
{
    std::string const bad = "ok \xC3";
    EXPECT_THROW(nox::generate_offset_mappings(bad.data(), static_cast<int>(bad.size())), utf8::not_enough_room);
    std::string const lead = "\x80";
    EXPECT_THROW(nox::generate_offset_mappings(lead.data(), 1), utf8::invalid_utf8);
}

} // namespace
