// Where the concept collector places concepts in a sentence's list.

#include "document/concept_placement.hpp"

#include "document/blackboard.hpp"
#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

using nox::AnnotationPosition;
using nox::InsertionPoint;

using Layout = velmor_test::SmallSentence;

// Checks how a place in a sentence's linked list becomes the spot for a new concept. The place is
// moved past end markers, the run of concepts around it is found, and that run is searched for
// concepts of the same name or a shorter span. The one-walk decision and the searches limited by
// ClassBounds are shortcuts, so they are compared with the plain walks. The tests share
// SmallSentence, whose tokens span 0-2, 3-5, 6-8 and 9-11, ends exclusive. The last test reads
// text bytes instead of the list.
TEST(ConceptPlacement, AlignBeginSkipsEndMarkers)
{
    Layout layout;
    auto* e1 = new nox::EndAnnotation(5);
    auto* e2 = new nox::EndAnnotation(5);
    // Both markers go directly before the third token, so the list reads e1, e2, token, and the
    // call from e1 has to step over two markers in a row.
    layout.list.insert_before(layout.tokens[2], e1);
    layout.list.insert_before(layout.tokens[2], e2);
    EXPECT_EQ(*nox::align_begin(AnnotationPosition(e1)), layout.tokens[2]);
    EXPECT_EQ(*nox::align_begin(AnnotationPosition(layout.tokens[1])), layout.tokens[1]);
    // The sentence's own end marker sits directly before the tail. Skipping it lands on the tail
    // itself, so a caller can get a position that is no token.
    nox::Annotation* sentence_end = layout.list.tail->prev;
    ASSERT_EQ(sentence_end->type, nox::annotation_end);
    EXPECT_EQ(*nox::align_begin(AnnotationPosition(sentence_end)), layout.list.tail);
    // A position on nothing comes back unchanged.
    EXPECT_EQ(nox::align_begin(AnnotationPosition()), AnnotationPosition());
}

// Going back from a concept stops where the span changes, whatever the names are. A and B both
// span 3-5, so B leads to A, while Longer spans 3-8 and ends the search.
TEST(ConceptPlacement, AlignBeginConceptFindsTheFirstOfEqualSpans)
{
    Layout layout;
    auto* longer = layout.mark(1, 2, "Longer");
    auto* a = layout.mark(1, 1, "A");
    auto* b = layout.mark(1, 1, "B");
    // List: ... Longer A B bb ... (each inserted directly before bb).
    ASSERT_EQ(longer->next, a);
    EXPECT_EQ(nox::align_begin_concept(b), a);
    EXPECT_EQ(nox::align_begin_concept(a), a);
    EXPECT_EQ(nox::align_begin_concept(longer), longer);
}

// A run is given as a half-open range: first is its first concept and stop is the annotation right
// after its last one, here the token. Without concepts before the token both are the token itself,
// which marks an empty run.
TEST(ConceptPlacement, FindRange)
{
    Layout layout;
    nox::AnnotationRange range = nox::find_range(layout.tokens[0], layout.list);
    EXPECT_EQ(range.first, layout.tokens[0]) << "the sentence concept is no part of a run";
    EXPECT_EQ(range.stop, layout.tokens[0]);

    auto* c1 = layout.mark(1, 2, "C1");
    layout.mark(1, 1, "C2");
    range = nox::find_range(layout.tokens[1], layout.list);
    EXPECT_EQ(range.first, c1);
    EXPECT_EQ(range.stop, layout.tokens[1]);
    // The place is now C2, the second concept of the run. The search has to go back to reach C1
    // and forward to reach the token, and so gives the same range as from the token.
    range = nox::find_range(c1->next, layout.list);
    EXPECT_EQ(range.first, c1) << "from inside the run";
    EXPECT_EQ(range.stop, layout.tokens[1]);

    auto* first = layout.mark(0, 0, "First");
    range = nox::find_range(layout.tokens[0], layout.list);
    EXPECT_EQ(range.first, first) << "the run right after the sentence concept";

    // A list without annotations gives a range of two nulls, even though the place passed in is a
    // real token of another list.
    nox::AnnotationCollection empty;
    range = nox::find_range(layout.tokens[0], empty);
    EXPECT_EQ(range.first, nullptr);
    EXPECT_EQ(range.stop, nullptr);
}

// The search takes the run, the new span and its name, and answers with a code and the annotation
// to insert before. The run used here is Long 3-11, X 3-8, Short 3-5 and then the token bb.
TEST(ConceptPlacement, FindInsertionPoint)
{
    Layout layout;
    // bb..dd "Long", bb..cc "X", bb "Short": the run before bb.
    auto* long_one = layout.mark(1, 3, "Long");
    auto* x = layout.mark(1, 2, "X");
    auto* shorter = layout.mark(1, 1, "Short");
    // The expected answers depend on this order, so the test stops here if the marks were linked
    // differently.
    ASSERT_EQ(long_one->next, x);
    ASSERT_EQ(x->next, shorter);
    nox::AnnotationRange const range = nox::find_range(layout.tokens[1], layout.list);

    struct Case {
        std::uint32_t begin, end;
        char const* uri;
        InsertionPoint::Code code;
        nox::Annotation* annotation;
    };
    // With the name X, 3-8 is already there and 3-5 is covered by the longer X, so nothing is
    // added. 3-11 outgrows the old X and goes before it, not before Long, because Long ends at 11
    // and not at 8. For a new name the ends decide: 3-6 passes Long and X, which end later, and
    // stops at Short. 3-4 contains none of the three and lands on the token.
    for (Case const& c : std::vector<Case>{
             {3, 8, "X", InsertionPoint::existing, x},
             {3, 5, "X", InsertionPoint::ignore, nullptr},
             {3, 11, "X", InsertionPoint::add_new, x},
             // a new URI goes before the first concept of the run it contains
             {3, 8, "New", InsertionPoint::add_new, x},
             {3, 6, "New", InsertionPoint::add_new, shorter},
             {3, 4, "New", InsertionPoint::add_new, layout.tokens[1]},
             {3, 11, "New", InsertionPoint::add_new, long_one},
         }) {
        InsertionPoint const point = nox::find_insertion_point(range, c.begin, c.end, c.uri);
        EXPECT_EQ(point.code, c.code) << c.uri << ' ' << c.begin << ' ' << c.end;
        EXPECT_EQ(point.annotation, c.annotation) << c.uri << ' ' << c.begin << ' ' << c.end;
    }

    // A same-URI concept ending earlier: before the earliest concept with its
    // end directly before it.
    Layout second;
    // Other and X both end at 8. The new X ends at 11, so it must precede both of them to keep
    // longer concepts first, and the answer is Other rather than X.
    auto* other = second.mark(1, 2, "Other");
    auto* second_x = second.mark(1, 2, "X");
    ASSERT_EQ(other->next, second_x);
    InsertionPoint const point = nox::find_insertion_point(nox::find_range(second.tokens[1], second.list), 3, 11, "X");
    EXPECT_EQ(point.code, InsertionPoint::add_new);
    EXPECT_EQ(point.annotation, other);

    // A range of two nulls has no annotation to insert before, so the answer holds null.
    EXPECT_EQ(nox::find_insertion_point({}, 0, 2, "X").annotation, nullptr);
    // An empty run is written as the same token twice. There is nothing to compare with, so the
    // new concept goes directly before that token.
    InsertionPoint const empty_run = nox::find_insertion_point({layout.tokens[0], layout.tokens[0]}, 0, 2, "X");
    EXPECT_EQ(empty_run.code, InsertionPoint::add_new);
    EXPECT_EQ(empty_run.annotation, layout.tokens[0]);
}

// Holds insertion_point_before, which takes the place and the list, to the answers of find_range
// followed by find_insertion_point. A change to the rules in one of them has to be made in the
// other too.
TEST(ConceptPlacement, TheOneWalkDecisionAnswersAsTheRangeAndItsSearch)
{
    // Runs of several names and spans before the tokens, in the order the
    // collector keeps (longest first) and in others.
    struct Mark {
        int first, last;
        char const* uri;
    };
    // The first entry leaves the runs empty. The fourth puts a longer X behind a shorter one, and
    // the fifth puts two other names with the same end before X, which is the case where the
    // insertion point moves back over equal ends.
    std::vector<std::vector<Mark>> const layouts = {
        {},
        {{1, 1, "X"}},
        {{1, 3, "X"}, {1, 2, "X"}, {1, 1, "Y"}},
        {{1, 2, "Y"}, {1, 2, "X"}, {1, 3, "X"}, {1, 1, "X"}},
        {{1, 2, "Y"}, {1, 2, "Z"}, {1, 2, "X"}, {1, 1, "X"}},
        {{0, 1, "X"}, {0, 0, "Y"}, {1, 1, "X"}, {1, 2, "Z"}, {2, 3, "X"}, {3, 3, "Y"}},
        {{0, 3, "Z"}, {0, 3, "Y"}, {0, 2, "X"}, {2, 2, "X"}, {2, 3, "X"}, {2, 3, "Y"}},
    };
    // 4 and 7 fall inside tokens, so spans that match no token border are compared as well.
    // Leaving out pairs with end <= begin keeps 17 of the 25 spans.
    std::vector<std::uint32_t> const begins = {0, 3, 4, 6, 9};
    std::vector<std::uint32_t> const ends = {2, 5, 7, 8, 11};
    for (std::size_t n = 0; n < layouts.size(); ++n) {
        Layout layout;
        for (Mark const& mark : layouts[n]) {
            layout.mark(mark.first, mark.last, mark.uri);
        }
        // Starts at the head and runs through the tail, so the place can be the sentence concept,
        // a concept inside a run, a token or an end marker. The span asked for need not begin at
        // the place.
        for (nox::Annotation* place = layout.list.head; place != nullptr; place = place->next) {
            for (char const* uri : {"X", "Y", "Z"}) {
                for (std::uint32_t const begin : begins) {
                    for (std::uint32_t const end : ends) {
                        if (end <= begin) {
                            continue;
                        }
                        InsertionPoint const expected =
                            nox::find_insertion_point(nox::find_range(place, layout.list), begin, end, uri);
                        InsertionPoint const found = nox::insertion_point_before(place, layout.list, begin, end, uri);
                        EXPECT_EQ(found.code, expected.code)
                            << "layout " << n << ", place at " << place->begin << " type " << place->type << ", " << uri
                            << ' ' << begin << '-' << end;
                        EXPECT_EQ(found.annotation, expected.annotation)
                            << "layout " << n << ", place at " << place->begin << " type " << place->type << ", " << uri
                            << ' ' << begin << '-' << end;
                    }
                }
            }
        }
    }
}

// A concept counts as bigger when it has the same name, begins before the given begin and ends
// after it. X spans 0-8 and so contains 3. Y begins at 3 itself and does not count, and at 9 X has
// already ended.
TEST(ConceptPlacement, HasBiggerConceptsContainsTheBeginStrictly)
{
    Layout layout;
    auto* outer = layout.mark(0, 2, "X");
    layout.mark(1, 3, "Y");
    AnnotationPosition const at(layout.tokens[1]);
    EXPECT_EQ(nox::has_bigger_concepts(at, 3, 5, "X"), outer);
    EXPECT_EQ(nox::has_bigger_concepts(at, 3, 5, "Y"), nullptr) << "same begin";
    EXPECT_EQ(nox::has_bigger_concepts(at, 3, 5, "Z"), nullptr);
    EXPECT_EQ(nox::has_bigger_concepts(AnnotationPosition(layout.tokens[3]), 9, 11, "X"), nullptr)
        << "ends before the begin";
}

// ClassBounds keeps, for the class a name falls into, how long its concepts are and how far they
// reach, so that a search can stop early or be left out. The marks are X 0-5, X 3-11 and Y 6-8.
TEST(ConceptPlacement, TheBoundedSearchForABiggerConceptAnswersAsTheWalkToTheHead)
{
    Layout layout;
    layout.mark(0, 1, "X");
    layout.mark(1, 3, "X");
    layout.mark(2, 2, "Y");
    nox::ClassBounds bounds;
    nox::longest_concepts(layout.list, bounds);
    std::uint32_t longest = 0;
    for (nox::ClassBound const& bound : bounds.classes) {
        longest = std::max(longest, bound.longest);
    }
    EXPECT_EQ(longest, 8u) << "the head is not counted, the longest of the others is";
    // The expected bounds need X, Y and Z to fall into different classes. If Z shared a class with
    // X or Y, its bound would not be 0.
    std::size_t const x = nox::span_class("X");
    std::size_t const y = nox::span_class("Y");
    std::size_t const z = nox::span_class("Z");
    EXPECT_EQ(bounds.longest(x), 8u);
    EXPECT_EQ(bounds.longest(y), 2u) << "a name's class bounds only its own concepts";
    EXPECT_EQ(bounds.longest(z), 0u);
    EXPECT_EQ(bounds.longest(nox::span_class("Sentence")), 0u) << "the head is not counted";
    // X [0,5) and X [3,11): the latest begin 3, ending at 11; before it one ending at 5.
    EXPECT_EQ(bounds.classes[x].latest, 3u);
    EXPECT_EQ(bounds.classes[x].ends_at, 11u);
    EXPECT_EQ(bounds.classes[x].ends_before, 5u);
    EXPECT_EQ(bounds.furthest_before(x, 3), 5u) << "the concept beginning at 3 cannot contain 3";
    EXPECT_EQ(bounds.furthest_before(x, 4), 11u);
    // This is an upper limit and not the exact end: the only X beginning before 1 ends at 5, yet
    // 11 is answered. Too large a limit costs a needless search, while too small a one would hide
    // a concept.
    EXPECT_EQ(bounds.furthest_before(x, 1), 11u) << "before the latest begin every end counts";
    EXPECT_EQ(bounds.furthest_before(y, 7), 8u);
    EXPECT_EQ(bounds.furthest_before(z, 7), 0u);
    // Asks whether a concept of the class begins at or after the offset. The latest X begins at 3,
    // so 3 still counts and 4 does not.
    EXPECT_TRUE(bounds.any_from(x, 3));
    EXPECT_FALSE(bounds.any_from(x, 4));
    EXPECT_FALSE(bounds.any_from(y, 9));
    for (nox::Token* token : layout.tokens) {
        // The head's name is tried too. The bounds leave the head out, so its class has the bound
        // 0, and the bounded search must still answer as the full walk does.
        for (std::string const uri : {"X", "Y", "Z", "Sentence"}) {
            // The second offset lies inside the token, where a concept beginning with the token
            // starts strictly earlier. Y 6-8 does not count at 6 but can at 7.
            for (unsigned const begin : {token->begin, token->begin + 1}) {
                AnnotationPosition const at(token);
                nox::Concept* const walked = nox::has_bigger_concepts(at, begin, begin + 1, uri);
                EXPECT_EQ(nox::has_bigger_concepts(at, begin, uri, layout.list, longest), walked)
                    << uri << " at " << begin;
                EXPECT_EQ(nox::has_bigger_concepts(at, begin, uri, layout.list, bounds.longest(nox::span_class(uri))),
                          walked)
                    << uri << " at " << begin << ", bound of its class";
                // If no concept of the class that begins earlier reaches past begin, only the head
                // can still contain it, and looking at the head replaces the walk. For Y at 9 the
                // limit is 8, so this holds; for X at 6 it is 11, so the walk is needed.
                if (bounds.furthest_before(nox::span_class(uri), begin) <= begin) {
                    EXPECT_EQ(nox::head_containing(layout.list, begin, uri), walked)
                        << uri << " at " << begin << ", none of its class before it ends after it";
                }
            }
        }
    }
    // The bound ends the walk: with a bound too small the outer X is not seen.
    AnnotationPosition const third(layout.tokens[2]);
    // Shows first that the full walk finds an X here, so that the null below can only come from
    // the bound. X 3-11 begins 3 before offset 6, which is further back than a bound of 1 allows.
    ASSERT_NE(nox::has_bigger_concepts(third, 6, 7, "X"), nullptr);
    EXPECT_EQ(nox::has_bigger_concepts(third, 6, "X", layout.list, 1), nullptr);
}

// A lone line feed is enough for a hit, no carriage return is needed. It is byte 2 of the text, so
// 0-2 misses it and 0-3 includes it.
TEST(ConceptPlacement, HasCrlfReadsTheTextBytes)
{
    velmor_test::AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    EXPECT_FALSE(nox::has_crlf(document, 0, 10)) << "no text";
    std::string const text = "ab\ncd";
    // The document only points into the local string, which therefore has to stay alive and
    // unchanged while the cases run.
    document.text = text.c_str();
    document.text_length = text.size();
    struct Case {
        unsigned begin, end;
        bool expected;
    };
    // The text has 5 bytes. Ends such as 100 lie behind it and must be cut to its length, and
    // 50-60 begins behind it and finds nothing.
    for (Case const& c : std::vector<Case>{{0, 2, false},
                                           {0, 3, true},
                                           {2, 3, true},
                                           {3, 3, false},
                                           {3, 100, false},
                                           {1, 100, true},
                                           {50, 60, false}}) {
        EXPECT_EQ(nox::has_crlf(document, c.begin, c.end), c.expected) << c.begin << ' ' << c.end;
    }
    // The string is destroyed before the document, because it was declared later. Clearing the
    // pointer keeps the document from holding a dangling one while it is torn down.
    document.text = nullptr;
}
