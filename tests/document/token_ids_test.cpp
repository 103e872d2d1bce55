/*
 * Checks that nox::TokenIds behaves as a sorted multiset of 32-bit ids: they come out ascending
 * whatever the insertion order, and repeats stay. Results are mostly compared with a plain vector
 * of the expected sequence, which checks order and count together. Later tests check that copying,
 * assigning, clearing and reserving keep to this and that two containers never share ids.
 */
#include "document/token_ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using nox::TokenIds;
using Ids = std::vector<std::uint32_t>;

TEST(TokenIds, KeepsIdsAscendingWithDuplicates)
{
    struct Case {
        char const* name;
        Ids inserted;
        Ids after;
    };
    Case const cases[] = {
        {"none", {}, {}},
        {"one", {7}, {7}},
        {"reversed", {9, 5, 3, 1}, {1, 3, 5, 9}},
        {"duplicates kept", {4, 2, 4, 2, 4}, {2, 2, 4, 4, 4}},
        {"grown several times", {17, 3, 11, 0, 29, 5, 23, 13, 2, 19}, {0, 2, 3, 5, 11, 13, 17, 19, 23, 29}},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        TokenIds ids;
        for (std::uint32_t const id : test.inserted) {
            ids.insert(id);
            // Asked after each insert, so an id lost while the container grows shows at the step
            // that lost it.
            EXPECT_TRUE(ids.contains(id));
        }
        EXPECT_EQ(ids, test.after);
        EXPECT_EQ(ids.size(), test.after.size());
        EXPECT_FALSE(ids.contains(1000));
    }
}

TEST(TokenIds, CopiesAreIndependentAndClearForgetsTheIds)
{
    TokenIds original{3, 1, 2};
    TokenIds copy = original;
    // 0 sorts before all held ids, so storage shared with the original would change its first
    // element too.
    copy.insert(0);
    EXPECT_EQ(original, (Ids{1, 2, 3}));
    EXPECT_EQ(copy, (Ids{0, 1, 2, 3}));
    EXPECT_NE(original, copy);

    TokenIds assigned{9};
    assigned = original;
    EXPECT_EQ(assigned, original);
    // The moved-from object is not read again; only the target's contents are checked.
    TokenIds moved = std::move(assigned);
    EXPECT_EQ(moved, original);

    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.begin(), moved.end());
    EXPECT_EQ(moved, TokenIds());
    moved.insert(5);
    EXPECT_EQ(moved, (Ids{5}));
}

TEST(TokenIds, RoomReservedKeepsTheIds)
{
    TokenIds ids{5, 1};
    ids.reserve(1); // less than held: nothing changes
    EXPECT_EQ(ids, (Ids{1, 5}));
    ids.reserve(12);
    EXPECT_EQ(ids, (Ids{1, 5}));
    // Ten ids join the two held, which uses up the reserved twelve exactly; 1 and 5 then appear
    // twice.
    for (std::uint32_t const id : {9u, 0u, 5u, 3u, 7u, 2u, 8u, 4u, 6u, 1u}) {
        ids.insert(id);
    }
    EXPECT_EQ(ids, (Ids{0, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9}));
    ids.clear();
    ids.reserve(3);
    ids.insert(2);
    EXPECT_EQ(ids, (Ids{2}));
}

TEST(TokenIds, AssignedIdsEqualTheSourceAndStayApart)
{
    struct Case {
        char const* name;
        Ids held;   // before the assignment
        Ids source; // inserted one by one into the source
    };
    Case const cases[] = {
        {"empty from empty", {}, {}},
        {"empty over ids", {4, 1}, {}},
        {"into no room", {}, {6, 2, 6}},
        {"into less room", {3}, {17, 3, 11, 0, 29, 5, 23, 13, 2, 19}},
        {"into more room", {8, 1, 8, 4, 2, 9, 7}, {5, 5}},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        TokenIds source;
        for (std::uint32_t const id : test.source) {
            source.insert(id);
        }
        TokenIds ids;
        for (std::uint32_t const id : test.held) {
            ids.insert(id);
        }
        ids.assign(source);
        EXPECT_EQ(ids, source);
        // Each has its own block afterwards.
        ids.insert(1);
        // No case's source holds 30 or 1, so either id turning up in the other container would
        // reveal shared storage.
        source.insert(30);
        EXPECT_TRUE(ids.contains(1));
        EXPECT_FALSE(ids.contains(30));
        EXPECT_EQ(source.contains(1), std::count(test.source.begin(), test.source.end(), 1u) != 0);
        // A separate vector, because after a self-assignment comparing ids with itself would prove
        // nothing.
        Ids const before(ids.begin(), ids.end());
        ids.assign(ids);
        EXPECT_EQ(ids, before);
    }
}

} // namespace VELMOR_TEST_FILE_ID
