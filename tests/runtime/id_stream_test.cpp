// Id streams: clearing every id of a document (nested sentences included)
// and giving a concept its domain id.

#include "runtime/id_stream.hpp"

#include "document/annotation.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using velmor_test::lay_out_sentence;
using velmor_test::mark_concept;
using velmor_test::tokens_in;

class IdStreamTest : public ::testing::Test {
protected:
    ~IdStreamTest() override { nox::destroy_annotations(document); }
    nox::AnnotationCollection document;
};

TEST_F(IdStreamTest, ClearingEmptiesEveryIdAtAnyDepth)
{
    auto* const outer = lay_out_sentence(document, "a b");
    auto const tokens = tokens_in(*outer);
    tokens[0]->push(5);
    tokens[1]->push(6);
    outer->ids = {0x10000005, 0x20000001};
    outer->secondary_ids = {3};
    outer->changed = false;
    auto* const person = mark_concept(*outer, tokens[0], tokens[1], "Person");
    person->push(1);

    // A sentence nested in the outer one's list.
    auto* const inner = new nox::Sentence(0, 1);
    outer->annotations.insert_before(tokens[1], inner);
    auto* const inner_token = new nox::Token("c", 0, 1);
    inner->annotations.push_back(inner_token);
    inner_token->push(7);
    inner->ids = {0x10000007};

    nox::clear_encoded_stream(document);
    EXPECT_TRUE(outer->ids.empty());
    EXPECT_TRUE(outer->secondary_ids.empty());
    EXPECT_FALSE(outer->changed);
    EXPECT_TRUE(tokens[0]->ids.empty());
    EXPECT_TRUE(tokens[1]->ids.empty());
    EXPECT_EQ(person->id, 0u);
    EXPECT_TRUE(inner->ids.empty());
    EXPECT_TRUE(inner_token->ids.empty());
}

TEST_F(IdStreamTest, ConceptGetsItsDomainId)
{
    auto* const sentence = lay_out_sentence(document, "a b");
    auto const tokens = tokens_in(*sentence);
    auto* const person = mark_concept(*sentence, tokens[0], tokens[1], "Person");
    auto* const other = mark_concept(*sentence, tokens[0], tokens[0], "person");
    sentence->changed = false;
    nox::ConceptIds const ids = {{"Person", 3}};

    EXPECT_FALSE(nox::encode_concept(*other, *sentence, ids));
    EXPECT_EQ(other->id, 0u);
    EXPECT_TRUE(sentence->ids.empty());
    EXPECT_FALSE(sentence->changed);

    EXPECT_TRUE(nox::encode_concept(*person, *sentence, ids));
    EXPECT_EQ(person->id, 3u);
    EXPECT_EQ(sentence->ids, (std::set<std::uint32_t>{0x20000003}));
    EXPECT_TRUE(sentence->changed);
    EXPECT_TRUE(nox::has_sentence_id(*sentence, 0x20000003));
    EXPECT_FALSE(nox::has_sentence_id(*sentence, 3));
}

} // namespace
