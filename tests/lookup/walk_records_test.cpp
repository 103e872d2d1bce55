/*
 * Checks that a cursor over a state's arcs behaves alike on a network read in place and on its
 * compact form: the same order, and done at once where there are no arcs. A second test keeps
 * cursors inside stack entries and lets the stack grow well beyond the capacity it must start
 * with.
 */
#include "lookup/walk_records.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace afst = nox::afst;

namespace {

// State 0 with arcs 1, 2, 3 to state 1; state 1 without arcs.
afst::StdVectorFst three_arcs()
{
    afst::StdVectorFst network;
    // States are numbered as they are added, so these two are 0 and 1, the ids used below.
    network.AddState();
    network.AddState();
    network.SetStart(0);
    for (int label = 1; label <= 3; ++label) {
        network.AddArc(0, fst::StdArc(label, label, fst::TropicalWeight::One(), 1));
    }
    return network;
}

// Takes the cursor by value, so the caller's stays where it was; value() is read just while done()
// is false.
template <typename Graph>
std::vector<int> labels_from(afst::ArcCursor<Graph> cursor)
{
    std::vector<int> labels;
    for (; !cursor.done(); cursor.next()) {
        labels.push_back(cursor.value().ilabel);
    }
    return labels;
}

} // namespace

TEST(WalkRecords, ArcCursorsKeepTheNetworksOrder)
{
    afst::StdVectorFst const network = three_arcs();
    afst::FstGraph const in_place(network);
    afst::CompactNetwork const compact(network);
    EXPECT_EQ(labels_from(afst::ArcCursor<afst::FstGraph>(in_place, 0)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(labels_from(afst::ArcCursor<afst::CompactNetwork>(compact, 0)), (std::vector<int>{1, 2, 3}));
    // No arcs: a state without any, no state (-1), a state past the last.
    for (int state : {1, -1, 7}) {
        EXPECT_TRUE(afst::ArcCursor<afst::FstGraph>(in_place, state).done()) << state;
        EXPECT_TRUE(afst::ArcCursor<afst::CompactNetwork>(compact, state).done()) << state;
    }
    EXPECT_TRUE(afst::ArcCursor<afst::FstGraph>().done());
}

TEST(WalkRecords, CursorsSurviveTheStackGrowing)
{
    // Entries are copied when the stack reallocates; their cursors point into
    // the graph and go on where they were.
    afst::StdVectorFst const network = three_arcs();
    afst::CompactNetwork const compact(network);
    using Item = afst::StateItem<afst::ArcCursor<afst::CompactNetwork>, int, unsigned>;
    afst::StateStack<afst::CompactNetwork, Item> stack(&compact);
    EXPECT_GE(stack.items.capacity(), 50u);
    stack.items.push_back(Item{0, afst::ArcCursor<afst::CompactNetwork>(compact, 0), 7, 0xFFFFFFFFu});
    stack.items.back().arcs.next();
    // With the first entry this makes 201, so a stack that starts near the 50 checked above
    // reallocates on the way. The first cursor was advanced once and must still stand on label 2.
    for (int i = 0; i < 200; ++i) {
        stack.items.push_back(Item{1, afst::ArcCursor<afst::CompactNetwork>(compact, 1), i, 0});
    }
    Item const& first = stack.items.front();
    EXPECT_EQ(first.arcs.position(), 1u);
    EXPECT_EQ(first.arcs.value().ilabel, 2);
    EXPECT_EQ(first.position, 7);
    EXPECT_EQ(first.label, 0xFFFFFFFFu);
    afst::InputState<int> input{0, 3, 3};
    EXPECT_TRUE(input.exhausted());
}
