/*
 * Checks a small ordered set of texts kept in one block. Insertion keeps byte order and refuses
 * duplicates, erasure works by text or by position, and copies must not share storage. Short and
 * long texts are mixed, because a text on the heap behaves differently from an inline one when
 * elements are shifted or the block grows.
 */
#include "document/property_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using nox::PropertySet;

// Copies the set in iteration order, so that a comparison checks the order as well as the
// contents.
std::vector<std::string> texts(PropertySet const& set)
{
    return {set.begin(), set.end()};
}

// Longer than a string's inline buffer, so that moves inside the block carry
// heap texts too.
std::string const long_text(40, 'z');

TEST(PropertySet, InsertsInOrderOnceAndErasesAnywhere)
{
    struct Case {
        char const* name;
        std::vector<std::string> inserted;
        std::vector<std::string> erased;
        std::vector<std::string> after;
    };
    // Six texts in "grown past four" force the block to grow in the middle of the insertions. The
    // long text consists of z only and therefore sorts last.
    Case const cases[] = {
        {"none", {}, {}, {}},
        {"one", {"nf"}, {}, {"nf"}},
        {"reversed", {"d", "c", "b", "a"}, {}, {"a", "b", "c", "d"}},
        {"duplicates", {"nf", "init-cap", "nf", "init-cap"}, {}, {"init-cap", "nf"}},
        {"grown past four", {"e", "a", "d", long_text, "b", "c"}, {}, {"a", "b", "c", "d", "e", long_text}},
        {"erase front", {"a", "b", "c"}, {"a"}, {"b", "c"}},
        {"erase middle", {"a", long_text, "b"}, {"b"}, {"a", long_text}},
        {"erase back", {"a", "b", long_text}, {long_text}, {"a", "b"}},
        {"erase absent", {"a"}, {"x"}, {"a"}},
        {"erase all", {"a", "b"}, {"b", "a"}, {}},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        PropertySet set;
        std::size_t added = 0;
        for (std::string const& text : test.inserted) {
            // For a duplicate the position must lead to the text already stored, and the flag is
            // false.
            auto const [position, inserted] = set.insert(text);
            EXPECT_EQ(*position, text);
            added += inserted ? 1 : 0;
        }
        // The count of real insertions equals the size as long as nothing is erased: the
        // "duplicates" case inserts four times but adds two.
        if (test.erased.empty()) {
            EXPECT_EQ(added, set.size());
        }
        for (std::string const& text : test.erased) {
            // Erasing a text that is not there, as "x" in "erase absent", must leave the set
            // alone.
            set.erase(text);
            EXPECT_FALSE(set.contains(text));
        }
        EXPECT_EQ(texts(set), test.after);
        EXPECT_EQ(set.size(), test.after.size());
        EXPECT_EQ(set.empty(), test.after.empty());
        for (std::string const& text : test.after) {
            EXPECT_EQ(set.count(text), 1u);
        }
    }
}

TEST(PropertySet, CopiesAndMovesAreIndependent)
{
    PropertySet original{"nf", long_text, "init-cap"};
    PropertySet copy = original;
    // The copy gains one text and loses the long one; the original must show neither change.
    copy.insert("alphanum");
    copy.erase(long_text);
    EXPECT_EQ(texts(original), (std::vector<std::string>{"init-cap", "nf", long_text}));
    EXPECT_EQ(texts(copy), (std::vector<std::string>{"alphanum", "init-cap", "nf"}));
    EXPECT_NE(original, copy);

    PropertySet assigned{"x"};
    // The target already holds "x", which has to be gone after the assignment.
    assigned = original;
    EXPECT_EQ(assigned, original);
    assigned = assigned; // self-assignment keeps the texts
    EXPECT_EQ(assigned, original);

    PropertySet moved = std::move(assigned);
    EXPECT_EQ(moved, original);
    PropertySet target{"y"};
    target = std::move(moved);
    EXPECT_EQ(target, original);

    target.clear();
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(target.begin(), target.end());
    EXPECT_EQ(target, PropertySet());
    // A cleared set must still take new texts.
    target.insert("nf");
    EXPECT_EQ(texts(target), (std::vector<std::string>{"nf"}));
}

TEST(PropertySet, EraseByPositionReturnsTheFollowingText)
{
    PropertySet set{"a", "b", "c"};
    auto const next = set.erase(set.find("b"));
    ASSERT_NE(next, set.end());
    EXPECT_EQ(*next, "c");
    // No text follows the last one, so the returned position is end().
    auto const last = set.erase(set.find("c"));
    EXPECT_EQ(last, set.end());
    EXPECT_EQ(texts(set), (std::vector<std::string>{"a"}));
}

} // namespace VELMOR_TEST_FILE_ID
