/*
 * Pins down what the string helpers return: comparing, trimming, splitting, joining, editing in
 * place, replacing typographic punctuation and escaping for JSON. Several tests run a table of
 * cases through a helper and print the input or the case name on a mismatch. Where splitting has
 * several forms, the same table goes through them, and the one place where they differ, empty
 * input, has a test of its own. Text is UTF-8 written as byte escapes, and the cleaning functions
 * are expected to throw on broken sequences.
 */
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace s = nox::string;
using Pieces = std::vector<std::string>;

TEST(StringTests, PrefixSuffixAndIequals)
{
    EXPECT_TRUE(s::starts_with("abc", ""));
    EXPECT_TRUE(s::starts_with("abc", "ab"));
    EXPECT_FALSE(s::starts_with("ab", "abc"));
    EXPECT_FALSE(s::starts_with("abc", "b"));
    EXPECT_TRUE(s::ends_with("abc", "bc"));
    EXPECT_TRUE(s::ends_with("abc", ""));
    EXPECT_TRUE(s::ends_with("", ""));
    EXPECT_FALSE(s::ends_with("bc", "abc"));
    EXPECT_FALSE(s::ends_with("abc", "ab"));

    EXPECT_TRUE(s::iequals("Hello", "hELLO"));
    EXPECT_TRUE(s::iequals("", ""));
    EXPECT_FALSE(s::iequals("Hello", "Hell"));
    // '[' and '{' differ only in the bit 0x20, just as a letter and its other case do, so folding
    // by that bit alone would wrongly match them.
    EXPECT_FALSE(s::iequals("a[", "A{")); // only letters are folded
    // The two accented letters also differ only by 0x20 in their second byte (A9 and 89), but
    // bytes outside ASCII are compared as they are.
    EXPECT_FALSE(s::iequals("\xC3\xA9", "\xC3\x89"));
}

TEST(StringTests, TrimBlanksAndControls)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL at the end in the text; a plain literal would stop before it.
    // The 0x0d in the middle stays, since only the ends are trimmed.
    EXPECT_EQ(s::trim_blanks_and_controls(" \t\r\x01 a \x0d b\n\x00"sv), "a \x0d b");
    EXPECT_EQ(s::trim_blanks_and_controls("\x0e a\x7f"), "\x0e a\x7f"); // 14 and DEL stay
    EXPECT_EQ(s::trim_blanks_and_controls(" \n "), "");
    EXPECT_EQ(s::trim_blanks_and_controls(""), "");
}

TEST(StringTests, Findn)
{
    struct Case {
        char const* text;
        char ch;
        int n;
        std::size_t expected;
    };
    Case const cases[] = {
        {"x://h/p", '/', 3, 5}, {"a.b", '.', 2, 3}, {"a.b", '.', 0, 0}, {"a.b", '.', -1, 0},
        {"a.b", '.', 1, 1},     {"/a/", '/', 1, 0}, {"/a/", '/', 2, 2}, {"", '/', 1, 0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(s::findn(c.text, c.ch, c.n), c.expected) << c.text << " " << c.n;
    }
}

TEST(StringSplit, OneDelimiterCharacter)
{
    struct Case {
        std::string text;
        bool skip_empty;
        Pieces expected;
    };
    // A run of the delimiter between two pieces cuts once, so "a,,b," has no empty piece between a
    // and b. A delimiter at either end still gives an empty piece unless skip_empty is set, which
    // is why "," alone gives two.
    std::vector<Case> const cases = {
        {"a,b", false, {"a", "b"}},   {"a,,b,", false, {"a", "b", ""}},
        {"a,,b,", true, {"a", "b"}},  {",a,,b,", false, {"", "a", "b", ""}},
        {",a,,b,", true, {"a", "b"}}, {"abc", false, {"abc"}},
        {",", false, {"", ""}},       {",,,", true, {}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(s::split_vector(c.text, ',', c.skip_empty), c.expected) << c.text;
        EXPECT_EQ(s::split_vector(c.text.cbegin(), c.text.cend(), ',', c.skip_empty), c.expected) << c.text;
        // The element already there shows that the appending forms add behind what the vector
        // holds and do not clear it.
        Pieces appended = {"kept"};
        s::split_vector(appended, std::string_view(c.text), ',', c.skip_empty);
        Pieces with_prefix = {"kept"};
        with_prefix.insert(with_prefix.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(appended, with_prefix) << c.text;
        appended = {"kept"};
        s::split_vector(appended, c.text.cbegin(), c.text.cend(), ',', c.skip_empty);
        EXPECT_EQ(appended, with_prefix) << c.text;
    }
}

TEST(StringSplit, DelimiterList)
{
    struct Case {
        std::string text;
        bool skip_empty;
        Pieces expected;
    };
    // Each character of the list cuts by itself, and neighbours are not merged here: "a,;b" gives
    // an empty piece between a and b, unlike the run of commas in the test above.
    std::vector<Case> const cases = {
        {"a,;b", false, {"a", "", "b"}}, {"a,;b", true, {"a", "b"}}, {"a,b;c", false, {"a", "b", "c"}},
        {";a,", false, {"", "a", ""}},   {";a,", true, {"a"}},       {"abc", false, {"abc"}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(s::split_vector(c.text, ",;", c.skip_empty), c.expected) << c.text;
        Pieces appended;
        s::split_vector(appended, c.text, ",;", c.skip_empty);
        EXPECT_EQ(appended, c.expected) << c.text;
        appended.clear();
        s::split_vector(appended, c.text.cbegin(), c.text.cend(), ",;", c.skip_empty);
        EXPECT_EQ(appended, c.expected) << c.text;
    }
    // An empty delimiter list never cuts.
    EXPECT_EQ(s::split_vector(std::string("a,b"), "", false), Pieces{"a,b"});
}

TEST(StringSplit, EmptyInput)
{
    std::string const empty;
    // A whole std::string that is empty gives no piece even without skip_empty. Code that changes
    // to one of the forms below must expect one empty piece instead.
    EXPECT_TRUE(s::split_vector(empty, ',', false).empty());
    EXPECT_TRUE(s::split_vector(empty, ",;", false).empty());
    // Ranges, views and the appending forms give one empty piece.
    EXPECT_EQ(s::split_vector(empty.cbegin(), empty.cend(), ',', false), Pieces{""});
    EXPECT_EQ(s::split_vector(empty.cbegin(), empty.cend(), ',', true), Pieces{});
    Pieces out;
    s::split_vector(out, std::string_view(), ',', false);
    EXPECT_EQ(out, Pieces{""});
    out.clear();
    s::split_vector(out, empty, ",;", false);
    EXPECT_EQ(out, Pieces{""});
    out.clear();
    s::split_vector(out, empty, ",;", true);
    EXPECT_EQ(out, Pieces{});
}

TEST(StringSplit, SplitSet)
{
    std::set<std::string> names = {"y"};
    s::split_set(names, "x", ',');
    // The old "y" is gone: a text with content replaces the set and does not add to it.
    EXPECT_EQ(names, (std::set<std::string>{"x"}));
    names = {"y"};
    s::split_set(names, "", ',');
    // An empty text leaves the set as it was, so it cannot be used to clear one.
    EXPECT_EQ(names, (std::set<std::string>{"y"}));
    s::split_set(names, "b,a,,b,", ',');
    // The comma at the end gives the empty name, and the second "b" falls together with the first.
    EXPECT_EQ(names, (std::set<std::string>{"", "a", "b"}));
}

TEST(StringJoin, IndexesAndContainers)
{
    Pieces const abc = {"a", "b", "c"};
    EXPECT_EQ(s::join(Pieces{}, ", "), "");
    EXPECT_EQ(s::join(abc, ", "), "a, b, c");
    EXPECT_EQ(s::join(abc, ", ", 0, -1), "a, b, c");
    // The last index is exclusive, and a negative index i stands for size + 1 + i. With three
    // pieces -1 is 3, -2 is 2 and -3 is 1, so the range from -3 to -1 below covers the indexes 1
    // and 2 and gives "b-c".
    EXPECT_EQ(s::join(abc, "", 1, 3), "bc");
    EXPECT_EQ(s::join(abc, "-", 0, -2), "a-b");
    EXPECT_EQ(s::join(abc, "-", -3, -1), "b-c");
    EXPECT_EQ(s::join(abc, "-", -9, 1), "a"); // a first index that stays negative is 0
    EXPECT_EQ(s::join(abc, "-", 2, 1), "");
    EXPECT_EQ(s::join(abc, "-", 0, 99), "a-b-c"); // clamped, never read past the end
    // The order is that of iteration, so a set joins sorted, whatever order it was written in.
    EXPECT_EQ(s::join(std::set<std::string>{"c", "a", "b"}, "|"), "a|b|c");
    EXPECT_EQ(s::join(std::set<std::string>{"c", "a", "b"}, "|", 1), "b|c");
}

TEST(StringEdit, InPlaceCleanUps)
{
    struct Case {
        char const* name;
        void (*edit)(std::string&);
        std::string text;
        std::string expected;
    };
    // The replacement contains the searched text, so the search has to go on behind what it
    // inserted; looking at it again would never end.
    auto const doubling = [](std::string& t) { s::replace_all(t, "a", "aa"); };
    // Removing "ab" from "aabbab" leaves an a and a b that now touch. This new "ab" stays, because
    // the text is gone through once.
    auto const shrinking = [](std::string& t) { s::replace_all(t, "ab", ""); };
    auto const empty_from = [](std::string& t) { s::replace_all(t, "", "x"); };
    // Only runs of spaces shrink; a tab ends a run and keeps a space on either side. A dash goes
    // only when it has a space before and after it, so "a-b" and "a -" keep theirs.
    std::vector<Case> const cases = {
        {"replace grows", doubling, "aaa", "aaaaaa"},
        {"replace removes", shrinking, "aabbab", "ab"},
        {"replace none", doubling, "bcd", "bcd"},
        {"replace empty from", empty_from, "abc", "abc"},
        {"multi spaces", s::clean_multi_spaces, "a   b  c", "a b c"},
        {"multi spaces at ends", s::clean_multi_spaces, "  a \t  ", " a \t "},
        {"multi spaces only", s::clean_multi_spaces, "    ", " "},
        {"dashes", s::clean_dashes, "a - - b", "a b"},
        {"dashes repeated", s::clean_dashes, "a - - - b - c", "a b c"},
        {"dash without spaces", s::clean_dashes, "a-b - ", "a-b "},
        {"dash at end", s::clean_dashes, "a -", "a -"},
        {"crlf", s::cleanup_crlf, "a\r\nb\n\rc\r", "abc"},
    };
    for (auto const& c : cases) {
        std::string text = c.text;
        c.edit(text);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(StringEdit, CleanAndTrim)
{
    struct Case {
        std::string text;
        nox::string::unicode::EscapeSet set;
        std::string expected;
        int code;
    };
    std::vector<Case> const cases = {
        {"\ta  b\n", nox::string::unicode::no_escapes, "a b", 0},
        {std::string("\x01 \0x\v", 5), nox::string::unicode::no_escapes, "x", 0},
        {"  \\u0041\\u00e9  ", nox::string::unicode::no_escapes, "A\xC3\xA9", 0},
        {"a\\.b ", nox::string::unicode::pattern_escapes, "a\\.b", 0},
        // Escapes decoded in the first pass are decoded again in the second.
        {"\\\\u0041", nox::string::unicode::no_escapes, "A", 1},
        // An escaped line feed is trimmed after decoding.
        {"a\\u000a", nox::string::unicode::no_escapes, "a", 0},
        {"", nox::string::unicode::no_escapes, "", 0},
    };
    for (auto const& c : cases) {
        std::string text = c.text;
        // Made anew for each case, so that a code set by one cannot show up in the next.
        nox::string::unicode::ErrorCode err;
        s::clean_and_trim(text, c.set, &err);
        EXPECT_EQ(text, c.expected) << c.text;
        // A code other than 0 does not mean the text was left alone: the case with code 1 still
        // ends as "A".
        EXPECT_EQ(err.code, c.code) << c.text;
    }
    std::string bad = "a\\u12";
    // The escape needs four hex digits and has two. With no place given for an error code, the
    // failure arrives as an exception.
    EXPECT_THROW(s::clean_and_trim(bad, nox::string::unicode::no_escapes, nullptr), nox::Exception);
    std::string invalid = "a\xC3";
    EXPECT_THROW(s::clean_and_trim(invalid, nox::string::unicode::no_escapes, nullptr), utf8::not_enough_room);
}

TEST(StringCopies, StripQuotes)
{
    EXPECT_EQ(s::strip_quotes("\"abc\""), "abc");
    EXPECT_EQ(s::strip_quotes("\"ab"), "a"); // the last byte is not tested
    // A single quote byte cannot be both the opening and the closing one, so it stays; two bytes
    // are the least that is stripped.
    EXPECT_EQ(s::strip_quotes("\""), "\"");
    EXPECT_EQ(s::strip_quotes("\"\""), "");
    EXPECT_EQ(s::strip_quotes("abc\""), "abc\"");
    EXPECT_EQ(s::strip_quotes(""), "");
}

TEST(StringCopies, TypographicPunctuation)
{
    std::string const text =
        "\xE2\x80\x9Cquote\xE2\x80\x9D \xE2\x80\x98x\xE2\x80\x99 \xE2\x80\x9E\xE2\x80\xB2\xE2\x81\x8E"
        "\xC5\x81\xC5\x82 \xE2\x80\x9A \xC3\xA9";
    // The right single quote U+2019 stays here, while cleanup_input_data turns it into an
    // apostrophe. That function in turn leaves the double quotes, the prime, the low asterisk and
    // the barred L as they are.
    EXPECT_EQ(s::cleanup_input(text), "\"quote\" 'x\xE2\x80\x99 \"'*ll , \xC3\xA9");
    EXPECT_EQ(s::cleanup_input_data(text),
              "\xE2\x80\x9Cquote\xE2\x80\x9D 'x' \xE2\x80\x9E\xE2\x80\xB2\xE2\x81\x8E\xC5\x81\xC5\x82 \xE2\x80\x9A "
              "\xC3\xA9");
    EXPECT_EQ(s::cleanup_input(""), "");
    EXPECT_THROW(s::cleanup_input("ab\xFF"), utf8::invalid_utf8);
    // E2 80 begins a character of three bytes and the text ends before the third, hence another
    // exception than for FF, which no UTF-8 text can contain.
    EXPECT_THROW(s::cleanup_input_data("ab\xE2\x80"), utf8::not_enough_room);

    EXPECT_EQ(s::nox_input_converter.size(), 14u);
    EXPECT_EQ(nox::nox_input_converter.size(), 14u);
    EXPECT_EQ(s::nox_input_converter.count(0x2019), 0u);
    EXPECT_EQ(nox::nox_input_converter.find(0x2036)->second, 0x22u);
    EXPECT_EQ(nox::nox_input_converter.find(0x2037), nox::nox_input_converter.end());
}

TEST(JsonEscape, Bytes)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> const cases = {
        {"", ""},
        {"plain / text \xC3\xA9", "plain / text \xC3\xA9"},
        {"\t\xC3\xA9", "\\t\xC3\xA9"},
        {std::string("\x01", 1), "\\u0001"},
        {"\x7F", "\x7F"},
        {"\x1F", "\\u001f"},
        {std::string("\0", 1), "\\u0000"},
        {"\"q\\", "\\\"q\\\\"},
        {"\b\f\n\r\x0B", "\\b\\f\\n\\r\\u000b"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(nox::json::escape_string(c.text), c.expected) << c.text;
    }
    std::string out = "[";
    nox::json::append_escaped(out, "a\"b");
    EXPECT_EQ(out, "[a\\\"b");
}
