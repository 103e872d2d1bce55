/*
 * Checks how annotations are laid out, linked, queried and freed. Sentences are built through the
 * shared layout helpers: each stands in the document's list and owns an inner list of concepts,
 * tokens and markers, while an optional index maps begin offsets to sentences. Other tests set up
 * single annotations on the stack, or bare lists of heap nodes, to pin down ids, parents, marker
 * order and relinking. Lists link raw pointers, so a node that is unlinked must be deleted by hand
 * and the rest go through destroy_annotations.
 */
#include "document/annotation.hpp"

#include "support/fresh_thread.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using velmor_test::lay_out_sentence;
using velmor_test::mark_concept;
using velmor_test::tokens_in;

// Gives each test an empty document and an empty index. The index holds plain pointers into the
// document's sentences; declared second, it is destroyed first, before the document it points
// into.
class SentenceLayout : public ::testing::Test {
protected:
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
    nox::SentenceIndex index;
};

// Follows one sentence from its text to the finished list, its offsets and its index entry.
TEST_F(SentenceLayout, ThreeTokensReadAsTheFixedLayout)
{
    // The text is placed at offset 10 and starts with two spaces, so "New" begins at 12; the 14
    // characters of "New York rocks" then end at 26. The sentence is asked for from 10 but takes
    // its begin from the first token.
    nox::Sentence* const sentence =
        lay_out_sentence(*document, velmor_test::tokens_of("  New York rocks", 10), &index, 10, 26);
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(document->head, sentence);
    EXPECT_EQ(sentence->begin, 12u);
    EXPECT_EQ(sentence->end, 26u);
    EXPECT_TRUE(sentence->changed);
    EXPECT_EQ(sentence->flags, 0u);

    std::vector<std::uint32_t> types;
    for (nox::Annotation* a : sentence->annotations) {
        types.push_back(a->type);
    }
    // The fixed order is the concept over the whole sentence, the three tokens, that concept's end
    // marker, and the closing annotation. The casts below rely on it: the head is read as a
    // Concept and the node before the tail as an EndAnnotation.
    EXPECT_EQ(types, (std::vector<std::uint32_t>{2, 3, 3, 3, 4, 5}));

    auto* const whole = static_cast<nox::Concept*>(sentence->annotations.head);
    EXPECT_EQ(whole->uri, "Sentence");
    EXPECT_EQ(whole->begin, 12u);
    EXPECT_EQ(whole->end, 26u);
    auto* const end_marker = static_cast<nox::EndAnnotation*>(sentence->annotations.tail->prev);
    // Concept and marker refer to each other: the concept points to its marker, and the marker
    // lists the concepts that end there. Both links have to be kept in step.
    EXPECT_EQ(whole->end_marker, end_marker);
    EXPECT_EQ(end_marker->concepts, (std::vector<nox::Annotation*>{whole}));
    // The marker and the tail have no width: they begin and end at the sentence's end.
    EXPECT_EQ(end_marker->begin, 26u);
    EXPECT_EQ(end_marker->end, 26u);
    EXPECT_EQ(sentence->annotations.tail->begin, 26u);
    EXPECT_EQ(sentence->annotations.tail->end, 26u);

    ASSERT_EQ(index.size(), 1u);
    // The key is the begin after the leading spaces were dropped, 12 and not the 10 passed in.
    EXPECT_EQ(index[0].first, 12u);
    EXPECT_EQ(index[0].second.sentence, sentence);
    // The entry points at the sentence's own list, not at a copy, so it holds just as long as the
    // sentence lives.
    EXPECT_EQ(index[0].second.annotations, &sentence->annotations);
}

// Text of spaces alone gives no tokens: the caller gets null, and neither the document's list nor
// the index keeps a trace of the attempt.
TEST_F(SentenceLayout, ASentenceWithoutTokensIsRemoved)
{
    nox::Sentence* const first = lay_out_sentence(*document, "one", 0, &index);
    EXPECT_EQ(lay_out_sentence(*document, "   ", 4, &index), nullptr);
    EXPECT_EQ(document->head, first);
    EXPECT_EQ(document->tail, first);
    EXPECT_EQ(index.size(), 1u);
}

// The count is in tokens, not in list nodes: concepts and markers on the way are stepped over.
// Running off either end, a count below one and an empty position all give null.
TEST_F(SentenceLayout, FindNextAndPreviousToken)
{
    nox::Sentence* const sentence = lay_out_sentence(*document, "a b c");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    mark_concept(*sentence, tokens[1], tokens[1], "Middle"); // a concept and an end marker between tokens
    using Position = nox::AnnotationPosition;

    // The nodes in between are the "Middle" concept before "b" and its marker after it, so one
    // token on from "a" is two links away.
    EXPECT_EQ(nox::find_next_token(Position(tokens[0]), 1), tokens[1]);
    EXPECT_EQ(nox::find_next_token(Position(tokens[0]), 2), tokens[2]);
    EXPECT_EQ(nox::find_next_token(Position(tokens[1]), 1), tokens[2]);
    EXPECT_EQ(nox::find_next_token(Position(tokens[2]), 1), nullptr);
    EXPECT_EQ(nox::find_next_token(Position(tokens[0]), 3), nullptr);
    EXPECT_EQ(nox::find_next_token(Position(tokens[0]), 0), nullptr);
    EXPECT_EQ(nox::find_next_token(Position(), 1), nullptr);

    EXPECT_EQ(nox::find_previous_token(Position(tokens[2]), 1), tokens[1]);
    EXPECT_EQ(nox::find_previous_token(Position(tokens[2]), 2), tokens[0]);
    EXPECT_EQ(nox::find_previous_token(Position(tokens[0]), 1), nullptr);
    EXPECT_EQ(nox::find_previous_token(Position(tokens[1]), -1), nullptr);
    EXPECT_EQ(nox::find_previous_token(Position(), 1), nullptr);
    // Starting from the tail also works: the search passes the sentence concept's end marker and
    // stops at "c".
    EXPECT_EQ(nox::find_previous_token(Position(sentence->annotations.tail), 1), tokens[2]);
}

// "New York" covers offsets 0 to 8, from the first token's begin to the last token's end.
TEST_F(SentenceLayout, MarkedConceptsStandBeforeTheirFirstAnnotationAndEndInAMarker)
{
    nox::Sentence* const sentence = lay_out_sentence(*document, "New York rocks");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    nox::Concept* const city = mark_concept(*sentence, tokens[0], tokens[1], "City");
    EXPECT_EQ(city->begin, 0u);
    EXPECT_EQ(city->end, 8u);
    EXPECT_EQ(city->next, tokens[0]);
    // The sentence concept also begins at 0. The new concept goes directly before its first token,
    // hence after the wider concept that encloses it.
    EXPECT_EQ(city->prev, sentence->annotations.head);
    ASSERT_EQ(tokens[1]->next, city->end_marker);
    // The marker sits between "York" and "rocks", so a forward walk meets the concept's end before
    // the next token.
    EXPECT_EQ(city->end_marker->next, tokens[2]);
    EXPECT_EQ(city->end_marker->begin, 8u);
}

TEST(Annotations, TokenIdsStaySortedWithDuplicates)
{
    nox::Token token("word", 0, 4);
    // The order of pushes is mixed on purpose, with 5 given twice. 0x90000000 has its top bit set:
    // compared as a signed number it would sort before 1, so its place at the end shows that ids
    // compare as unsigned.
    for (std::uint32_t id : {5u, 3u, 5u, 0x90000000u, 1u}) {
        token.push(id);
    }
    EXPECT_EQ(token.ids, (std::vector<std::uint32_t>{1, 3, 5, 5, 0x90000000u}));
    EXPECT_TRUE(token.has(5));
    EXPECT_TRUE(token.has(0x90000000u));
    // 4 and 6 lie directly beside the stored 5, where a search that accepts the nearest position
    // would wrongly report a match.
    EXPECT_FALSE(token.has(4));
    EXPECT_FALSE(token.has(6));
}

// Unlike a token, a concept holds a single id: the second push replaces the first. Deletion is a
// flag that masks the id without erasing it, so clearing the flag brings 9 back.
TEST(Annotations, ConceptIdIsHiddenWhileDeleted)
{
    nox::Concept concept_("X", 0, 1);
    concept_.push(7);
    concept_.push(9);
    EXPECT_FALSE(concept_.has(7));
    EXPECT_TRUE(concept_.has(9));
    concept_.flags.set(nox::concept_deleted);
    EXPECT_FALSE(concept_.has(9));
    EXPECT_TRUE(concept_.is_deleted());
    concept_.flags.reset(nox::concept_deleted);
    EXPECT_TRUE(concept_.has(9));
    EXPECT_THROW(concept_.flags.test(6), std::out_of_range);
}

// A push on these types is accepted and has no effect, so code that walks a mixed list can call it
// through the base class without checking the type first.
TEST(Annotations, MarkersAndSentencesKeepNoIds)
{
    nox::EndAnnotation end_marker(3);
    nox::EndOfStream end_of_stream(3);
    nox::Sentence sentence(0, 3);
    for (nox::Annotation* a : std::vector<nox::Annotation*>{&end_marker, &end_of_stream, &sentence}) {
        a->push(1);
        EXPECT_FALSE(a->has(1));
        EXPECT_FALSE(a->requires_match(true));
        EXPECT_FALSE(a->requires_match());
    }
}

// The concepts share the end 9, so a larger begin means a shorter one, and the innermost come
// first. On equal begins the newer goes ahead: A, B, C, D with begins 2, 7, 2, 0 give B, C, A, D.
TEST(Annotations, EndMarkerOrdersConceptsByBeginLargestFirst)
{
    nox::Concept a("A", 2, 9);
    nox::Concept b("B", 7, 9);
    nox::Concept c("C", 2, 9);
    nox::Concept d("D", 0, 9);
    nox::Concept e("E", 7, 9);
    nox::EndAnnotation end_marker(9);
    for (nox::Concept* concept_ : {&a, &b, &c, &d}) {
        end_marker.add(concept_);
    }
    EXPECT_EQ(end_marker.concepts, (std::vector<nox::Annotation*>{&b, &c, &a, &d}));
    end_marker.add(&e);
    EXPECT_EQ(end_marker.concepts, (std::vector<nox::Annotation*>{&e, &b, &c, &a, &d}))
        << "the begin of the first: goes first";
}

// The parent list is optional and is created by the first valid add. Null, the concept itself and
// a parent already present are ignored, and removing an absent parent does nothing.
TEST(Annotations, Parents)
{
    nox::Concept child("Child", 0, 1);
    nox::Concept parent("Parent", 0, 2);
    nox::Concept other("Other", 0, 3);
    EXPECT_FALSE(nox::has_parent(&child, &parent));
    nox::add_parent(&child, nullptr);
    nox::add_parent(&child, &child);
    EXPECT_FALSE(child.parents.has_value());
    nox::add_parent(&child, &parent);
    nox::add_parent(&child, &other);
    nox::add_parent(&child, &parent);
    EXPECT_EQ(*child.parents, (std::vector<nox::Concept*>{&parent, &other}));
    EXPECT_FALSE(nox::has_parent(&child, nullptr));
    nox::remove_parent(&child, &parent);
    nox::remove_parent(&child, &parent);
    EXPECT_EQ(*child.parents, (std::vector<nox::Concept*>{&other}));
    nox::remove_parent(&child, &other);
    // Removing the last parent leaves an empty list, not an unset one, so callers have to handle
    // both states as "no parents".
    ASSERT_TRUE(child.parents.has_value());
    EXPECT_TRUE(child.parents->empty());
    EXPECT_FALSE(nox::has_parent(&child, &other));
    nox::add_parent(&child, &parent);
    EXPECT_EQ(*child.parents, (std::vector<nox::Concept*>{&parent}));
}

// Properties are looked up on the token itself ("Cap") and on its morphological readings ("giv").
TEST(Annotations, TokenPropertyAndPartOfSpeechQueries)
{
    nox::Token token("Anna", 0, 4);
    token.properties.insert("Cap");
    token.morph_data.emplace_back("Prop-Std", "Anna", 1.0);
    token.morph_data.edit().back().properties.push_back("giv");
    EXPECT_TRUE(nox::has_property(token, "Cap"));
    EXPECT_TRUE(nox::has_property(token, "giv"));
    EXPECT_FALSE(nox::has_property(token, "fam"));
    EXPECT_TRUE(nox::has_pos(&token, 0x4000000u));
    EXPECT_TRUE(nox::has_pos(&token, 0x4000005u)); // same group
    EXPECT_FALSE(nox::has_pos(&token, 0x200000u));
    // A string query matches as a prefix of the reading's tag: "Prop-" fits "Prop-Std", while a
    // query longer than the tag does not.
    EXPECT_TRUE(nox::has_pos(&token, std::string("Prop-")));
    EXPECT_FALSE(nox::has_pos(&token, std::string("Prop-Std-Long")));
}

// A position refers to a node, not to an index, so inserting in front of it leaves it on the same
// node and std::prev finds the newcomer.
TEST(RawPtrList, InsertUnlinkAndPositionsStayValid)
{
    nox::AnnotationCollection list;
    auto* const first = new nox::Token("a", 0, 1);
    auto* const second = new nox::Token("b", 2, 3);
    auto* const third = new nox::Token("c", 4, 5);
    list.push_back(second);
    list.insert_before(second, first);
    list.insert(list.end(), third);
    nox::AnnotationPosition const kept(second);
    auto* const middle = new nox::Concept("M", 2, 3);
    list.insert_after(first, middle);
    EXPECT_EQ(*kept, second);
    EXPECT_EQ(*std::prev(kept), middle);

    std::vector<nox::Annotation*> order(list.begin(), list.end());
    EXPECT_EQ(order, (std::vector<nox::Annotation*>{first, middle, second, third}));
    // Taking out the head and then the tail covers both ends of the list. Unlinking clears the
    // node's links but does not free it, which is why both are deleted by hand before the
    // remaining two are destroyed with the list.
    list.unlink(first);
    list.unlink(third);
    EXPECT_EQ(list.head, middle);
    EXPECT_EQ(list.tail, second);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(middle->prev, nullptr);
    EXPECT_EQ(second->next, nullptr);
    delete first;
    delete third;
    nox::destroy_annotations(list);
    EXPECT_TRUE(list.empty());
}

// Moving relinks the same nodes, so the checks compare pointers. With a cut at 1 and one node
// already in the other list, t0 stays behind and the other list reads o, t1, t2.
TEST(RawPtrList, MovesATailToAnotherList)
{
    struct Case {
        char const* name;
        int from;     // index of the first element moved
        int existing; // elements already in the other list
    };
    Case const cases[] = {
        {"the whole list into an empty one", 0, 0},
        {"a middle cut after one element", 1, 1},
        {"only the tail", 2, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        nox::AnnotationCollection list;
        nox::AnnotationCollection other;
        std::vector<nox::Annotation*> made;
        for (int i = 0; i < 3; ++i) {
            made.push_back(new nox::Token("t", 2 * i, 2 * i + 1));
            list.push_back(made.back());
        }
        std::vector<nox::Annotation*> kept;
        for (int i = 0; i < c.existing; ++i) {
            kept.push_back(new nox::Token("o", 0, 1));
            other.push_back(kept.back());
        }
        list.move_tail_to(made[c.from], other);

        std::vector<nox::Annotation*> expected_list(made.begin(), made.begin() + c.from);
        std::vector<nox::Annotation*> expected_other = kept;
        expected_other.insert(expected_other.end(), made.begin() + c.from, made.end());
        EXPECT_EQ(std::vector<nox::Annotation*>(list.begin(), list.end()), expected_list);
        EXPECT_EQ(std::vector<nox::Annotation*>(other.begin(), other.end()), expected_other);
        // Backward links agree with the forward ones.
        std::vector<nox::Annotation*> backward;
        for (nox::Annotation* at = other.tail; at != nullptr; at = at->prev) {
            backward.insert(backward.begin(), at);
        }
        EXPECT_EQ(backward, expected_other);
        // When the whole list has moved, its tail must be null; otherwise the list would still
        // reach nodes that the other one now owns, and destroying both would free them twice.
        EXPECT_EQ(list.tail, expected_list.empty() ? nullptr : expected_list.back());
        if (list.tail != nullptr) {
            EXPECT_EQ(list.tail->next, nullptr);
        }
        nox::destroy_annotations(list);
        nox::destroy_annotations(other);
    }
}

// Covers both levels of nesting: one sentence with 100000 tokens, and a document with 40000
// further sentences. Even the shorter list would leave a recursive walk fewer than seven bytes of
// stack per node, since 262144 / 40000 is about 6.5.
TEST(Annotations, DestroyingALongDocumentIsIterative)
{
    // On a 256 KB stack: long enough to overflow it if a list were freed
    // recursively (a frame or more per token or sentence).
    velmor_test::run_on_small_stack(256 << 10, [] {
        auto document = nox::make_annotation_collection();
        std::vector<velmor_test::PlacedToken> tokens;
        tokens.reserve(100000);
        for (std::uint32_t i = 0; i < 100000; ++i) {
            tokens.push_back({"w", 2 * i, 2 * i + 1});
        }
        ASSERT_NE(lay_out_sentence(*document, tokens), nullptr);
        for (std::uint32_t i = 0; i < 40000; ++i) {
            // The last long-sentence token ends at 199999, so these one-letter sentences start at
            // 200000 and follow it without overlap.
            lay_out_sentence(*document, "x", 200000 + 2 * i);
        }
        document.reset(); // the sanitizer build checks that every annotation is freed exactly once
    });
}

} // namespace
