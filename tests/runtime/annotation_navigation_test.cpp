/*
 * Checks three things on small hand-built documents: walking sentences and annotations, turning
 * guessed readings inside entities into proper names, and marking concepts deleted by scope. The
 * navigation cases are tables of a start, a count or offset and the expected result, run in loops
 * that trace the count or offset on failure. The entity and scope cases lay out a sentence, link
 * concepts around its tokens, run a pass and inspect what changed. That order matters: concepts
 * need tokens to attach to, and the pass acts on the flags and readings set before it starts.
 */
#include "runtime/annotation_navigation.hpp"

#include "runtime/domain_facade.hpp"
#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using velmor_test::lay_out_sentence;
using velmor_test::mark_concept;
using velmor_test::tokens_in;

namespace {

// Three sentences "a b c", "d e", "f" at byte offsets 2, 10 and 20 (the text
// begins with two blanks).
struct Document {
    // The sentences go in by ascending offset. The list and the index are constructed before this
    // body runs; the three pointers get their values only here.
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
    // The result columns treat the count differently. The forward and backward calls take it as a
    // number of steps, while move_to_sentence picks the direction from its sign: from third, -2
    // gives first, though both one-way calls give null. INT_MIN is here because its negation does
    // not fit in an int, so a plain -n would overflow.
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
    // From 2 on, an offset belongs to the last sentence that begins at or before it, so 19 still
    // gives second and 500 gives third. Offset 0 is special: it gives first although that sentence
    // begins at 2.
    Case const cases[] = {
        {0, doc.first},                                     // whatever the first sentence's start
        {1, nullptr},                                       // in the blanks before it
        {2, doc.first},   {6, doc.first},   {8, doc.first}, // the gap after a sentence
        {10, doc.second}, {19, doc.second}, {20, doc.third}, {500, doc.third},
    };
    // ASSERT_NE returns from this lambda only, so a null entry is not dereferenced and the
    // remaining cases still run. The last check compares addresses: the entry must point at the
    // sentence's own list, not at a copy.
    auto const check = [](nox::SentenceInfo const* info, nox::Sentence* expected) {
        if (expected == nullptr) {
            EXPECT_EQ(info, nullptr);
        } else {
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->sentence, expected);
            EXPECT_EQ(info->annotations, &expected->annotations);
        }
    };
    std::size_t kept = 0; // a hint kept from case to case
    for (Case const& c : cases) {
        SCOPED_TRACE(c.offset);
        check(nox::get_sentence(doc.index, c.offset), c.expected);
        check(nox::get_sentence(doc.index, c.offset, kept), c.expected);
        // Whatever the hint, the same entry.
        for (std::size_t hint = 0; hint <= doc.index.size() + 1; ++hint) {
            SCOPED_TRACE(hint);
            // A copy goes in, so a call that updates its hint cannot disturb the loop counter.
            // With three sentences the hints run from 0 to 4, so 3 and 4 lie past the last entry.
            std::size_t given = hint;
            check(nox::get_sentence(doc.index, c.offset, given), c.expected);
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
    // The sentence's own concept and the end markers lie in this range too, yet only a, b and c
    // count.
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
    // The directions count different things. Forwards from b, one step lands on the concept before
    // c; backwards from c, two steps reach a, so the concept in between is not counted.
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
        // A fresh position for each case, because move_to_token moves the one it is given as well
        // as returning it; both must agree, also when the walk ends in null.
        nox::AnnotationPosition position(c.from);
        nox::AnnotationPosition const result = nox::move_to_token(list, position, c.n);
        EXPECT_EQ(result.current, c.expected);
        EXPECT_EQ(position.current, c.expected);
    }
}

namespace {

using ReadingTags = std::vector<std::string>;

// (stem, part of speech, tags) of every reading of a token.
std::vector<std::tuple<std::string, std::string, ReadingTags>> reading_summary(nox::Token const& token)
{
    // The stem comes first here, whereas the MorphData constructor and tagged_reading take the
    // part of speech first; expected tuples must follow this order.
    std::vector<std::tuple<std::string, std::string, ReadingTags>> out;
    for (nox::MorphData const& reading : token.morph_data) {
        out.emplace_back(reading.stem, reading.pos, reading.properties);
    }
    return out;
}

nox::MorphData tagged_reading(std::string const& pos, std::string const& stem, ReadingTags tags)
{
    nox::MorphData data(pos, stem, 0.0);
    data.properties = std::move(tags);
    return data;
}

} // namespace

TEST(EntityFixing, GuessedReadingsInsideEntitiesBecomeProperNames)
{
    auto const annotations = nox::make_annotation_collection();
    nox::Sentence* const sentence = lay_out_sentence(*annotations, "Ann Smithe met Bo Kell Ed", 0);
    auto const tokens = tokens_in(*sentence);
    // This reading has no guess tag, so it must stay unchanged although Person covers it.
    tokens[0]->morph_data = {tagged_reading("Prop-Std", "Ann", {})};
    tokens[1]->morph_data = {tagged_reading("Nn-Std", "smith", {"guess"}),
                             tagged_reading("V-Pres", "smithe", {"guess", "nf"})};
    tokens[2]->morph_data = {tagged_reading("V-Past", "meet", {"x"})};
    // Three tokens get the same readings under different concepts, so a difference in the result
    // comes from the concept. The guessed reading stands in the middle, which separates the effect
    // on readings before it from that on readings after it.
    for (nox::Token* token : {tokens[3], tokens[4], tokens[5]}) {
        token->morph_data = {tagged_reading("Nn-Std", "a", {"pl"}), tagged_reading("Adj", "b", {"nf", "guess"}),
                             tagged_reading("V-Inf", "c", {"past"})};
    }
    mark_concept(*sentence, tokens[0], tokens[1], "Person");
    mark_concept(*sentence, tokens[3], tokens[3], "Company");
    nox::Concept* const deleted = mark_concept(*sentence, tokens[4], tokens[4], "City");
    // City is an entity name, so this flag alone keeps Kell's readings as they were.
    deleted->flags.set(nox::concept_deleted);
    mark_concept(*sentence, tokens[5], tokens[5], "Place");

    nox::fix_entities(*annotations);

    using R = std::tuple<std::string, std::string, ReadingTags>;
    EXPECT_THAT(reading_summary(*tokens[0]), ::testing::ElementsAre(R{"Ann", "Prop-Std", {}}));
    // Both readings were guessed, so both take the token's text as stem; the identical results are
    // not merged.
    EXPECT_THAT(reading_summary(*tokens[1]),
                ::testing::ElementsAre(R{"Smithe", "Prop-Std", {}}, R{"Smithe", "Prop-Std", {}}));
    // The id has to change along with the name. The expected one comes from a reading built with
    // the same part of speech, so no fixed number is needed.
    EXPECT_EQ(tokens[1]->morph_data[0].pos_id, nox::MorphData("Prop-Std", "x", 0.0).pos_id);
    EXPECT_THAT(reading_summary(*tokens[2]), ::testing::ElementsAre(R{"meet", "V-Past", {"x"}}));
    // From the first guessed reading on, every reading loses its tags.
    EXPECT_THAT(reading_summary(*tokens[3]),
                ::testing::ElementsAre(R{"a", "Nn-Std", {"pl"}}, R{"Bo", "Prop-Std", {}}, R{"c", "V-Inf", {}}));
    // A deleted entity and a concept that is no entity are left alone.
    for (nox::Token* token : {tokens[4], tokens[5]}) {
        EXPECT_THAT(reading_summary(*token),
                    ::testing::ElementsAre(R{"a", "Nn-Std", {"pl"}}, R{"b", "Adj", {"nf", "guess"}},
                                           R{"c", "V-Inf", {"past"}}));
    }
}

TEST(EntityFixing, ConceptsOutsideSentencesAndWithoutTokens)
{
    // A concept directly in the given list is fixed even when deleted; a
    // concept with no token before its end marker changes nothing.
    auto const annotations = nox::make_annotation_collection();
    nox::Sentence* const sentence = lay_out_sentence(*annotations, "Xo Yo", 0);
    auto const tokens = tokens_in(*sentence);
    for (nox::Token* token : tokens) {
        token->morph_data = {tagged_reading("Nn", "n", {"guess"})};
    }
    nox::Concept* const person = mark_concept(*sentence, tokens[0], tokens[0], "Person");
    person->flags.set(nox::concept_deleted);
    nox::fix_entities(sentence->annotations);
    EXPECT_EQ(tokens[0]->morph_data[0].pos, "Prop-Std");
    EXPECT_EQ(tokens[1]->morph_data[0].pos, "Nn");

    // An entity whose end marker follows it directly covers no token.
    auto* const empty = new nox::Concept("Organization", tokens[1]->begin, tokens[1]->begin);
    // Both inserts go before the same token, so the order of the calls gives: empty, marker, Yo.
    // Swapped, the marker would stand before its own concept.
    sentence->annotations.insert_before(tokens[1], empty);
    auto* const end_marker = new nox::EndAnnotation(empty->end);
    sentence->annotations.insert_before(tokens[1], end_marker);
    end_marker->add(empty);
    empty->end_marker = end_marker;
    nox::fix_entities(*annotations);
    EXPECT_EQ(tokens[1]->morph_data[0].pos, "Nn");
    EXPECT_THAT(nox::entities_to_fix, ::testing::ElementsAre("City", "Company", "Organization", "Person"));
}

TEST(NamespaceActions, MarkTheScopesConceptsDeleted)
{
    velmor_test::AnalysedDocument run;
    nox::Blackboard& document = *run.document;
    document.annotations = nox::make_annotation_collection();
    nox::Sentence* const sentence = lay_out_sentence(*document.annotations, "a b c", 0);
    auto const tokens = tokens_in(*sentence);
    // Two concepts share the name Tmp, and aux overlaps both keep and other_tmp, so the results
    // show that marking goes by name and not by position or first match.
    nox::Concept* const tmp = mark_concept(*sentence, tokens[0], tokens[0], "Tmp");
    nox::Concept* const aux = mark_concept(*sentence, tokens[1], tokens[2], "Aux");
    nox::Concept* const keep = mark_concept(*sentence, tokens[2], tokens[2], "Keep");
    nox::Concept* const other_tmp = mark_concept(*sentence, tokens[1], tokens[1], "Tmp");

    auto const facade = std::make_shared<nox::DomainFacade>("d");
    facade->namespace_actions["entities"] = {"Tmp", "Aux"};
    facade->namespace_actions["grammar"] = {};
    facade->namespace_actions["last"] = {"Keep"};

    auto const deleted = [&] {
        std::vector<bool> flags;
        for (nox::Concept* c : {tmp, aux, keep, other_tmp}) {
            flags.push_back(c->is_deleted());
        }
        return flags;
    };
    // None of these may mark anything: grammar has an empty name list, Entities differs from the
    // key in case, and the other two have no entry.
    for (char const* scope : {"grammar", "Entities", "anaphora", ""}) {
        nox::apply_namespace_actions(scope, document, facade);
    }
    EXPECT_THAT(deleted(), ::testing::ElementsAre(false, false, false, false));
    nox::apply_namespace_actions("entities", document, facade);
    EXPECT_THAT(deleted(), ::testing::ElementsAre(true, true, false, true));
    nox::apply_namespace_actions("last", document, facade);
    EXPECT_THAT(deleted(), ::testing::ElementsAre(true, true, true, true));
    // Only marked: the concepts stay in the list until the domain's end.
    EXPECT_EQ(tmp->next, tokens[0]);
    EXPECT_EQ(sentence->annotations.head->next, tmp);
}
