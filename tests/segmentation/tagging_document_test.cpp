// The taggers and the sentence navigation over a document's blackboard.

#include "core-afst/src/afst.hpp"
#include "document/blackboard.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "runtime/annotation_navigation.hpp"
#include "segmentation/disambiguation.hpp"
#include "segmentation/hmm_tagger.hpp"
#include "support/document_fixture.hpp"
#include "support/lexicon_network.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace hmm = nox::core::hmm;
using velmor_test::LanguageEngine;
using velmor_test::lay_out_sentence;
using velmor_test::tokens_in;

namespace {

// The static engine is built at the first call and shared by the tests of this file, so the
// language is set up once.
LanguageEngine& installation()
{
    static LanguageEngine engine;
    return engine;
}

// A document of the test language "xx" (whose model prefers "Nn" for "dog"
// and whose lookups hold a postagger), given its analyzer.
struct Document {
    // Both members are initialised in the order of their declaration, so the handle exists when
    // the document is made from it.
    Document() : handle(installation().analyzer()), blackboard(LanguageEngine::document(*handle))
    {
        blackboard->set_analyzer(handle->analyzer);
    }
    nox::Sentence* sentence(std::string const& text, std::uint32_t base)
    {
        // The sentence is also entered in the blackboard's index; the navigation tests find
        // sentences by the offsets given as base.
        return lay_out_sentence(*blackboard->annotations, text, base, &blackboard->sentence_index);
    }

    // Declared before the blackboard and therefore destroyed after it, so the analyzer outlives
    // the document that uses it.
    std::shared_ptr<nox::api::Analyzer> handle;
    std::unique_ptr<nox::Blackboard> blackboard;
};

// Keeps the order of the readings, which the comparisons below depend on.
std::vector<std::string> tags(nox::Token const* token)
{
    std::vector<std::string> out;
    for (nox::MorphData const& reading : token->morph_data) {
        out.push_back(reading.pos);
    }
    return out;
}

} // namespace

TEST(TaggingDocument, HmmTaggerOfTheDocument)
{
    auto const handle = installation().analyzer();
    // Made without set_analyzer, unlike Document, so it has no language to tag with.
    auto const bare = LanguageEngine::document(*handle);
    EXPECT_FALSE(hmm::can_execute(*bare)); // no language yet
    EXPECT_TRUE(hmm::execute(*bare));      // and nothing to do

    Document doc;
    nox::Blackboard& blackboard = *doc.blackboard;
    ASSERT_TRUE(hmm::can_execute(blackboard));
    nox::Token* dog = tokens_in(*doc.sentence("dog", 0))[0];
    nox::Sentence* second = doc.sentence("dog", 4);
    nox::Token* other = tokens_in(*second)[0];
    for (nox::Token* token : {dog, other}) {
        // Equal weights of 0 and V in first place: if Nn remains, it was the model that chose it.
        token->morph_data = {{"V", "dog", 0}, {"Nn", "dog", 0}};
    }
    EXPECT_EQ(blackboard.tagger, nullptr);
    // Tagging is limited to the given sentence: "dog" in the first one keeps both readings until
    // the whole document is run.
    hmm::sentence(blackboard, *second);
    EXPECT_EQ(tags(other), std::vector<std::string>{"Nn"});
    EXPECT_EQ(tags(dog).size(), 2u);
    EXPECT_EQ(blackboard.tagger, nullptr); // tagging one sentence leaves the slot alone

    EXPECT_TRUE(hmm::execute(blackboard));
    EXPECT_EQ(tags(dog), std::vector<std::string>{"Nn"});
    // Running the document fills the slot, and get_store hands out that same tagger, whereas
    // create below makes a separate one.
    std::shared_ptr<hmm::EngineInterface> const tagger = blackboard.tagger;
    ASSERT_NE(tagger, nullptr);
    EXPECT_EQ(hmm::get_store(blackboard), tagger);

    std::shared_ptr<hmm::EngineInterface> const made = hmm::agent::create(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, tagger);
}

TEST(TaggingDocument, DisambiguationOfTheDocument)
{
    Document doc;
    nox::Blackboard& blackboard = *doc.blackboard;
    auto const tokens = tokens_in(*doc.sentence("dogs compound", 0));
    // The verb has the higher weight, so Nn-Pl can win further down through the postagger's score
    // alone.
    tokens[0]->morph_data = {{"V-Pres", "dog", 0.5}, {"Nn-Pl", "dog", 0}};
    nox::MorphData with_parts("Nn-Sg", "compound", 0);
    with_parts.components = {{"Nn-Sg", "com", 0}, {"Nn-Sg", "pound", 0}};
    // The first and third readings are equal and the second differs from them by having no
    // components.
    tokens[1]->morph_data = {with_parts, {"Nn-Sg", "compound", 0}, with_parts};
    tokens[1]->flags |= 0x1;

    // Without a postagger the scoring pass changes nothing.
    ASSERT_NE(blackboard.lookup_chain, nullptr);
    blackboard.lookup_chain->postagger.reset();
    EXPECT_TRUE(nox::disambiguate(blackboard));
    EXPECT_EQ(tags(tokens[0]), (std::vector<std::string>{"V-Pres", "Nn-Pl"}));

    velmor_test::NetworkMaker maker;
    // The path reads the beginning "Nn-" and puts out a score of 2. Nn-Pl and Nn-Sg match it,
    // V-Pres does not.
    maker.add_path({"N", "n", "-"}, {"eps", "eps", "#2"});
    blackboard.lookup_chain->postagger = maker.loaded(false);
    // The repeated compound reading is dropped, so 3 readings become 2.
    EXPECT_TRUE(nox::auto_disambiguate(blackboard));
    EXPECT_EQ(tokens[1]->morph_data.size(), 2u); // 2, 0 components
    EXPECT_TRUE(nox::disambiguate(blackboard));
    EXPECT_EQ(tags(tokens[0]), std::vector<std::string>{"Nn-Pl"});
    // Readings with the same best score are both kept, so disambiguation may leave more than one.
    EXPECT_EQ(tags(tokens[1]), (std::vector<std::string>{"Nn-Sg", "Nn-Sg"})); // both scored 2
}

TEST(TaggingDocument, SentenceNavigation)
{
    Document doc;
    nox::Blackboard& blackboard = *doc.blackboard;
    // With no sentences laid out, both calls answer null.
    EXPECT_EQ(nox::get_sentence(blackboard, 0), nullptr);
    EXPECT_EQ(nox::move_to_sentence(blackboard, nullptr, -1), nullptr);
    nox::Sentence* first = doc.sentence("a b", 2);
    nox::Sentence* second = doc.sentence("c d", 8);
    ASSERT_NE(nox::get_sentence(blackboard, 9), nullptr);
    EXPECT_EQ(nox::get_sentence(blackboard, 9)->sentence, second);
    // Offset 0 gives the first sentence although that starts at 2; offset 1, equally before it,
    // finds nothing.
    EXPECT_EQ(nox::get_sentence(blackboard, 0)->sentence, first);
    EXPECT_EQ(nox::get_sentence(blackboard, 1), nullptr);
    struct Case {
        nox::Sentence* from;
        int n;
        nox::Sentence* expected;
    };
    // Stepping back too far stops at the first sentence. Stepping on too far does not stop at the
    // last one: 7 from first gives first, not second. A null start with 0 also gives first.
    Case const cases[] = {
        {second, -5, first}, {second, -1, first}, {second, 0, second},
        {first, 1, second},  {first, 7, first},   {nullptr, 0, first},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::move_to_sentence(blackboard, c.from, c.n), c.expected) << c.n;
    }
}
