/*
 * Checks how single code points are matched against label strings, looked up as named predicates,
 * and sorted by the predicates themselves. A label is either a name such as :lower: or a list
 * between :# and #:, which may hold ranges, escapes and raw UTF-8. The table tests loop over rows
 * and print a failing code point in hex. The last test compares the predicates that have an ASCII
 * shortcut with ICU over the whole Unicode range.
 */
#include "foundation/character_class.hpp"
#include "foundation/exception.hpp"

#include <gtest/gtest.h>

#include <utf8.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace s = nox::string;

TEST(CharacterClass, Labels)
{
    // The code point is held unsigned so that 0xFFFFFFFF can stand in the table without a
    // narrowing error; the cast in the loop turns it into -1, the negative input of the last row.
    struct Case {
        std::uint32_t c;
        std::string label;
        bool expected;
    };
    std::vector<Case> const cases = {
        // Named classes; names are case-sensitive.
        {'a', ":lower:", true},
        {'A', ":lower:", false},
        {'a', ":Lower:", false},
        {'a', ":none:", false},
        {'A', ":upper:", true},
        {0xC9, ":upper:", true},
        {'7', ":digit:", true},
        {0x663, ":digit:", true}, // Arabic-Indic three
        {'f', ":xdigit:", true},
        {'g', ":xdigit:", false},
        {'_', ":alnum:", false},
        {0xE9, ":alpha:", true},
        {'!', ":punct:", true},
        {0x1C5, ":title:", true},
        {'a', "::", false},
        {'a', ":lower", false},
        {'a', "lower:", false},
        // Listed classes.
        {'m', ":#a-z#:", true},
        {'M', ":#a-z#:", false},
        {'-', ":#-a#:", true}, // a leading '-' is a member
        {'a', ":#-a#:", true},
        {'a', ":#a-#:", false}, // a trailing '-' spoils the label
        {'5', ":#a-z0-9#:", true},
        {'_', ":#a-zA-Z_#:", true},
        {'-', ":#a-c-#:", true}, // after a range, even at the end
        {'x', ":#a-c-#:", false},
        {'-', ":#a-c-x#:", true}, // '-' right after a range is a member
        {'b', ":#a#:", false},
        {'#', ":###:", true},
        {0xE9, ":#\\u00e9#:", true},
        {0xE9, ":#\xC3\xA9#:", true},
        {0xE8, ":#\\u00e0-\\u00ef#:", true},
        {0x1F600, ":#\\U0001F600#:", true},
        {'A', ":#\\x41#:", true},
        {0x100, ":#\xC3\xA0-\xC3\xBF#:", false},
        {'x', ":#x:", false},  // too short, and not closed by "#:"
        {'a', ":#ab:", false}, // not closed by "#:"
        {'x', "", false},
        // Compared as unsigned: a negative code point is above every member.
        {0xFFFFFFFF, ":#a-z#:", false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(s::check_character_class(static_cast<std::int32_t>(c.c), c.label), c.expected)
            << std::hex << c.c << " " << c.label;
    }
}

TEST(CharacterClass, BadListsAndEscapes)
{
    // Another escaped character stands for itself; its message goes to standard error.
    testing::internal::CaptureStderr();
    // The label holds a backslash and '-', so the match succeeds although the escape is reported
    // as invalid.
    EXPECT_TRUE(s::check_character_class('-', ":#\\-#:"));
    // Fetching the text also ends the capture, and gtest allows only one capture of a stream at a
    // time. The expected message has no line end.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid escaped character [0x2d(-)]");

    EXPECT_THROW(s::check_character_class('a', ":#\\u00#:"), nox::Exception);
    EXPECT_THROW(s::check_character_class('a', ":#\\x4#:"), nox::Exception);
    // The closing #: is not part of the list text, so after the backslash nothing is left to
    // decode.
    EXPECT_THROW(s::check_character_class('a', ":#\\#:"), utf8::not_enough_room);
    // 0xC3 opens a two-byte sequence whose second byte is missing. The error is not_enough_room
    // because decoding stops before the closing '#'; had that byte been read as the second one,
    // the error would be invalid_utf8.
    EXPECT_THROW(s::check_character_class('a', ":#\xC3#:"), utf8::not_enough_room);
    // 0xFF can begin no UTF-8 sequence, so this fails as invalid, not as cut short.
    EXPECT_THROW(s::check_character_class('a', ":#\xFF#:"), utf8::invalid_utf8);
    // Lookup takes the bare name without colons and gives the same function pointer each time, so
    // results can be compared.
    EXPECT_EQ(s::find_character_class("alpha"), s::find_character_class("alpha"));
    EXPECT_EQ(s::find_character_class("ALPHA"), nullptr);
    // Each name finds its own predicate.
    struct Named {
        char const* name;
        std::uint32_t member;
        std::uint32_t outsider;
    };
    // Outsiders are picked to expose a mixed-up lookup: 'f' is refused by digit but accepted by
    // xdigit, and '7' is refused by alpha but accepted by alnum. If "alpha" found the alnum
    // predicate, the '7' check would fail.
    Named const named[] = {{"lower", 'a', 'A'}, {"upper", 'A', 'a'},  {"digit", '7', 'f'}, {"xdigit", 'f', 'g'},
                           {"alnum", '7', '_'}, {"alpha", 0xE9, '7'}, {"punct", '!', 'a'}, {"title", 0x1C5, 'A'}};
    for (Named const& n : named) {
        s::CodePointPredicate const test = s::find_character_class(n.name);
        // Must stop the test here, since the next lines call through the pointer.
        ASSERT_NE(test, nullptr) << n.name;
        EXPECT_TRUE(test(n.member)) << n.name;
        EXPECT_FALSE(test(n.outsider)) << n.name;
    }
}

TEST(CodePointPredicates, Table)
{
    struct Case {
        std::uint32_t c;
        // no_withespace has no column because the loop expects it to be the exact opposite of
        // withespace.
        bool is_whitespace, withespace, visual, number, sentence_begin, inverted, quote, closing;
    };
    // The rows pin where similar predicates part: a line feed and U+00A0 are whitespace but not
    // visual, and U+200B is in no class at all. The quote columns are uneven: 0xBB counts as a
    // quote but 0xAB and the plain '"' do not, and 0x201D closes while 0x2019 does not.
    std::vector<Case> const cases = {
        //  c       ws     sp     vis    num    begin  inv    quote  close
        {' ', true, true, true, false, false, false, false, false},
        {'\t', true, true, true, false, false, false, false, false},
        {'\n', true, true, false, false, false, false, false, false},
        {0xA0, true, true, false, false, false, false, false, false},
        {0x200B, false, false, false, false, false, false, false, false},
        {'7', false, false, false, true, false, false, false, false},
        {0x663, false, false, false, true, false, false, false, false},
        {'Q', false, false, false, false, true, false, false, false},
        {'q', false, false, false, false, false, false, false, false},
        {'#', false, false, false, false, true, false, false, false},
        {'-', false, false, false, false, true, false, false, false},
        {0x2013, false, false, false, false, true, false, false, false},
        {0xBF, false, false, false, false, true, true, false, false},
        {0xA1, false, false, false, false, true, true, false, false},
        {'"', false, false, false, false, false, false, false, false},
        {0xBB, false, false, false, false, false, false, true, true},
        {0xAB, false, false, false, false, false, false, false, false},
        {0x2018, false, false, false, false, false, false, true, false},
        {0x2019, false, false, false, false, false, false, true, false},
        {0x201C, false, false, false, false, false, false, true, false},
        {0x201D, false, false, false, false, false, false, true, true},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(s::is_whitespace(c.c), c.is_whitespace) << std::hex << c.c;
        EXPECT_EQ(s::withespace(c.c), c.withespace) << std::hex << c.c;
        EXPECT_EQ(s::no_withespace(c.c), !c.withespace) << std::hex << c.c;
        EXPECT_EQ(s::visual_withespace(c.c), c.visual) << std::hex << c.c;
        EXPECT_EQ(s::is_nummber(c.c), c.number) << std::hex << c.c;
        EXPECT_EQ(s::sentence_begin(c.c), c.sentence_begin) << std::hex << c.c;
        EXPECT_EQ(s::inverted_sentence_begin(c.c), c.inverted) << std::hex << c.c;
        EXPECT_EQ(s::is_quote(c.c), c.quote) << std::hex << c.c;
        EXPECT_EQ(s::closing_quoteations(c.c), c.closing) << std::hex << c.c;
    }
}

// The ASCII bit sets stand in for ICU below 0x80: every code point answers
// as ICU does (U+00A0 aside, which is_whitespace adds on purpose).
TEST(CodePointPredicates, AnswerAsIcu)
{
    // The bound is inclusive, so U+10FFFF is tested too, and surrogates are not skipped. ASSERT
    // ends the sweep at the first mismatch, where EXPECT could report over a million.
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        auto const cp = static_cast<std::uint32_t>(c);
        // u_isspace already counts U+00A0 as a space, so withespace needs no exception for it;
        // u_isWhitespace leaves no-break spaces out, hence the extra term in the is_whitespace
        // check.
        bool const space = u_isspace(c) != 0;
        ASSERT_EQ(s::is_whitespace(cp), c == 0xA0 || u_isWhitespace(c) != 0) << std::hex << c;
        ASSERT_EQ(s::withespace(cp), space) << std::hex << c;
        ASSERT_EQ(s::no_withespace(cp), !space) << std::hex << c;
        ASSERT_EQ(s::is_punct(cp), u_ispunct(c) != 0) << std::hex << c;
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
