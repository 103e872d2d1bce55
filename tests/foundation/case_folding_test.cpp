/*
 * Checks lower-casing, accent removal and capitalisation of UTF-8 text, and the ICU normalizers.
 * The character policies turn one code point into a list of code points, and the word functions
 * give the same mapping for whole texts. One test compares the two over a full range, because the
 * word functions take a table there. The capitalisation tests then cover functions that treat the
 * first letter of a word apart from the rest, and those that join words into one name.
 */
#include "foundation/case_folding.hpp"
#include "foundation/icu_normalizers.hpp"
#include "foundation/unicode.hpp"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace s = nox::string;
using CodePointList = std::vector<std::uint32_t>;

TEST(CharPolicies, PerCodePoint)
{
    // One code point with the result of the three policies. Plain lower-casing keeps accents; the
    // other two decompose, and the case-keeping one returns just the first code point.
    struct Case {
        std::uint32_t c;
        CodePointList lower;
        CodePointList keep_case;
        CodePointList lower_normalized;
    };
    // The ligature U+FB01 shows the difference: lower-casing leaves it whole, keeping the case
    // gives "f", and the lower-case normalisation gives both "f" and "i". That list ends at the
    // first mark or symbol that is not a letter, as with the caron. A code point with no usable
    // mapping comes back as itself.
    std::vector<Case> const cases = {
        {'A', {'a'}, {'A'}, {'a'}},
        {'z', {'z'}, {'z'}, {'z'}},
        {0xC9, {0xE9}, {'E'}, {'e'}},               // É
        {0xE9, {0xE9}, {'e'}, {'e'}},               // é
        {0x141, {0x142}, {'l'}, {'l'}},             // Ł: no decomposition, mapped to a plain l
        {0x142, {0x142}, {'l'}, {'l'}},             // ł
        {0xFB01, {0xFB01}, {'f'}, {'f', 'i'}},      // ﬁ ligature
        {0x1C4, {0x1C6}, {'D'}, {'d', 'z'}},        // Ǆ: the caron stops the list
        {0xBD, {0xBD}, {'1'}, {'1'}},               // ½: the fraction slash stops the list
        {0xFDFA, {0xFDFA}, {' '}, {' '}},           // decomposition longer than eight units
        {0x391, {0x3B1}, {0x391}, {0x3B1}},         // Greek Alpha: no decomposition
        {0x386, {0x3AC}, {0x391}, {0x3B1}},         // Ά
        {0xDF, {0xDF}, {0xDF}, {0xDF}},             // ß has no simple mapping
        {0x1D400, {0x1D400}, {'A'}, {'a'}},         // mathematical bold A
        {0x2F800, {0x2F800}, {0x4E3D}, {0x4E3D}},   // compatibility ideograph
        {0x2F803, {0x2F803}, {0x2F803}, {0x2F803}}, // decomposes to a supplementary ideograph
        {0x1F600, {0x1F600}, {0x1F600}, {0x1F600}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(s::ToLowerCharTraits::convert(c.c), c.lower) << std::hex << c.c;
        EXPECT_EQ(s::NormalizeCharTraits::convert(c.c), c.keep_case) << std::hex << c.c;
        EXPECT_EQ(s::NormalizeToLowerCharTraits::convert(c.c), c.lower_normalized) << std::hex << c.c;
    }
}

TEST(CharPolicies, WordFunctionsMatchThePoliciesOverEveryTwoByteCodePoint)
{
    // The word functions read a table for U+0080..U+07FF; it must agree with
    // the policies themselves.
    for (std::uint32_t c = 0x80; c <= 0x7FF; ++c) {
        std::string const text = s::from_uint(c);
        std::string lower;
        std::string keep;
        std::string normalized;
        // A policy may return several code points, so the expected text is put together from the
        // whole list.
        for (auto m : s::ToLowerCharTraits::convert(c)) {
            lower += s::from_uint(m);
        }
        for (auto m : s::NormalizeCharTraits::convert(c)) {
            keep += s::from_uint(m);
        }
        for (auto m : s::NormalizeToLowerCharTraits::convert(c)) {
            normalized += s::from_uint(m);
        }
        // A fatal check stops at the first mismatch; a broken table could otherwise report
        // thousands of failures over these 1920 code points.
        ASSERT_EQ(s::lowercase_word(text), lower) << std::hex << c;
        ASSERT_EQ(s::normalize_word_keep_case(text), keep) << std::hex << c;
        ASSERT_EQ(s::normalize_word(text), normalized) << std::hex << c;
    }
}

TEST(WordFunctions, Texts)
{
    struct Case {
        std::string text;
        std::string lower;
        std::string keep_case;
        std::string normalized;
    };
    // A hex escape takes in all hex digits after it, so the "d" is written as \x64 and the "B"
    // stands in a literal of its own. In the ligature row, keeping the case loses the "i" and
    // gives "fX", while the normalised form is "fix".
    std::vector<Case> const cases = {
        {"", "", "", ""},
        {"\xC3\x89vian", "\xC3\xA9vian", "Evian", "evian"},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x82\xC3\xB3\x64\xC5\xBA", "lodz", "lodz"}, // Łódź
        {"\xC3\x80"
         "B",
         "\xC3\xA0"
         "b",
         "AB", "ab"},
        {"MiXeD 123 ASCII!", "mixed 123 ascii!", "MiXeD 123 ASCII!", "mixed 123 ascii!"},
        {"\xEF\xAC\x81"
         "X",
         "\xEF\xAC\x81"
         "x",
         "fX", "fix"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    for (auto const& c : cases) {
        // Both lower-casing functions must agree on the same expected text.
        EXPECT_EQ(s::to_lower(c.text), c.lower) << c.text;
        EXPECT_EQ(s::lowercase_word(c.text), c.lower) << c.text;
        EXPECT_EQ(s::normalize_word_keep_case(c.text), c.keep_case) << c.text;
        EXPECT_EQ(s::normalize_word(c.text), c.normalized) << c.text;
    }
    // The converted text is added to what the string already holds, so the prefix must survive.
    std::string out = "key:";
    s::append_converted<s::NormalizeToLowerCharTraits>(out, "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(out, "key:ete");
}

TEST(WordFunctions, InvalidUtf8Throws)
{
    using Fn = std::string (*)(std::string_view);
    for (Fn fn : {Fn(s::to_lower), Fn(s::lowercase_word), Fn(s::normalize_word), Fn(s::normalize_word_keep_case)}) {
        // The error type depends on the fault: a lead byte at the end of the text lacks room, a
        // lead byte followed by "(" is a broken sequence, and the last text encodes the surrogate
        // U+D800, which is not a valid code point.
        EXPECT_THROW(fn("abc\xC3"), utf8::not_enough_room);
        EXPECT_THROW(fn("abc\xC3(def"), utf8::invalid_utf8);
        EXPECT_THROW(fn("\xED\xA0\x80"), utf8::invalid_code_point);
    }
    EXPECT_THROW(s::camel_case_word("a\xFF", 0), utf8::invalid_utf8);
    EXPECT_THROW(s::make_uri("\xC3"), utf8::not_enough_room);
    EXPECT_THROW(s::starts_with_lowercase("\x80"), utf8::invalid_utf8);
}

TEST(Capitalisation, InitialLetters)
{
    EXPECT_FALSE(s::starts_with_lowercase(""));
    EXPECT_TRUE(s::starts_with_lowercase("\xC3\xA9"
                                         "a"));
    EXPECT_FALSE(s::starts_with_lowercase("\xC3\x89"
                                          "a"));
    EXPECT_FALSE(s::starts_with_lowercase("1a"));

    // The output is written only when the function returns true, and the marker text proves it for
    // the calls that return false.
    std::string out = "untouched";
    EXPECT_TRUE(s::lower_initial_cap_word("Apple", out));
    EXPECT_EQ(out, "apple");
    EXPECT_TRUE(s::lower_initial_cap_word("\xC3\x89t\xC3\x89", out));
    EXPECT_EQ(out, "\xC3\xA9t\xC3\x89"); // only the first letter
    out = "untouched";
    EXPECT_FALSE(s::lower_initial_cap_word("apple", out));
    EXPECT_FALSE(s::lower_initial_cap_word("\xC7\x85", out)); // title-case ǅ is not upper case
    EXPECT_EQ(out, "untouched");
    // An empty word throws here, although starts_with_lowercase simply answers false for it.
    EXPECT_THROW(s::lower_initial_cap_word("", out), utf8::not_enough_room);
}

TEST(Capitalisation, CamelCase)
{
    struct Case {
        std::string text;
        char separator;
        std::string camel;
        std::string uri;
    };
    // A space or dash right after a letter ends a word: it is replaced by the separator, or
    // removed when that is 0, and the next letter is capitalised. Elsewhere it is copied and the
    // next letter stays as it is, so "a  b" becomes "A_ b" and "st. louis" keeps its small "l".
    // The two functions differ only for "McDonald", whose inner capital survives in the URI form.
    std::vector<Case> const cases = {
        {"new york-city", '_', "New_York_City", "New_York_City"},
        {"new york-city", 0, "NewYorkCity", "NewYorkCity"},
        {"st. louis", 0, "St. louis", "St. louis"},
        {"a  b", '_', "A_ b", "A_ b"},
        {"HELLO world", 0, "HelloWorld", "HelloWorld"},
        {"McDonald", 0, "Mcdonald", "McDonald"},
        {"iPhone", 0, "Iphone", "Iphone"},
        {"\xC3\xA9"
         "COLE \xC3\xA9t\xC3\xA9",
         0,
         "\xC3\x89"
         "cole\xC3\x89t\xC3\xA9",
         "\xC3\x89"
         "cole\xC3\x89t\xC3\xA9"},
        {"-x", '_', "-x", "-x"},
        {"", '_', "", ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(s::camel_case_word(c.text, c.separator), c.camel) << c.text;
        EXPECT_EQ(s::uri_camel_case_word(c.text, c.separator), c.uri) << c.text;
    }
    // Unlike uri_camel_case_word, which keeps the accents in the rows above, make_uri also strips
    // them, and it joins the words without a separator.
    EXPECT_EQ(s::make_uri("caf\xC3\xA9 au lait"), "CafeAuLait");
    EXPECT_EQ(s::make_uri("\xC3\x89"
                          "COLE normale"),
              "EcoleNormale");
}

TEST(Capitalisation, CleanupNormalizedEntry)
{
    struct Case {
        std::string text;
        std::string result;
        int flag;
    };
    // Flag 1 reports that a dash with spaces around it became a single space, and it takes the
    // place of 2 when capitals were lowered as well. Flag 2 stands for lowered capitals alone. A
    // dash at either end of the text joins nothing and stays.
    std::vector<Case> const cases = {
        {"New - York", "new york", 1},
        {"Paris", "paris", 2},
        {"paris", "paris", 0},
        {"saint-denis", "saint-denis", 0},
        {"Saint-Denis", "saint-denis", 0}, // a dash without spaces leaves the flag alone
        {"a_b", "a_b", 0},
        {"- a", "- a", 0},
        {"a -", "a -", 0},
        {"A - b - C", "a b c", 1},
    };
    for (auto const& c : cases) {
        // Some rows expect the flag to be left alone, so it must start from 0 for each text.
        int flag = 0;
        EXPECT_EQ(s::cleanup_normalized_entry(c.text, flag), c.result) << c.text;
        EXPECT_EQ(flag, c.flag) << c.text;
    }
}

TEST(Normalisers, ComposeAndDecomposedTests)
{
    // Fatal checks, so the test ends here on a null normalizer and does not go on to compose text.
    ASSERT_NE(s::decomposer, nullptr);
    ASSERT_NE(s::composer, nullptr);
    EXPECT_EQ(s::get_composer(), s::composer);
    EXPECT_EQ(s::get_decomposer(), s::decomposer);

    // The letter "e" followed by the combining acute U+0301 is composed into one character. The
    // ligature becomes "fi", so composing applies compatibility mappings too, not just canonical
    // ones.
    icu::UnicodeString const decomposed = icu::UnicodeString(u"e\u0301te");
    EXPECT_TRUE(s::is_decomposed(decomposed));
    EXPECT_TRUE(s::compose(decomposed) == icu::UnicodeString(u"\u00e9te"));
    EXPECT_FALSE(s::is_decomposed(icu::UnicodeString(u"\u00e9te")));
    EXPECT_TRUE(s::compose(icu::UnicodeString(u"\ufb01")) == icu::UnicodeString(u"fi"));
    // For a single unit the test is a range check on the combining marks: U+0300 and U+036F are
    // inside, U+0370 is just past the end.
    EXPECT_TRUE(s::is_decomposed(char16_t{0x301}));
    EXPECT_TRUE(s::is_decomposed(char16_t{0x300}));
    EXPECT_TRUE(s::is_decomposed(char16_t{0x36F}));
    EXPECT_FALSE(s::is_decomposed(char16_t{0x370}));
    EXPECT_FALSE(s::is_decomposed(char16_t{0xE9}));
    EXPECT_FALSE(s::is_decomposed(icu::UnicodeString()));

    // The map covers letters that Unicode does not decompose, such as U+0141, which becomes 0x6C,
    // a plain "l". A code point without an entry is returned unchanged.
    EXPECT_EQ(s::nox_convert.size(), 2u);
    EXPECT_EQ(s::nox_convert.map_or_self(0x141), 0x6Cu);
    EXPECT_EQ(s::nox_convert.map_or_self(0x143), 0x143u);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
