#include "segmentation/break_table.hpp"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/rbbi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every boundary after the first with its rule status, then the status at
// the end ("end:status").
std::string icu_segments(icu::RuleBasedBreakIterator& iterator, icu::UnicodeString const& text)
{
    std::ostringstream out;
    iterator.setText(text);
    iterator.first();
    for (std::int32_t at = iterator.next(); at != icu::BreakIterator::DONE; at = iterator.next()) {
        out << at << ':' << iterator.getRuleStatus() << ' ';
    }
    out << "end:" << iterator.getRuleStatus();
    return out.str();
}

// Every rule status the iterator gives a segment of `texts`.
std::set<std::int32_t> icu_statuses(icu::RuleBasedBreakIterator& iterator, std::vector<icu::UnicodeString> const& texts)
{
    std::set<std::int32_t> given;
    for (icu::UnicodeString const& text : texts) {
        iterator.setText(text);
        for (std::int32_t at = iterator.first(); at != icu::BreakIterator::DONE; at = iterator.next()) {
            given.insert(iterator.getRuleStatus());
        }
    }
    return given;
}

std::string table_segments(nox::BreakTable const& table, icu::UnicodeString const& text)
{
    std::ostringstream out;
    std::int32_t status = 0;
    for (std::int32_t at = 0; at < text.length();) {
        at = table.next(text.getBuffer(), text.length(), at, status);
        out << at << ':' << status << ' ';
    }
    out << "end:" << status;
    return out.str();
}

std::unique_ptr<icu::RuleBasedBreakIterator> compiled(std::string const& rules)
{
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    auto iterator = std::make_unique<icu::RuleBasedBreakIterator>(icu::UnicodeString::fromUTF8(rules), where, status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status) << " at line " << where.line;
    return iterator;
}

std::string icu_word_rules()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance("en", status));
    std::string rules;
    dynamic_cast<icu::RuleBasedBreakIterator&>(*words).getRules().toUTF8String(rules);
    return rules;
}

// The English tokenizer's own rules added to ICU's word rules.
std::string english_rules()
{
    std::ifstream in(std::string(VELMOR_TEST_SOURCE_DIR) + "/../tools/english/word-rules.txt");
    std::stringstream extra;
    extra << in.rdbuf();
    EXPECT_FALSE(extra.str().empty());
    return icu_word_rules() + "\n" + extra.str();
}

// Texts of the characters the rules tell apart: letters, digits, marks,
// white space, punctuation of the added rules, surrogates (paired and
// lone), and scripts with rules of their own or dictionaries.
std::vector<icu::UnicodeString> texts()
{
    std::vector<icu::UnicodeString> made;
    for (char const* fixed :
         {"", " ", "Hello, world.", "  two  spaces\r\n\nand lines\t", "don't \u2019tis O\u2019Neil", "e.g. U.S.A. etc.",
          "3.14 1,000,000 50% 12kg \u20AC12.50 $5", "mail a.b-c+d@example.co.uk now",
          "http://x.org/a?b=c, www.x.org/y.", "well-known -- dash \u2013 \u2014 \u2026 ...",
          "caf\u00E9 cafe\u0301 \u0301x \u00ADsoft", "\u05E9\u05DC\u05D5\u05DD \u05D0\"\u05D1",
          "\u30AB\u30BF\u30AB\u30CA \U0001F600\u200D\U0001F600", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA flags",
          "a\u00A0b\u2009c", "C++ x=y<z #tag @who ~3"}) {
        made.push_back(icu::UnicodeString::fromUTF8(fixed));
    }
    UChar32 const alphabet[] = {'a',    'Z',    'e',    '0',     '9',     ' ',    ' ',    '\n',   '\r',
                                '\t',   '.',    ',',    '\'',    '"',     '-',    '@',    '/',    ':',
                                '%',    '$',    '+',    'h',     't',     'p',    'w',    '#',    '(',
                                ')',    0x00E9, 0x0301, 0x00AD,  0x00A0,  0x2019, 0x201C, 0x2013, 0x20AC,
                                0x05D0, 0x30AB, 0x200D, 0x1F600, 0x1F1E9, 0xD800, 0xDC00, 0xFF0C, 0x3002};
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<int> long_length(100, 400);
    for (int k = 0; k < 4200; ++k) {
        int const n = k < 4000 ? length(random) : long_length(random);
        icu::UnicodeString text;
        for (int left = n; left > 0; --left) {
            UChar32 const c = alphabet[pick(random)];
            if (c >= 0xD800 && c <= 0xDFFF) {
                text.append(static_cast<char16_t>(c)); // a lone surrogate
            } else {
                text.append(c);
            }
        }
        made.push_back(text);
    }
    return made;
}

TEST(BreakTable, BreaksAsIcuDoes)
{
    std::vector<icu::UnicodeString> const cases = texts();
    // Rules that leave most characters to the one-character default step,
    // which takes a surrogate pair whole; "#tag" ends two rules (the status
    // group {100, 1234}).
    std::string const partial =
        "!!chain;\n[a-z]+ {100};\n[0-9]+ {200};\n[\\U0001D49C\\u0387] {300};\n[#] [a-z]+ {1234};\n";
    for (std::string const& rules : {icu_word_rules(), english_rules(), partial}) {
        auto const iterator = compiled(rules);
        ASSERT_NE(iterator, nullptr);
        std::uint32_t size = 0;
        std::uint8_t const* const bytes = iterator->getBinaryRules(size);
        auto const table = nox::BreakTable::open(bytes, size);
        ASSERT_NE(table, nullptr);
        int walked = 0;
        for (icu::UnicodeString const& text : cases) {
            std::string shown;
            text.toUTF8String(shown);
            if (table->walks(text.getBuffer(), text.length())) {
                ++walked;
                EXPECT_EQ(table_segments(*table, text), icu_segments(*iterator, text)) << shown;
            } else {
                // Only texts with a character ICU breaks by dictionary.
                EXPECT_NE(text.indexOf(static_cast<UChar32>(0x30AB)), -1) << shown;
            }
        }
        EXPECT_GT(walked, 3000);
        EXPECT_TRUE(table->agrees_with(*iterator));
        // Every status a segment gets is one of the rules' statuses.
        std::vector<std::int32_t> const statuses = nox::BreakTable::rule_statuses(bytes, size);
        std::set<std::int32_t> const given = icu_statuses(*iterator, cases);
        for (std::int32_t const status : given) {
            EXPECT_TRUE(std::binary_search(statuses.begin(), statuses.end(), status)) << status;
        }
        EXPECT_EQ(given.count(1234), rules == partial ? 1U : 0U);
        for (char const* shown : {"\u0387\xF0\xA8\x82\x83"
                                  "a",
                                  "\xF0\x9D\x92\x9C\xF0\x9D\x92\x9C"
                                  "1 2"}) {
            icu::UnicodeString const text = icu::UnicodeString::fromUTF8(shown);
            EXPECT_EQ(table_segments(*table, text), icu_segments(*iterator, text)) << shown;
        }
        if (rules == partial) {
            continue; // no dictionary categories
        }
        // Thai and Japanese words: ICU's dictionaries break what the rules
        // keep together.
        for (char const* dictionary : {"ภาษาไทยง่ายนิดเดียว", "今日は良い天気ですね"}) {
            icu::UnicodeString const text = icu::UnicodeString::fromUTF8(dictionary);
            EXPECT_FALSE(table->walks(text.getBuffer(), text.length())) << dictionary;
            EXPECT_NE(table_segments(*table, text), icu_segments(*iterator, text)) << dictionary;
        }
    }
}

// The statuses a segment can get: the largest of each status group, without
// the zeros that pad the table to a multiple of 8 bytes.
TEST(BreakTable, RuleStatusesAreTheLargestOfEachGroup)
{
    struct Case {
        std::string rules;
        std::vector<std::int32_t> statuses;
    };
    std::vector<Case> const cases = {
        {"[a-z]+;\n", {0}},
        // Groups of one value each: no padding.
        {"!!chain;\n[\\p{L}]+ {1500};\n[\\p{N}]+ {3001};\n", {0, 1500, 3001}},
        // "#abc" ends both letter rules: the group {200, 1234}, then padding.
        {"!!chain;\n[\\p{L}]+ {200};\n[\\p{N}]+ {3001};\n[#] [\\p{L}]+ {1234};\n", {0, 200, 1234, 3001}},
    };
    for (Case const& c : cases) {
        auto const iterator = compiled(c.rules);
        std::uint32_t size = 0;
        std::uint8_t const* const bytes = iterator->getBinaryRules(size);
        EXPECT_EQ(nox::BreakTable::rule_statuses(bytes, size), c.statuses) << c.rules;
    }
}

TEST(BreakTable, RefusesWhatItDoesNotRead)
{
    auto const iterator = compiled(icu_word_rules());
    std::uint32_t size = 0;
    std::uint8_t const* const bytes = iterator->getBinaryRules(size);
    ASSERT_NE(nox::BreakTable::open(bytes, size), nullptr);
    // A walk that breaks otherwise than the iterator it is checked with.
    EXPECT_TRUE(nox::BreakTable::open(bytes, size)->agrees_with(*iterator));
    EXPECT_FALSE(nox::BreakTable::open(bytes, size)->agrees_with(*compiled("!!chain;\n[a-z]+ {100};\n")));
    EXPECT_EQ(nox::BreakTable::open(nullptr, 0), nullptr);
    EXPECT_EQ(nox::BreakTable::open(bytes, 64), nullptr);       // shorter than its header
    EXPECT_EQ(nox::BreakTable::open(bytes, size - 1), nullptr); // shorter than it says
    std::vector<std::uint32_t> copy(size / 4 + 1);
    std::memcpy(copy.data(), bytes, size);
    auto const* const words = reinterpret_cast<std::uint8_t const*>(copy.data());
    ASSERT_NE(nox::BreakTable::open(words, size), nullptr);
    copy[1] ^= 0x02; // another format version
    EXPECT_EQ(nox::BreakTable::open(words, size), nullptr);
    // A rule with a look-ahead ("a" before "b" ends at the "a").
    auto const looking = compiled("!!chain; [a-z]+; 'a' / 'b' {7};");
    std::uint32_t looking_size = 0;
    std::uint8_t const* const looking_bytes = looking->getBinaryRules(looking_size);
    EXPECT_EQ(nox::BreakTable::open(looking_bytes, looking_size), nullptr);
}

} // namespace
