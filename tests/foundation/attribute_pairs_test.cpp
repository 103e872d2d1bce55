/*
 * Checks the text form of attribute lists, written as key=value pieces joined by semicolons, then
 * parsed back and searched by key. The format has no escaping, so a round trip holds only while
 * keys and values stay clear of the separators that would split them.
 */
#include "foundation/attribute_pairs.hpp"

#include "support/streamed.hpp"

#include <gtest/gtest.h>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nox::AttributePairs;

TEST(AttributePairs, WriteAndReadBack)
{
    struct Case {
        AttributePairs pairs;
        std::string text;
    };
    // A piece is split at its first equals sign, so "a=b=c" is key "a" with value "b=c". Order,
    // duplicates and spaces are kept.
    Case const cases[] = {
        {{}, ""},
        {{{"captures", "1"}, {"rt", "2"}}, "captures=1;rt=2"},
        {{{"key", ""}}, "key="},
        {{{"", "value"}}, "=value"},
        {{{"a", "b=c"}}, "a=b=c"},
        {{{"a", "1"}, {"a", "2"}}, "a=1;a=2"},
        {{{" spaced key ", " v "}}, " spaced key = v "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(velmor_test::streamed(c.pairs), c.text);
        EXPECT_EQ(nox::string2attributes(c.text), c.pairs);
        EXPECT_EQ(nox::string2attributes(c.text.c_str(), static_cast<int>(c.text.size())), c.pairs);
    }
}

TEST(AttributePairs, PiecesWithoutEqualsAreDropped)
{
    struct Case {
        std::string text;
        AttributePairs pairs;
    };
    // Empty pieces have no equals sign either, so stray semicolons vanish in the same way.
    Case const cases[] = {
        {"a=1;", {{"a", "1"}}},
        {";a=1", {{"a", "1"}}},
        {"a=1;;b=2", {{"a", "1"}, {"b", "2"}}},
        {"flag;a=1;other", {{"a", "1"}}},
        {";;;", {}},
        {"flag", {}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::string2attributes(c.text), c.pairs) << c.text;
    }
}

TEST(AttributePairs, ValueWithSemicolonDoesNotSurvive)
{
    // The text becomes "a=x;y;b=1;c=2": the "y" has no equals sign and is dropped, and "c=2" turns
    // into a pair of its own.
    AttributePairs const pairs = {{"a", "x;y"}, {"b", "1;c=2"}};
    AttributePairs const expected = {{"a", "x"}, {"b", "1"}, {"c", "2"}};
    EXPECT_EQ(nox::string2attributes(velmor_test::streamed(pairs)), expected);
}

TEST(AttributePairs, LengthBoundsTheText)
{
    char const text[] = "a=1;b=2";
    // Three characters cover just "a=1". A null pointer is accepted with length 0.
    EXPECT_EQ(nox::string2attributes(text, 3), (AttributePairs{{"a", "1"}}));
    EXPECT_TRUE(nox::string2attributes(nullptr, 0).empty());
    EXPECT_TRUE(nox::string2attributes(text, 0).empty());
}

TEST(AttributePairs, GetAttributeFirstExactKey)
{
    // Lookup is case-sensitive and trims nothing, so " c" needs its space. The first of two equal
    // keys wins.
    AttributePairs const pairs = nox::string2attributes("a=1;a=2;B=3; c=4");
    EXPECT_EQ(nox::get_attribute(pairs, "a"), "1");
    EXPECT_EQ(nox::get_attribute(pairs, "B"), "3");
    EXPECT_EQ(nox::get_attribute(pairs, "b"), "");
    EXPECT_EQ(nox::get_attribute(pairs, "c"), "");
    EXPECT_EQ(nox::get_attribute(pairs, " c"), "4");
    EXPECT_EQ(nox::get_attribute({}, "a"), "");
    // The missing-key answer is one shared text.
    EXPECT_EQ(&nox::get_attribute({}, "x"), &nox::get_attribute(pairs, "y"));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
