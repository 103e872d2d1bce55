/*
 * Builds runtime::Context objects from different sets of constructor arguments and checks which
 * fields get filled and where the name comes from. The first test passes objects on the stack and
 * a borrowed address as the document, because its checks compare only pointers and names. The
 * second lays out two real sentences, since a context made from a document and a concept alone has
 * to find the sentence by itself.
 */
#include "functions/call_context.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

// The result points at an int, so a test may compare it but must not read through it.
nox::Blackboard* fake_document(int& storage)
{
    // Only the pointer's identity matters here.
    return reinterpret_cast<nox::Blackboard*>(&storage);
}

} // namespace

TEST(CallContext, Constructors)
{
    int storage = 0;
    nox::Blackboard* const document = fake_document(storage);
    nox::Sentence sentence(0, 10);
    nox::SentenceInfo info(&sentence);
    nox::Concept function("::python::m::f", 2, 5);
    nox::Concept capture("Capture", 0, 9);

    nox::runtime::Context const empty;
    EXPECT_EQ(empty.blackboard, nullptr);
    EXPECT_EQ(empty.name, "");
    EXPECT_FALSE(empty.arguments.has_value());
    EXPECT_EQ(empty.sentence, nullptr);
    EXPECT_EQ(empty.concept, nullptr);
    EXPECT_EQ(empty.capture, nullptr);

    nox::runtime::Context const only_document(document);
    EXPECT_EQ(only_document.blackboard, document);
    EXPECT_EQ(only_document.name, "");
    EXPECT_EQ(only_document.concept, nullptr);

    nox::runtime::Context const from_match(document, &info, &function, &capture);
    EXPECT_EQ(from_match.name, "::python::m::f") << "the concept's URI";
    EXPECT_EQ(from_match.sentence, &info);
    EXPECT_EQ(from_match.concept, &function);
    EXPECT_EQ(from_match.capture, &capture);
    EXPECT_FALSE(from_match.arguments.has_value());

    // No concept means no URI to take, so the name stays empty and the null pointer is not
    // followed.
    nox::runtime::Context const without_concept(document, &info, nullptr, &capture);
    EXPECT_EQ(without_concept.name, "");

    // A name passed in wins over the concept's URI, yet the concept itself is still stored.
    nox::runtime::Context const explicit_name(document, "qel::filter", &info, &function, nullptr);
    EXPECT_EQ(explicit_name.name, "qel::filter");
    EXPECT_EQ(explicit_name.concept, &function);
    EXPECT_EQ(explicit_name.capture, nullptr);
}

TEST(CallContext, FromAConceptAlone)
{
    velmor_test::AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    velmor_test::lay_out_sentence(*document.annotations, "one two", 0, &document.sentence_index);
    velmor_test::lay_out_sentence(*document.annotations, "three four", 8, &document.sentence_index);
    // "three four" starts at offset 8, so "four" spans 14 to 18 and begin 14 falls in the second
    // sentence, index 1.
    nox::Concept concept_("Person", 14, 18);

    nox::runtime::Context const context(&document, &concept_);
    EXPECT_EQ(context.blackboard, &document);
    EXPECT_EQ(context.name, "Person");
    EXPECT_EQ(context.sentence, &document.sentence_index[1].second) << "the sentence holding its begin";
    EXPECT_EQ(context.concept, &concept_);
    EXPECT_EQ(context.capture, &concept_);
    EXPECT_FALSE(context.arguments.has_value());
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
