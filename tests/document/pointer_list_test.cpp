/*
 * Checks a compact list of pointers against std::vector, and an optional form of it. The list
 * holds a single element inline and moves to a heap block when it grows, so the tests cross that
 * border in both directions through insertion, erasure, assignment, copy and move. The optional
 * form must also remember whether it is present while it holds no elements.
 */
#include "document/pointer_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

struct Item {
    int value;
};

using List = nox::PointerList<Item*>;
using Items = std::vector<Item*>;

// Each step changes a PointerList and a vector alike: they must hold the same
// elements after every step, across the change from one inline element to a
// heap block and back.
TEST(PointerList, AnswersAsAVectorOfPointersDoes)
{
    Item items[6] = {{0}, {1}, {2}, {3}, {4}, {5}};
    Item* const a = &items[0];
    Item* const b = &items[1];
    Item* const c = &items[2];
    Item* const d = &items[3];
    struct Step {
        char const* name;
        // Plain function pointers take lambdas without captures only, which is why the item
        // pointers come in as the last argument.
        void (*apply)(List&, Items&, Item* const*);
    };
    // The steps build on each other, so their order matters. By item value the contents run: 0;
    // none; 1; 2 1; 2 3 1; 2 3 1 null; 2 1 null; none; 0; 0 1 2 3; 1 1 1; 1 1.
    Step const steps[] = {
        {"push one",
         [](List& l, Items& v, Item* const* x) {
             l.push_back(x[0]);
             v.push_back(x[0]);
         }},
        {"erase the only one",
         [](List& l, Items& v, Item* const*) {
             auto const next = l.erase(l.begin());
             EXPECT_EQ(next, l.end());
             v.erase(v.begin());
         }},
        {"push again",
         [](List& l, Items& v, Item* const* x) {
             l.push_back(x[1]);
             v.push_back(x[1]);
         }},
        {"insert before the first",
         [](List& l, Items& v, Item* const* x) {
             EXPECT_EQ(*l.insert(l.begin(), x[2]), x[2]);
             v.insert(v.begin(), x[2]);
         }},
        {"insert in the middle",
         [](List& l, Items& v, Item* const* x) {
             l.insert(l.begin() + 1, x[3]);
             v.insert(v.begin() + 1, x[3]);
         }},
        {"push a null",
         [](List& l, Items& v, Item* const*) {
             // A null pointer is an ordinary element: it must count towards the size and not be
             // taken for an empty inline slot.
             l.push_back(nullptr);
             v.push_back(nullptr);
         }},
        {"erase in the middle",
         [](List& l, Items& v, Item* const*) {
             EXPECT_EQ((*l.erase(l.begin() + 1))->value, 1);
             v.erase(v.begin() + 1);
         }},
        {"clear",
         [](List& l, Items& v, Item* const*) {
             l.clear();
             v.clear();
         }},
        {"push into the kept block",
         [](List& l, Items& v, Item* const* x) {
             l.push_back(x[0]);
             v.push_back(x[0]);
         }},
        {"assign from a range",
         [](List& l, Items& v, Item* const* x) {
             l.assign(x, x + 4);
             v.assign(x, x + 4);
         }},
        {"assign copies",
         [](List& l, Items& v, Item* const* x) {
             l.assign(std::size_t{3}, x[1]);
             v.assign(std::size_t{3}, x[1]);
         }},
        {"assign from itself",
         [](List& l, Items& v, Item* const*) {
             // The source range lies inside the list being overwritten, so the elements must be
             // read before their places are reused or released.
             l.assign(l.begin() + 1, l.end());
             // A vector may not be assigned from iterators into itself, hence the detour through a
             // separate vector.
             Items const rest(v.begin() + 1, v.end());
             v = rest;
         }},
    };
    Item* const order[] = {a, b, c, d};
    List list;
    Items vector;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(list, vector, order);
        EXPECT_EQ(list, vector);
        EXPECT_EQ(list.size(), vector.size());
        EXPECT_EQ(list.empty(), vector.empty());
        EXPECT_EQ(static_cast<std::size_t>(list.end() - list.begin()), vector.size());
    }
}

TEST(PointerList, SortsInPlaceAndCopiesIndependently)
{
    Item items[5] = {{4}, {1}, {3}, {0}, {2}};
    List list;
    for (Item& item : items) {
        list.push_back(&item);
    }
    std::stable_sort(list.begin(), list.end(), [](Item const* x, Item const* y) { return x->value < y->value; });
    // The items hold 4, 1, 3, 0, 2 in array order, so ascending values pick the indices 3, 1, 4,
    // 2, 0.
    Items const sorted{&items[3], &items[1], &items[4], &items[2], &items[0]};
    EXPECT_EQ(list, sorted);

    List copy = list;
    copy.erase(copy.begin());
    EXPECT_EQ(list, sorted);
    EXPECT_EQ(copy.size(), 4U);

    // One element is the inline case; the five-element list above covers copying and moving a heap
    // block.
    List one{&items[0]};
    List assigned;
    assigned = one;
    EXPECT_EQ(assigned, (Items{&items[0]}));
    List moved = std::move(list);
    EXPECT_EQ(moved, sorted);
    EXPECT_TRUE(list.empty()); // NOLINT(bugprone-use-after-move): a moved list is empty
    // The target still holds five elements in a block here and must end up with the single one.
    moved = std::move(assigned);
    EXPECT_EQ(moved, (Items{&items[0]}));

    List reserved;
    // Reserving room must not change the size, and the first push afterwards has to be found by
    // front(), back() and indexing alike.
    reserved.reserve(4);
    EXPECT_TRUE(reserved.empty());
    reserved.push_back(&items[1]);
    EXPECT_EQ(reserved.front(), &items[1]);
    EXPECT_EQ(reserved.back(), &items[1]);
    EXPECT_EQ(reserved[0], &items[1]);
}

// Absent and present-but-empty stay apart, as with std::optional of a vector.
TEST(OptionalPointerList, KeepsAbsentApartFromEmpty)
{
    Item items[3] = {{0}, {1}, {2}};
    nox::OptionalPointerList<Item*> list;
    EXPECT_FALSE(list.has_value());
    EXPECT_FALSE(list);
    // An absent list is unequal even to an empty vector; after emplace() the same comparison
    // holds.
    EXPECT_NE(list, Items{});

    list.emplace();
    EXPECT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(*list, Items{});

    list->push_back(&items[0]);
    EXPECT_EQ(list->front(), &items[0]);
    // Going back to no elements must leave the list present, or erasing the last one would look
    // like a reset.
    list->erase(list->begin());
    EXPECT_TRUE(list.has_value()) << "one element erased";
    EXPECT_EQ(*list, Items{});

    for (Item& item : items) {
        list->push_back(&item);
    }
    // Of the values 0, 1, 2 the predicate removes all but 1, so two elements go in one range
    // erase.
    list->erase(std::remove_if(list->begin(), list->end(), [](Item const* x) { return x->value != 1; }), list->end());
    EXPECT_EQ(*list, Items{&items[1]});
    list->erase(list->begin(), list->end());
    EXPECT_TRUE(list.has_value()) << "all erased at once";

    nox::OptionalPointerList<Item*> single;
    // No emplace() came before: pushing through the arrow makes an absent list present by itself.
    single->push_back(&items[2]);
    EXPECT_TRUE(single.has_value());
    single->erase(single->begin());
    EXPECT_TRUE(single.has_value()) << "the inline element erased";
    EXPECT_TRUE(single->empty());
    // Unlike erasing the last element, reset() does return the list to absent.
    single.reset();
    EXPECT_FALSE(single.has_value());
}

} // namespace VELMOR_TEST_FILE_ID
