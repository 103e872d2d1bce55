/*
 * Checks how text is read back from annotations: covered text, source spacing, canonical forms and
 * part-of-speech sequences, plus the clean-up of raw input. The fixture gives a test its own empty
 * collection, into which sentences are laid and in which concepts may be marked over tokens. The
 * offsets given with tokens matter, because the real string takes its spacing from the gaps
 * between them. The input clean-up works on plain strings and needs no collection.
 */
#include "document/annotation_text.hpp"

#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

namespace {

using nox::AnnotationPosition;
using velmor_test::lay_out_sentence;
using velmor_test::mark_concept;
using velmor_test::tokens_in;

class AnnotationText : public ::testing::Test {
protected:
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
};

// Tokens are joined with one space whatever their offsets. That is why the last text has three
// spaces after York: a separator, the blank token itself and another separator.
TEST_F(AnnotationText, CoveredTextSkipsConceptsAndTrimsBlankTokens)
{
    nox::Sentence* const s = lay_out_sentence(*document, {{"\n", 0, 1}, {"New", 1, 4}, {"York", 5, 9}, {" ", 9, 10}});
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    mark_concept(*s, tokens[2], tokens[2], "Word"); // stands between New and York
    EXPECT_EQ(nox::get_annotation_string(AnnotationPosition(tokens[0]), AnnotationPosition(s->annotations.tail)),
              "New York");
    // The end of a range is exclusive, so equal ends cover nothing.
    EXPECT_EQ(nox::get_annotation_string(AnnotationPosition(tokens[1]), AnnotationPosition(tokens[1])), "");
    // A range of the document's sentence list yields whole sentences.
    lay_out_sentence(*document, "Second one", 11);
    // Only the ends are trimmed: the blank token inside keeps its spaces.
    EXPECT_EQ(nox::get_annotation_string(document->begin(), document->end()), "New York   Second one");
}

TEST_F(AnnotationText, RealStringFollowsTheDocumentsSpacing)
{
    // The hyphen comes out as a space, and so does the gap from 6 to 7; further down, can and not
    // touch at 13 and are joined.
    nox::Sentence* const s = lay_out_sentence(*document, {{"e", 0, 1}, {"-", 1, 2}, {"mail", 2, 6}, {"me", 7, 9}});
    EXPECT_EQ(nox::get_annotation_real_string(s->annotations.begin(), s->annotations.end()), "e mail me");
    nox::Sentence* const joined = lay_out_sentence(*document, {{"can", 10, 13}, {"not", 13, 16}});
    EXPECT_EQ(nox::get_annotation_real_string(joined->annotations.begin(), joined->annotations.end()), "cannot");
}

TEST_F(AnnotationText, CanonicalFallsBackToTheCoveredText)
{
    nox::Sentence* const s = lay_out_sentence(*document, "in New York today");
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    nox::Concept* const city = mark_concept(*s, tokens[1], tokens[2], "City");
    EXPECT_EQ(nox::get_canonical(city), "New York");
    city->add("canonical", "", nox::ConceptAttributeStoreType::own);
    EXPECT_EQ(nox::get_canonical(city), "New York");
    // Drops the empty value first, so that NYC is the sole canonical entry.
    city->attributes.own.entries.clear();
    city->add("canonical", "NYC", nox::ConceptAttributeStoreType::own);
    EXPECT_EQ(nox::get_canonical(city), "NYC");
    // An explicit canonical is returned as it stands; recasing it would give Nyc.
    EXPECT_EQ(nox::get_person_canonical(city), "NYC");
}

TEST_F(AnnotationText, PersonCanonicalCapitalisesEveryWord)
{
    nox::Sentence* const s = lay_out_sentence(*document, "met JOHN smith");
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    nox::Concept* const person = mark_concept(*s, tokens[1], tokens[2], "Person");
    EXPECT_EQ(nox::get_person_canonical(person), "John Smith");
}

TEST_F(AnnotationText, PartOfSpeechSequenceOfAConcept)
{
    nox::Sentence* const s = lay_out_sentence(*document, "the dog xyz");
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    tokens[0]->morph_data.emplace_back("Det-Def", "the", 1.0);
    // Only the first reading counts, cut at its hyphen: Det-Def and Nn-Std give DetNn, and V-Pres
    // is ignored.
    tokens[1]->morph_data.emplace_back("Nn-Std", "dog", 1.0);
    tokens[1]->morph_data.emplace_back("V-Pres", "dog", 1.0);
    nox::Concept* const phrase = mark_concept(*s, tokens[0], tokens[1], "Phrase");
    nox::Concept* const unknown = mark_concept(*s, tokens[2], tokens[2], "Unknown");
    EXPECT_EQ(nox::get_pos_sequence(phrase), "DetNn");
    EXPECT_EQ(nox::get_pos_sequence(unknown), "");
    // Nothing stands before the hyphen, so the result is as empty as for a token without readings.
    tokens[2]->morph_data.emplace_back("-Odd", "xyz", 1.0);
    EXPECT_EQ(nox::get_pos_sequence(unknown), "");
}

TEST(CleanupInput, TypographicQuotesBecomeAscii)
{
    EXPECT_EQ(nox::cleanup_input("\xE2\x80\x9Dquoted\xE2\x80\x9C caf\xC3\xA9"), "\"quoted\" caf\xC3\xA9");
    EXPECT_EQ(nox::cleanup_input("plain"), "plain");
    // 0xC3 opens a two-byte sequence, and the string ends before the second byte.
    EXPECT_THROW(nox::cleanup_input("bad \xC3"), utf8::exception);
}

} // namespace
