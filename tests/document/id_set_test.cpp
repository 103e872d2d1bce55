// The id set of a sentence.

#include "document/id_set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Checks a set of 32-bit ids that is read in ascending order and also keeps a filter for asking
// quickly whether it may hold one of several ids. The first tests fix the basic answers and those
// of an empty set. The later ones compare the set with std::set over many random steps, and
// compare putting ids in at once with putting them in singly. Contents and filter are checked
// separately, since both must follow each insert and clear.
TEST(IdSet, KeepsDistinctIdsAscending)
{
    // The ids are given out of order and one of them twice; the set sorts them and drops the
    // repeat.
    nox::IdSet ids{0x20000001, 0x10000005, 0x20000001};
    EXPECT_TRUE(ids.insert(0x10000002).second);
    EXPECT_FALSE(ids.insert(0x10000005).second);
    EXPECT_EQ(std::vector<std::uint32_t>(ids.begin(), ids.end()),
              (std::vector<std::uint32_t>{0x10000002, 0x10000005, 0x20000001}));
    EXPECT_TRUE(ids.contains(0x10000005));
    EXPECT_EQ(ids.count(0x10000006), 0u);
    EXPECT_EQ(ids.find(0x30000000), ids.end());
    EXPECT_EQ(ids.erase(0x10000005), 1u);
    EXPECT_EQ(ids.erase(0x10000005), 0u);
    EXPECT_FALSE(ids.contains(0x10000005));
    EXPECT_TRUE(ids.contains(0x20000001));
    EXPECT_TRUE(ids.contains(0x10000002));
    // Equality depends on the ids held, not on the order in which they were given or on ids erased
    // before.
    EXPECT_EQ(ids, (nox::IdSet{0x20000001, 0x10000002}));
    ids.clear();
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(ids.contains(0x20000001));
    EXPECT_NE(ids, (nox::IdSet{1}));
}

// A set that was never filled and one that was cleared must behave alike. Clearing has to reset
// the filter too, or may_hold_any would still answer true for the id that is gone.
TEST(IdSet, AnEmptySetHoldsNothing)
{
    nox::IdSet const never;
    nox::IdSet::Filter any{};
    nox::IdSet::add_to_filter(any, 0x10000001);
    EXPECT_TRUE(never.empty());
    EXPECT_EQ(never.begin(), never.end());
    EXPECT_FALSE(never.contains(0));
    EXPECT_FALSE(never.may_hold_any(any));
    EXPECT_EQ(never, nox::IdSet{});

    nox::IdSet emptied{0x10000001};
    EXPECT_TRUE(emptied.may_hold_any(any));
    emptied.clear();
    EXPECT_FALSE(emptied.may_hold_any(any));
    EXPECT_FALSE(emptied.contains(0x10000001));
    EXPECT_EQ(emptied, never);
    EXPECT_TRUE(emptied.insert(0x10000001).second) << "a cleared set takes ids again";
    EXPECT_TRUE(emptied.contains(0x10000001));
}

// Inserts and erases across many growths of the block agree with std::set,
// through copies and moves.
TEST(IdSet, AgreesWithAnOrderedSetThroughGrowthCopiesAndMoves)
{
    // The fixed seed gives the same ids on each run, so a failing step can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> pick(0, 600);
    nox::IdSet ids;
    std::set<std::uint32_t> oracle;
    for (int step = 0; step < 3000; ++step) {
        std::uint32_t const id = 0x10000000u + pick(random);
        // Two of three steps insert, which makes 2000 inserts and 1000 erases over 601 possible
        // ids. At most 601 + 1000 inserts can add something, so at least 399 meet an id already
        // held.
        if (step % 3 == 2) {
            EXPECT_EQ(ids.erase(id), oracle.erase(id)) << step;
        } else {
            EXPECT_EQ(ids.insert(id).second, oracle.insert(id).second) << step;
        }
        EXPECT_EQ(ids.contains(id), oracle.count(id) == 1) << step;
    }
    ASSERT_EQ(std::vector<std::uint32_t>(ids.begin(), ids.end()),
              std::vector<std::uint32_t>(oracle.begin(), oracle.end()));
    // Runs one id past the highest that can be drawn, so the last one is certainly missing from
    // both sets.
    for (std::uint32_t id = 0x10000000u; id <= 0x10000000u + 601; ++id) {
        EXPECT_EQ(ids.contains(id), oracle.count(id) == 1) << id;
        EXPECT_EQ(ids.find(id) != ids.end(), oracle.count(id) == 1) << id;
    }

    nox::IdSet copy(ids);
    EXPECT_EQ(copy, ids);
    // This id lies outside the drawn range, so it is new to the copy and would show up in the
    // first set if they shared memory.
    copy.insert(0x20000000);
    EXPECT_NE(copy, ids);
    EXPECT_FALSE(ids.contains(0x20000000)) << "the copy has its own block";
    nox::IdSet moved(std::move(copy));
    EXPECT_TRUE(moved.contains(0x20000000));
    nox::IdSet assigned;
    assigned = moved;
    EXPECT_EQ(assigned, moved);
    // Assigning replaces what the set held: only 3 is left of the many ids.
    assigned = nox::IdSet{3};
    EXPECT_EQ(std::vector<std::uint32_t>(assigned.begin(), assigned.end()), std::vector<std::uint32_t>{3});
    nox::IdSet reserved;
    // Reserved room is not content. The set stays empty, and the unused places must not be taken
    // for the id 0.
    reserved.reserve(100);
    EXPECT_TRUE(reserved.empty());
    EXPECT_FALSE(reserved.contains(0));
    reserved.insert(5);
    EXPECT_EQ(reserved, nox::IdSet{5});
}

// Ids put in ascending at once give the set (and its filter) that inserting
// them one by one gives, whatever the set held and had room for before.
TEST(IdSet, AscendingIdsPutInAtOnceAsOneByOne)
{
    using Ids = std::vector<std::uint32_t>;
    struct Case {
        char const* name;
        Ids held;
        std::size_t room;
        Ids added; // ascending, distinct
    };
    Ids many;
    // Gives 100 ids, from 0 to 297 in steps of 3, far more than the room of 8 kept in one of the
    // cases.
    for (std::uint32_t id = 0; id < 300; id += 3) {
        many.push_back(0x10000000u + id);
    }
    Case const cases[] = {
        {"nothing into nothing", {}, 0, {}},
        {"into a set never used", {}, 0, {2, 9, 0x20000001}},
        {"into room kept", {}, 128, {1, 2, 3}},
        {"past the room kept", {}, 8, many},
        {"over held ids", {0x10000003, 7}, 0, {1, 7, 0x10000003, 0x10000004}},
        {"nothing over held ids", {5}, 0, {}},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        nox::IdSet at_once;
        nox::IdSet one_by_one;
        for (std::uint32_t const id : test.held) {
            at_once.insert(id);
            one_by_one.insert(id);
        }
        // The room is reserved after the held ids went in, so reserving must also keep them.
        at_once.reserve(test.room);
        // The range is half-open. For an empty vector both pointers are equal and may be null, so
        // the call must accept that.
        at_once.insert_ascending(test.added.data(), test.added.data() + test.added.size());
        for (std::uint32_t const id : test.added) {
            one_by_one.insert(id);
        }
        EXPECT_EQ(at_once, one_by_one);
        for (std::uint32_t const id : test.added) {
            // A filter made for one id alone shows whether that id was recorded. With one filter
            // for them all, a single recorded id would be enough to pass.
            nox::IdSet::Filter only{};
            nox::IdSet::add_to_filter(only, id);
            EXPECT_TRUE(at_once.contains(id)) << id;
            EXPECT_TRUE(at_once.may_hold_any(only)) << id;
        }
        EXPECT_FALSE(at_once.contains(0x30000000));
    }
}

} // namespace
