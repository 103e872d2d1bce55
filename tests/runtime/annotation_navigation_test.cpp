#include "runtime/annotation_navigation.hpp"

#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using velmor_test::lay_out_sentence;
using velmor_test::tokens_in;

namespace {

// Three sentences "a b c", "d e", "f" at byte offsets 2, 10 and 20 (the text
// begins with two blanks).
struct Document {
    Document()
    {
        first = lay_out_sentence(*annotations, "a b c", 2, &index);
        second = lay_out_sentence(*annotations, "d e", 10, &index);
        third = lay_out_sentence(*annotations, "f", 20, &index);
    }
    std::shared_ptr<nox::AnnotationCollection> annotations = nox::make_annotation_collection();
    nox::SentenceIndex index;
    nox::Sentence* first;
    nox::Sentence* second;
    nox::Sentence* third;
};

} // namespace

TEST(AnnotationNavigation, MovesBetweenSentences)
{
    Document doc;
    struct Case {
        nox::Sentence* from;
        int n;
        nox::Sentence* forward;
        nox::Sentence* backward;
        nox::Sentence* to;
    };
    Case const cases[] = {
        {doc.second, 0, doc.second, doc.second, doc.second},
        {doc.first, 1, doc.second, nullptr, doc.second},
        {doc.first, 2, doc.third, nullptr, doc.third},
        {doc.first, 3, nullptr, nullptr, nullptr},
        {doc.third, -1, nullptr, nullptr, doc.second},
        {doc.third, -2, nullptr, nullptr, doc.first},
        {doc.second, -5, nullptr, nullptr, nullptr},
        {doc.second, INT_MIN, nullptr, nullptr, nullptr},
        {nullptr, 0, nullptr, nullptr, nullptr},
        {nullptr, 1, nullptr, nullptr, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(nox::move_forward_sentence(c.from, c.n), c.forward);
        EXPECT_EQ(nox::move_backward_sentence(c.from, c.n), c.backward);
        EXPECT_EQ(nox::move_to_sentence(c.from, c.n), c.to);
    }
    // A negative count is a huge unsigned one: it runs off the list.
    EXPECT_EQ(nox::move_forward_sentence(doc.first, -1), nullptr);
    EXPECT_EQ(nox::move_backward_sentence(doc.third, -1), nullptr);
}

TEST(AnnotationNavigation, SentenceOfAByteOffset)
{
    Document doc;
    struct Case {
        std::uint32_t offset;
        nox::Sentence* expected;
    };
    Case const cases[] = {
        {0, doc.first},                                     // whatever the first sentence's start
        {1, nullptr},                                       // in the blanks before it
        {2, doc.first},   {6, doc.first},   {8, doc.first}, // the gap after a sentence
        {10, doc.second}, {19, doc.second}, {20, doc.third}, {500, doc.third},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.offset);
        nox::SentenceInfo const* info = nox::get_sentence(doc.index, c.offset);
        if (c.expected == nullptr) {
            EXPECT_EQ(info, nullptr);
        } else {
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->sentence, c.expected);
            EXPECT_EQ(info->annotations, &c.expected->annotations);
        }
    }
    EXPECT_EQ(nox::get_sentence(nox::SentenceIndex{}, 0), nullptr);
}

TEST(AnnotationNavigation, CountsTokens)
{
    Document doc;
    nox::AnnotationCollection& list = doc.first->annotations;
    auto const tokens = tokens_in(*doc.first);
    // A concept over "b c": counting from it to its end marker sees two tokens.
    nox::Concept* concept_ = velmor_test::mark_concept(*doc.first, tokens[1], tokens[2], "X");
    EXPECT_EQ(nox::count_tokens(nox::AnnotationPosition(concept_), nox::AnnotationPosition(concept_->end_marker)), 2u);
    EXPECT_EQ(nox::count_tokens(list.begin(), list.end()), 3u);
    EXPECT_EQ(nox::count_tokens(list.begin(), list.begin()), 0u);
}

TEST(AnnotationNavigation, MovesBetweenTokens)
{
    Document doc;
    nox::AnnotationCollection& list = doc.first->annotations;
    auto const tokens = tokens_in(*doc.first); // a b c
    // A concept over "c", placed before it.
    nox::Concept* before_c = velmor_test::mark_concept(*doc.first, tokens[2], tokens[2], "X");
    nox::Annotation* const sentence_concept = list.head;
    struct Case {
        nox::Annotation* from;
        int n;
        nox::Annotation* expected;
    };
    Case const cases[] = {
        {tokens[0], 0, tokens[0]},       {before_c, 0, before_c},
        {tokens[0], 1, tokens[1]},       {tokens[1], 1, before_c}, // every annotation counts forwards
        {tokens[2], 1, tokens[2]->next},                           // the end marker
        {tokens[2], 10, nullptr},                                  // past the end
        {tokens[1], -1, tokens[0]},      {tokens[2], -2, tokens[0]},
        {before_c, -1, tokens[0]},       // from a concept before c: the second token before c
        {tokens[0], -1, nullptr},        // reaches the sentence concept at the head
        {sentence_concept, -1, nullptr}, // starts at the head
        {tokens[2], -3, nullptr},        {nullptr, 1, nullptr},
        {nullptr, -1, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.n);
        nox::AnnotationPosition position(c.from);
        nox::AnnotationPosition const result = nox::move_to_token(list, position, c.n);
        EXPECT_EQ(result.current, c.expected);
        EXPECT_EQ(position.current, c.expected);
    }
}
