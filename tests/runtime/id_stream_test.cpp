// Id streams: clearing every id of a document (nested sentences included)
// and giving a concept its domain id.

#include "runtime/id_stream.hpp"

#include "analysis/analyzer.hpp"
#include "compiler/builder/token_encoder.hpp"
#include "core-afst/src/files_store.hpp"
#include "document/annotation.hpp"
#include "runtime/domain_facade.hpp"
#include "support/document_fixture.hpp"
#include "support/domain_sources.hpp"
#include "support/sentence_layout.hpp"
#include "support/text_network.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <set>
#include <vector>

namespace {

using velmor_test::lay_out_sentence;
using velmor_test::mark_concept;
using velmor_test::tokens_in;

// Tests link nodes made with plain new into this collection and delete none of them. The
// destructor hands the whole list to destroy_annotations, which also happens when a failed ASSERT
// ends a test early.
class IdStreamTest : public ::testing::Test {
protected:
    ~IdStreamTest() override { nox::destroy_annotations(document); }
    nox::AnnotationCollection document;
};

TEST_F(IdStreamTest, ClearingEmptiesEveryIdAtAnyDepth)
{
    auto* const outer = lay_out_sentence(document, "a b");
    auto const tokens = tokens_in(*outer);
    // Each token gets a different id, and the nested one below a third, so every list has
    // something to lose.
    tokens[0]->push(5);
    tokens[1]->push(6);
    // Sentence sets hold flagged ids: 0x10000005 is token id 5 with the token flag, 0x20000001 is
    // concept id 1 with the concept flag. Tokens and concepts carry the bare number.
    outer->ids = {0x10000005, 0x20000001};
    outer->secondary_ids = {3};
    // The flag starts out false and is expected false after the clear, so emptying a filled set
    // does not count as a change.
    outer->changed = false;
    auto* const person = mark_concept(*outer, tokens[0], tokens[1], "Person");
    person->push(1);

    // A sentence nested in the outer one's list.
    auto* const inner = new nox::Sentence(0, 1);
    // The list now holds the nested sentence between "a" and "b". The clear has to go down into it
    // and then carry on with "b" in the outer list.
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
    // A concept has a single number rather than a list, and 0 stands for no id.
    EXPECT_EQ(person->id, 0u);
    EXPECT_TRUE(inner->ids.empty());
    EXPECT_TRUE(inner_token->ids.empty());
}

TEST_F(IdStreamTest, ConceptGetsItsDomainId)
{
    auto* const sentence = lay_out_sentence(document, "a b");
    auto const tokens = tokens_in(*sentence);
    auto* const person = mark_concept(*sentence, tokens[0], tokens[1], "Person");
    // This concept differs from the first by the case of its name too, but the id is passed in by
    // the caller below, so no name is looked up here.
    auto* const other = mark_concept(*sentence, tokens[0], tokens[0], "person");
    sentence->changed = false;

    // With a null sentence only the concept's own number is written. The sentence it stands in
    // keeps its empty set and its unraised flag.
    nox::give_concept_id(*other, nullptr, 4);
    EXPECT_EQ(other->id, 4u);
    EXPECT_TRUE(sentence->ids.empty());
    EXPECT_FALSE(sentence->changed);

    // With a sentence, the same call also puts 3 with the concept flag, 0x20000003, into the set
    // and raises the flag.
    nox::give_concept_id(*person, sentence, 3);
    EXPECT_EQ(person->id, 3u);
    EXPECT_EQ(sentence->ids, (nox::IdSet{0x20000003}));
    EXPECT_TRUE(sentence->changed);
    // The query takes the id as the set stores it, flag included. The bare 3 is not found,
    // although the concept's own id is 3.
    EXPECT_TRUE(nox::has_sentence_id(*sentence, 0x20000003));
    EXPECT_FALSE(nox::has_sentence_id(*sentence, 3));
}

// A domain whose encoder gives "a" the id 1 and "b" the ids 2 and 3 (3
// twice), and whose concepts are Person (1) and Place (2).
std::shared_ptr<nox::DomainFacade> small_domain()
{
    namespace mark = nox::compiler::encoder;
    velmor_test::TextNetwork network;
    // Each path spells a literal up to its end mark and then gives one id. The doubled path for 3
    // makes the encoder answer "b" with 2, 3, 3, so tests can tell a token's list, which keeps
    // repeats, from a sentence's set.
    network.path({mark::literal, "a", mark::end_text, std::string(mark::id) + "1"})
        .path({mark::literal, "b", mark::end_text, std::string(mark::id) + "2"})
        .path({mark::literal, "b", mark::end_text, std::string(mark::id) + "3"})
        .path({mark::literal, "b", mark::end_text, std::string(mark::id) + "3"});
    auto domain = std::make_shared<nox::DomainFacade>("small");
    domain->encoder = std::make_unique<nox::EncoderFacade>(network.network());
    // These numbers are bare. The concept flag is added only when an id goes into a sentence's
    // set, which is why Person can share the number 1 with the literal "a".
    domain->concept_to_id = {{"Person", 1}, {"Place", 2}};
    return domain;
}

TEST_F(IdStreamTest, EncodingGivesTokensConceptsAndSentencesTheirIds)
{
    auto* const first = lay_out_sentence(document, "a b c");
    // The text "a b c" takes 5 characters and a gap, so the second sentence starts at 6. Its word
    // "c" has no path in the network.
    auto* const second = lay_out_sentence(document, "c c", 6);
    auto const tokens = tokens_in(*first);
    auto* const person = mark_concept(*first, tokens[0], tokens[1], "Person");
    auto* const other = mark_concept(*first, tokens[2], tokens[2], "Other");
    // The flags are lowered after the set-up, so a raised one below comes from the encoding.
    first->changed = false;
    second->changed = false;

    // The domain is a temporary that dies at the end of this statement. What is checked afterwards
    // are plain numbers left in the document.
    nox::encode_stream(document, *small_domain());
    EXPECT_EQ(tokens[0]->ids, (std::vector<std::uint32_t>{1}));
    // The token keeps 3 twice, once for each path, while the sentence's set below holds 0x10000003
    // once.
    EXPECT_EQ(tokens[1]->ids, (std::vector<std::uint32_t>{2, 3, 3}));
    EXPECT_TRUE(tokens[2]->ids.empty());
    EXPECT_EQ(person->id, 1u);
    // "Other" is missing from concept_to_id, so its concept stays at 0 and adds nothing to the
    // sentence's set.
    EXPECT_EQ(other->id, 0u);
    EXPECT_EQ(first->ids, (nox::IdSet{0x10000001, 0x10000002, 0x10000003, 0x20000001}));
    EXPECT_TRUE(first->changed);
    EXPECT_TRUE(second->ids.empty());
    // A sentence that receives no id is not reported as changed.
    EXPECT_FALSE(second->changed);
}

TEST_F(IdStreamTest, NestedSentenceKeepsItsOwnIds)
{
    auto* const outer = lay_out_sentence(document, "a b");
    auto const tokens = tokens_in(*outer);
    auto* const inner = new nox::Sentence(0, 1);
    // The inner sentence stands after the outer "a" and before the outer "b", so the walk must
    // switch to the inner set and back again.
    outer->annotations.insert_before(tokens[1], inner);
    auto* const inner_token = new nox::Token("a", 0, 1);
    inner->annotations.push_back(inner_token);

    nox::encode_stream(document, *small_domain());
    // The ids 2 and 3 come from the outer "b", which is met after the inner sentence, and must not
    // land here.
    EXPECT_EQ(inner->ids, (nox::IdSet{0x10000001}));
    // The outer sentence's tokens after the nested one go to the outer set.
    EXPECT_EQ(outer->ids, (nox::IdSet{0x10000001, 0x10000002, 0x10000003}));
    EXPECT_EQ(inner_token->ids, (std::vector<std::uint32_t>{1}));
}

// Ids met again in a sentence, and in the next sentences, go into every
// sentence's own set, walk after walk.
TEST_F(IdStreamTest, EverySentenceGetsEachIdItsTokensAndConceptsCarry)
{
    // The braces evaluate left to right, so the sentences join the document in this order. The
    // starts follow from the lengths: "a b a b" is 7 characters, so the next begins at 8, and "b
    // a" ends at 11, so the last begins at 12.
    std::vector<nox::Sentence*> const sentences{lay_out_sentence(document, "a b a b"),
                                                lay_out_sentence(document, "b a", 8),
                                                lay_out_sentence(document, "c", 12)};
    // The third sentence gets no concept and its only word is unknown, so it stays the empty case
    // in each walk.
    for (nox::Sentence* sentence : {sentences[0], sentences[1]}) {
        auto const tokens = tokens_in(*sentence);
        mark_concept(*sentence, tokens[0], tokens[0], "Person");
        mark_concept(*sentence, tokens[1], tokens[1], "Person");
    }
    // One expectation serves both sentences: word order and repeated words or concepts make no
    // difference to a set.
    nox::IdSet const expected{0x10000001, 0x10000002, 0x10000003, 0x20000001};
    // The second and third walks start with the ids of the walk before. If these were not dropped
    // first, the list of "b" would grow to 2, 3, 3, 2, 3, 3.
    for (int walk = 0; walk < 3; ++walk) {
        for (nox::Sentence* sentence : sentences) {
            // Lowered before each walk, so a raised flag belongs to this walk even though the
            // resulting set equals the previous one.
            sentence->changed = false;
        }
        nox::encode_stream_afresh(document, *small_domain());
        EXPECT_EQ(sentences[0]->ids, expected) << walk;
        EXPECT_EQ(sentences[1]->ids, expected) << walk;
        EXPECT_TRUE(sentences[0]->changed && sentences[1]->changed) << walk;
        EXPECT_TRUE(sentences[2]->ids.empty()) << walk;
        EXPECT_FALSE(sentences[2]->changed) << walk;
        EXPECT_EQ(tokens_in(*sentences[1])[0]->ids, (std::vector<std::uint32_t>{2, 3, 3})) << walk;
    }
}

TEST_F(IdStreamTest, DomainWithoutEncoderOrConceptsGivesNoIds)
{
    auto* const sentence = lay_out_sentence(document, "a b");
    sentence->changed = false;
    // It has neither an encoder nor concept names. The call must cope with the null encoder and
    // leave the sentence as it was.
    nox::DomainFacade const bare("bare");
    nox::encode_stream(document, bare);
    EXPECT_TRUE(sentence->ids.empty());
    EXPECT_FALSE(sentence->changed);
    for (auto* token : tokens_in(*sentence)) {
        EXPECT_TRUE(token->ids.empty());
    }
}

TEST_F(IdStreamTest, ClearThenEncodeForAnotherDomainLeavesNoOldId)
{
    auto* const sentence = lay_out_sentence(document, "a b");
    auto const tokens = tokens_in(*sentence);

    namespace mark = nox::compiler::encoder;
    velmor_test::TextNetwork network;
    // This domain knows "b" alone, under an id the small domain never gives. An id left on "a", or
    // a 2 or 3 on "b", is therefore an old one.
    network.path({mark::literal, "b", mark::end_text, std::string(mark::id) + "7"});
    nox::DomainFacade other("other");
    other.encoder = std::make_unique<nox::EncoderFacade>(network.network());
    nox::DomainFacade const bare("bare");
    // Clearing then encoding, and both in one walk; also for a domain
    // without an encoder, whose walk clears the tokens itself.
    for (bool const afresh : {false, true}) {
        // Each round first loads ids to get rid of. The second round begins with 7 still on "b",
        // so the assertion asks just for a set that is not empty.
        nox::encode_stream(document, *small_domain());
        ASSERT_FALSE(sentence->ids.empty());
        if (afresh) {
            nox::encode_stream_afresh(document, other);
        } else {
            nox::clear_encoded_stream(document);
            nox::encode_stream(document, other);
        }
        // The new domain has nothing for "a", so only the clearing can have removed its earlier 1.
        EXPECT_TRUE(tokens[0]->ids.empty()) << afresh;
        EXPECT_EQ(tokens[1]->ids, (std::vector<std::uint32_t>{7})) << afresh;
        EXPECT_EQ(sentence->ids, (nox::IdSet{0x10000007})) << afresh;
    }
    // Filled once more, because the walk for a domain without an encoder has to empty the tokens
    // without any lookup to replace their ids.
    nox::encode_stream(document, *small_domain());
    nox::encode_stream_afresh(document, bare);
    EXPECT_TRUE(sentence->ids.empty());
    EXPECT_TRUE(tokens[0]->ids.empty());
    EXPECT_TRUE(tokens[1]->ids.empty());
}

// The ids of a compiled domain's token patterns, read from its token map.
TEST_F(IdStreamTest, CompiledDomainEncodesItsPatterns)
{
    velmor_test::DomainSources sources;
    auto const db = velmor_test::compile_rules(sources, "rule:{ <\"john\"> <'smith', Nn> } = Person;\n"
                                                        "rule:{ Person <+nf> <length(2,3)> } = Pair;\n");
    // The second half of the result is the stored bytes, which hold JSON mapping each pattern's
    // key to its id. Reading ids from there keeps the test free of the numbers the compiler
    // happens to give.
    auto const map_row = nox::afst::serialization::get_binary_data(db.get(), "uniq_token_map").second;
    auto const token_ids = nlohmann::json::parse(std::string(map_row.begin(), map_row.end()));
    auto const concept_row = nox::afst::serialization::get_binary_data(db.get(), "uniq_concept_map").second;
    auto const concept_ids = nlohmann::json::parse(std::string(concept_row.begin(), concept_row.end()));
    // A missing key is reported with the whole map and read as 0. EXPECT is needed here, since
    // ASSERT cannot be used in a lambda that returns a value.
    auto const id_of = [&](char const* key) {
        EXPECT_TRUE(token_ids.contains(key)) << token_ids.dump();
        return token_ids.value(key, 0u);
    };

    nox::DomainFacade domain("compiled");
    domain.encoder = std::make_unique<nox::EncoderFacade>(db, "token_encoder");
    // The concept ids come from the same compiled database, so encoder and concept names agree on
    // one numbering.
    for (auto const& [name, value] : concept_ids.items()) {
        domain.concept_to_id[name] = value.get<std::uint32_t>();
    }
    // Only "xyz" fits length(2,3): "john" has 4 characters and "smiths" has 6.
    auto* const sentence = lay_out_sentence(document, "john smiths xyz");
    auto const tokens = tokens_in(*sentence);
    // The reading's part-of-speech id comes from the tag table.
    tokens[1]->morph_data = {nox::MorphData("Nn-Pl", "smith", 0.0)};
    tokens[2]->properties.insert("nf");
    auto* const person = mark_concept(*sentence, tokens[0], tokens[1], "Person");

    nox::encode_stream(document, domain);
    // The key of a literal pattern is its text between two letters l. The stem pattern below puts
    // its stem between two letters s, followed by the tag.
    EXPECT_EQ(tokens[0]->ids, (std::vector<std::uint32_t>{id_of("ljohnl")}));
    EXPECT_EQ(tokens[1]->ids, (std::vector<std::uint32_t>{id_of("ssmiths,Nn")}));
    std::vector<std::uint32_t> third = {id_of("nf"), id_of("len(2,3)")};
    // A token's ids are expected in ascending order, and which of the two patterns has the lower
    // number is up to the compiler.
    std::sort(third.begin(), third.end());
    EXPECT_EQ(tokens[2]->ids, third);
    EXPECT_EQ(person->id, concept_ids.value("Person", 0u));
    // The sentence is asked for flagged ids, while the token and concept above hold the same
    // numbers bare.
    EXPECT_TRUE(nox::has_sentence_id(*sentence, id_of("ljohnl") | nox::token_id_flag));
    EXPECT_TRUE(nox::has_sentence_id(*sentence, person->id | nox::concept_id_flag));
}

// Tokens holding one shared list of readings (as the tokens of one word in
// an analysed document do) get the ids of their own literal and properties,
// and every sentence gets the ids of its tokens: the same as tokens holding
// copies of their own.
TEST_F(IdStreamTest, TokensSharingReadingsKeepTheirOwnIds)
{
    velmor_test::DomainSources sources;
    // The first word form matters for one pattern only: "smith" meets the literal, the stem and
    // the length, whereas "Smith" meets the stem and the length. Each token has 5 letters, so
    // length(5,5) holds throughout.
    auto const db = velmor_test::compile_rules(sources, "rule:{ <\"smith\"> <'smith', Nn> } = Person;\n"
                                                        "rule:{ <+nf> <length(5,5)> } = Pair;\n");
    nox::DomainFacade domain("compiled");
    domain.encoder = std::make_unique<nox::EncoderFacade>(db, "token_encoder");
    // This second collection is not the fixture's, so the test has to destroy it itself at the
    // end.
    nox::AnnotationCollection copies;
    auto const lay_out = [](nox::AnnotationCollection& list, bool shared) {
        // "smith Smith smith smith" has 23 characters, so the second sentence starts at 24.
        std::vector<nox::Sentence*> sentences{lay_out_sentence(list, "smith Smith smith smith"),
                                              lay_out_sentence(list, "Smith smith", 24)};
        nox::Readings const readings{nox::MorphData("Nn", "smith", 0.0), nox::MorphData("Vb", "smith", 0.0)};
        for (nox::Sentence* sentence : sentences) {
            for (nox::Token* token : tokens_in(*sentence)) {
                // Assigning readings lets the tokens hold one common list. Building from its items
                // gives each token a list of its own with equal content.
                token->morph_data = shared ? readings : nox::Readings(readings.items());
            }
        }
        // One "smith" and one "Smith" get the property. With the unmarked tokens this makes all
        // four combinations, under readings that are the same everywhere.
        tokens_in(*sentences[0])[2]->properties.insert("nf");
        tokens_in(*sentences[1])[0]->properties.insert("nf");
        return sentences;
    };
    auto const with_shared = lay_out(document, true);
    auto const with_copies = lay_out(copies, false);
    // If both documents held their readings in the same way, the comparison below would show
    // nothing, so the test stops here.
    ASSERT_TRUE(tokens_in(*with_shared[0])[0]->morph_data.shared());
    ASSERT_FALSE(tokens_in(*with_copies[0])[0]->morph_data.shared());
    for (bool const afresh : {false, true}) {
        for (auto* list : {&document, &copies}) {
            if (afresh) {
                nox::encode_stream_afresh(*list, domain);
            } else {
                nox::encode_stream(*list, domain);
            }
        }
        // Collects the different id lists. Without this count, two documents that both came out
        // empty would pass as equal.
        std::set<std::vector<std::uint32_t>> distinct;
        for (std::size_t s = 0; s < with_shared.size(); ++s) {
            EXPECT_EQ(with_shared[s]->ids, with_copies[s]->ids) << s << afresh;
            EXPECT_EQ(with_shared[s]->changed, with_copies[s]->changed) << s << afresh;
            auto const shared_tokens = tokens_in(*with_shared[s]);
            auto const copied_tokens = tokens_in(*with_copies[s]);
            for (std::size_t t = 0; t < shared_tokens.size(); ++t) {
                EXPECT_EQ(shared_tokens[t]->ids, copied_tokens[t]->ids) << s << ' ' << t << afresh;
                distinct.insert(std::vector<std::uint32_t>(shared_tokens[t]->ids.begin(), shared_tokens[t]->ids.end()));
            }
        }
        // "smith", "Smith", and each with "nf": four kinds of ids.
        EXPECT_EQ(distinct.size(), 4u) << afresh;
        // Both documents are emptied, so the second round also starts without ids and its results
        // come from its own walk.
        nox::clear_encoded_stream(document);
        nox::clear_encoded_stream(copies);
    }
    nox::destroy_annotations(copies);
}

// A document the test language's analyzer cut into sentences and tokens,
// encoded through its blackboard: the tokenizer gives no readings, so only
// the literal pattern holds.
TEST(IdStreamLanguage, TokenizedDocumentThroughItsBlackboard)
{
    velmor_test::DomainSources sources;
    // The stem rules need a reading with the right tag and the text has none, so "dog" and "walks"
    // stay without ids. "Paris" is matched by its letters alone.
    auto const db = velmor_test::compile_rules(sources, "rule:{ <'walk', V> } = Move;\n"
                                                        "rule:{ <'dog', Nn> } = Animal;\n"
                                                        "rule:{ <\"Paris\"> } = Place;\n"
                                                        "rule:{ <'dog', V> } = Never;\n");
    auto const map_row = nox::afst::serialization::get_binary_data(db.get(), "uniq_token_map").second;
    auto const token_ids = nlohmann::json::parse(std::string(map_row.begin(), map_row.end()));
    auto domain = std::make_shared<nox::DomainFacade>("language");
    domain->encoder = std::make_unique<nox::EncoderFacade>(db, "token_encoder");

    velmor_test::AnalysedDocument analysed;
    std::string const text = "The dog walks to Paris.";
    analysed.handle->analyzer->text_to_annotations_v2(*analysed.document, text.data(), text.size());
    nox::clear_encoded_stream(*analysed.document);
    EXPECT_TRUE(nox::encode_stream(*analysed.document, domain));

    std::map<std::string, std::vector<std::uint32_t>> found;
    // The cast is made without a type check: it relies on the analyzer having put only sentences
    // at the top level.
    for (nox::Annotation* a : *analysed.document->annotations) {
        for (auto* token : tokens_in(*static_cast<nox::Sentence*>(a))) {
            // A later token with the same literal would replace an earlier one's ids. The words of
            // this text are all different.
            found[token->literal].assign(token->ids.begin(), token->ids.end());
        }
    }
    std::uint32_t const paris = token_ids.value("lParisl", 0u);
    // If the key were missing, the expected list would hold a single 0, and the printed map would
    // show which keys exist.
    EXPECT_EQ(found["Paris"], std::vector<std::uint32_t>{paris}) << token_ids.dump();
    EXPECT_TRUE(found["dog"].empty());
    EXPECT_TRUE(found["walks"].empty());
    EXPECT_TRUE(found["The"].empty());
    auto const* const sentence = static_cast<nox::Sentence const*>(analysed.document->annotations->head);
    EXPECT_TRUE(nox::has_sentence_id(*sentence, paris | nox::token_id_flag));
}

} // namespace
