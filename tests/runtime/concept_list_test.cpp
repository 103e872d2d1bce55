// Keeping concepts consistent with their sentence list: end markers, nested
// marking, moving before shorter concepts, the top of a capture chain.

#include "runtime/concept_list.hpp"

#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using nox::AnnotationPosition;

namespace {

// "aa bb cc dd": tokens at [0,2) [3,5) [6,8) [9,11).
struct Layout : velmor_test::SmallSentence {
    // A concept linked before tokens[first] with its end recorded the way
    // the collector records it.
    nox::Concept* add(int first, int last, std::string const& uri)
    {
        auto* concept_ = new nox::Concept(uri, tokens[first]->begin, tokens[last]->end);
        list.insert_before(tokens[first], concept_);
        nox::Annotation* after = tokens[last]->next;
        nox::add_end_annotation(list, AnnotationPosition(concept_), AnnotationPosition(after), concept_);
        return concept_;
    }
};

} // namespace

TEST(ConceptList, EndMarkers)
{
    Layout layout;
    auto* bb = layout.add(1, 1, "B");
    ASSERT_NE(bb->end_marker, nullptr);
    EXPECT_EQ(bb->end_marker->prev, layout.tokens[1]) << "a new marker after the last covered token";
    EXPECT_EQ(bb->end_marker->begin, 5U);
    EXPECT_EQ(bb->end_marker->end, 5U);

    auto* ab = layout.add(0, 1, "AB");
    EXPECT_EQ(ab->end_marker, bb->end_marker) << "joins the marker standing there";
    EXPECT_EQ(bb->end_marker->concepts, (std::vector<nox::Annotation*>{bb, ab})) << "larger begin first";

    // `last` an end marker: the marker before it when there is one.
    nox::EndAnnotation* marker = bb->end_marker;
    auto* extra = new nox::EndAnnotation(5);
    layout.list.insert_after(marker, extra);
    auto* c = new nox::Concept("C", 3, 5);
    layout.list.insert_before(layout.tokens[1], c);
    EXPECT_EQ(nox::add_end_annotation(layout.list, {}, AnnotationPosition(extra), c), marker);
    auto* d = new nox::Concept("D", 3, 5);
    layout.list.insert_before(layout.tokens[1], d);
    EXPECT_EQ(nox::add_end_annotation(layout.list, {}, AnnotationPosition(marker), d), marker)
        << "no marker before it: itself";

    // Up to the end-of-stream marker: the sentence's end marker.
    auto* whole = new nox::Concept("Whole", 0, 11);
    layout.list.insert_before(layout.tokens[0], whole);
    nox::add_end_annotation(layout.list, {}, AnnotationPosition(layout.list.tail), whole);
    EXPECT_EQ(whole->end_marker, layout.list.tail->prev);
    auto* rest = new nox::Concept("Rest", 9, 11);
    layout.list.insert_before(layout.tokens[3], rest);
    nox::add_end_annotation(layout.list, {}, AnnotationPosition(), rest);
    EXPECT_EQ(rest->end_marker, layout.list.tail->prev) << "the list's end: as the end-of-stream marker";
    EXPECT_EQ(layout.list.tail->type, nox::annotation_end_of_stream);

    // `last` the next token, with concepts laid before it (one of the same
    // name): they stay outside, the marker goes before them.
    Layout next;
    auto* cc = next.add(2, 2, "B");
    auto* cd = next.add(2, 3, "CD");
    auto* b = new nox::Concept("B", 3, 5);
    next.list.insert_before(next.tokens[1], b);
    nox::add_end_annotation(next.list, {}, AnnotationPosition(next.tokens[2]), b);
    EXPECT_EQ(b->end_marker->prev, next.tokens[1]);
    EXPECT_EQ(b->end_marker->next, cc) << "before the first of them";
    EXPECT_EQ(b->end_marker->end, 5U);
    for (nox::Annotation const* at = b; at != b->end_marker; at = at->next) {
        EXPECT_TRUE(at != cc && at != cd);
    }
}

TEST(ConceptList, NestedConceptsOfItsUriOrHangingFromItAreMarked)
{
    Layout layout;
    auto* inner = layout.add(1, 2, "X");
    auto* hanging = layout.add(1, 1, "Part");
    nox::add_parent(hanging, inner);
    auto* other = layout.add(2, 2, "Other");
    auto* outer = layout.add(0, 3, "X");
    EXPECT_TRUE(nox::mark_childeren_as_deleted(layout.list, outer, nox::concept_deleted));
    EXPECT_TRUE(inner->is_deleted());
    EXPECT_TRUE(hanging->is_deleted()) << "hangs from the nested one";
    EXPECT_FALSE(other->is_deleted());
    EXPECT_FALSE(outer->is_deleted());

    // A span without a concept of its URI: those listing it as a parent.
    auto* parent = layout.add(0, 3, "Y");
    auto* child = layout.add(2, 2, "Part");
    nox::add_parent(child, parent);
    EXPECT_TRUE(nox::mark_childeren_as_deleted(layout.list, parent, nox::concept_deleted));
    EXPECT_TRUE(child->is_deleted()) << "lists it as its parent";
    EXPECT_FALSE(other->is_deleted());
}

TEST(ConceptList, ANestedShortestMatchAfterTheBeginStopsTheMarking)
{
    Layout layout;
    // Each linked directly before its first token: outer, first, same_begin aa.
    auto* outer = layout.add(0, 3, "X");
    auto* first = layout.add(0, 0, "X");
    auto* same_begin = layout.add(0, 1, "X");
    same_begin->flags.set(nox::concept_shortest_match);
    auto* shortest = layout.add(2, 2, "X");
    shortest->flags.set(nox::concept_shortest_match);
    ASSERT_EQ(outer->next, first);
    EXPECT_FALSE(nox::mark_childeren_as_deleted(layout.list, outer, nox::concept_deleted));
    EXPECT_TRUE(same_begin->is_deleted()) << "a shortest match with the same begin is marked";
    EXPECT_TRUE(first->is_deleted()) << "marked before the walk stopped";
    EXPECT_FALSE(shortest->is_deleted());
}

TEST(ConceptList, RangeFormEdges)
{
    Layout layout;
    auto* alone = layout.add(1, 1, "X");
    // Directly followed by its own marker? No: the token lies between.
    EXPECT_TRUE(nox::mark_childeren_as_deleted(layout.list, alone, nox::concept_deleted));
    auto* empty = new nox::Concept("Empty", 5, 5);
    layout.list.insert_before(alone->end_marker, empty);
    auto* marker = new nox::EndAnnotation(5);
    layout.list.insert_after(empty, marker);
    empty->end_marker = marker;
    EXPECT_FALSE(nox::mark_childeren_as_deleted(layout.list, empty, nox::concept_deleted))
        << "the end marker directly follows";
    EXPECT_TRUE(nox::mark_childeren_as_deleted(empty, nox::concept_deleted)) << "concept form: nothing to do";
    EXPECT_FALSE(nox::mark_childeren_as_deleted(AnnotationPosition(layout.tokens[0]), AnnotationPosition(marker), "X",
                                                nox::concept_deleted))
        << "no concept at first";

    EXPECT_THROW(nox::mark_childeren_as_deleted(alone, 6), std::out_of_range);
    EXPECT_THROW(nox::mark_childeren_as_deleted(layout.list, alone, 6), std::out_of_range);
    EXPECT_NO_THROW(nox::mark_childeren_as_deleted(alone, 5));
}

TEST(ConceptList, MoveToNewLocation)
{
    Layout layout;
    // Before bb: Long(bb..dd) Short(bb) F(bb..cc): F moves before Short.
    auto* long_one = layout.mark(1, 3, "Long");
    auto* shorter = layout.mark(1, 1, "Short");
    auto* function = layout.mark(1, 2, "qel::f");
    ASSERT_EQ(shorter->next, function);
    nox::move_to_new_location(layout.list, function);
    EXPECT_EQ(long_one->next, function);
    EXPECT_EQ(function->next, shorter);

    // Preceded by a token: unchanged.
    Layout plain;
    auto* first = plain.mark(1, 1, "First");
    ASSERT_EQ(first->prev, plain.tokens[0]);
    nox::move_to_new_location(plain.list, first);
    EXPECT_EQ(first->prev, plain.tokens[0]);

    // Everything before it back to the head qualifies: unchanged.
    Layout head;
    auto* a = head.mark(0, 0, "A");
    auto* b = head.mark(0, 1, "B");
    ASSERT_EQ(a->next, b);
    nox::move_to_new_location(head.list, b);
    EXPECT_EQ(a->next, b);
}

TEST(ConceptList, TopLevelCaptureGroup)
{
    std::vector<std::unique_ptr<nox::Concept>> chain;
    for (int n = 0; n < 8; ++n) {
        chain.push_back(std::make_unique<nox::Concept>("C" + std::to_string(n), 0, 1));
    }
    for (int n = 0; n + 1 < 8; ++n) {
        nox::add_parent(chain[n].get(), chain[n + 1].get());
    }
    EXPECT_EQ(nox::get_top_level_capture_group(nullptr), nullptr);
    EXPECT_EQ(nox::get_top_level_capture_group(chain[5].get()), chain[7].get());
    EXPECT_EQ(nox::get_top_level_capture_group(chain[7].get()), chain[7].get());
    int level = 0;
    EXPECT_EQ(nox::get_top_level_capture_group_recursive(chain[0].get(), level), chain[5].get()) << "five steps";
    EXPECT_EQ(level, 5);
}
