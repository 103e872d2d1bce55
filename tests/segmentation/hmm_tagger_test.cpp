#include "segmentation/hmm_tagger.hpp"

#include "foundation/exception.hpp"
#include "foundation/pos_table.hpp"
#include "support/captured_stream.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace hmm = nox::core::hmm;
using velmor_test::lay_out_sentence;
using velmor_test::tokens_in;

namespace {

std::uint32_t id(std::string const& tag)
{
    std::uint32_t const value = nox::language::pos_table::id(tag);
    EXPECT_NE(value, 0u) << tag;
    return value;
}

void transition(hmm::Resource& model, std::string const& from, std::string const& to, float p)
{
    model.transition[hmm::detail::make_transition_id(id(from), id(to))] = p;
}

void add(nox::Token* token, std::vector<std::string> const& tags)
{
    for (std::string const& tag : tags) {
        token->morph_data.emplace_back(tag, token->literal, 0.0);
    }
}

std::vector<std::string> tags_of(nox::Token const* token)
{
    std::vector<std::string> tags;
    for (nox::MorphData const& reading : token->morph_data) {
        tags.push_back(reading.pos);
    }
    return tags;
}

// A sentence of `count` tokens "t1" ... as one text.
std::string words(std::size_t count)
{
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) {
        text += (i > 1 ? " t" : "t") + std::to_string(i);
    }
    return text;
}

struct Fixture {
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
    hmm::Resource model;

    nox::Sentence* sentence(std::string const& text) { return lay_out_sentence(*document, text); }
    void tag() { hmm::tag_annotations(model, *document); }
};

} // namespace

TEST(HmmTagger, EmissionKeys)
{
    // One token, readings V-Pres and Nn-Sg with the same start probability:
    // the emission decides.
    struct Case {
        std::vector<std::pair<std::string, float>> emission;
        std::string chosen;
    };
    std::vector<Case> const cases = {
        {{{"dog^^Nn-Sg", 0.5f}, {"dummy^^V-Pres", 0.25f}}, "Nn-Sg"},    // the word's own key
        {{{"dog^^Nn-Sg", 0.125f}, {"dummy^^V-Pres", 0.25f}}, "V-Pres"}, // dummy key for the other tag
        {{{"Dog^^V-Pres", 0.5f}, {"dummy^^Nn-Sg", 0.25f}}, "Nn-Sg"},    // keys are case-sensitive
        {{{"cat^^V-Pres", 0.5f}}, "Nn-Sg"},                             // neither key: both 1e-13, the lower tag id
    };
    ASSERT_LT(id("Nn-Sg"), id("V-Pres"));
    for (Case const& c : cases) {
        Fixture f;
        f.model.emission.insert(c.emission.begin(), c.emission.end());
        f.model.start = {{id("Nn-Sg"), 0.5f}, {id("V-Pres"), 0.5f}};
        nox::Token* dog = tokens_in(*f.sentence("dog"))[0];
        add(dog, {"V-Pres", "Nn-Sg"});
        f.tag();
        EXPECT_EQ(tags_of(dog), std::vector<std::string>{c.chosen});
    }
}

TEST(HmmTagger, DecodesTheBestPath)
{
    // "the dog barks": Det-Std, {Nn-Sg, V-Pres}, {Nn-Pl, V-Pres}.
    Fixture f;
    auto const tokens = tokens_in(*f.sentence("the dog barks"));
    add(tokens[0], {"Det-Std"});
    add(tokens[1], {"V-Pres", "Nn-Sg"});
    add(tokens[2], {"Nn-Pl", "V-Pres"});
    f.model.start = {{id("Det-Std"), 0.9f}};
    f.model.emission = {
        {"dummy^^Det-Std", 1.0f}, {"dummy^^Nn-Sg", 0.5f}, {"dummy^^V-Pres", 0.5f}, {"dummy^^Nn-Pl", 0.5f}};
    transition(f.model, "Det-Std", "Nn-Sg", 0.8f);
    transition(f.model, "Det-Std", "V-Pres", 0.1f);
    transition(f.model, "Nn-Sg", "V-Pres", 0.7f);
    transition(f.model, "Nn-Sg", "Nn-Pl", 0.2f);
    transition(f.model, "V-Pres", "Nn-Pl", 0.6f);
    f.tag();
    EXPECT_EQ(tags_of(tokens[0]), std::vector<std::string>{"Det-Std"});
    EXPECT_EQ(tags_of(tokens[1]), std::vector<std::string>{"Nn-Sg"});
    EXPECT_EQ(tags_of(tokens[2]), std::vector<std::string>{"V-Pres"});
}

TEST(HmmTagger, TiesGoToTheLowerTagAndTheLaterPredecessor)
{
    // No tables: every probability is the unseen one, so all paths tie.
    // The last column takes the lowest tag id; every other column the
    // predecessor met last, i.e. the token's later reading.
    struct Case {
        std::vector<std::string> first;
        std::string kept;
    };
    std::vector<Case> const cases = {
        {{"Nn-Sg", "V-Pres"}, "V-Pres"},
        {{"V-Pres", "Nn-Sg"}, "Nn-Sg"},
    };
    for (Case const& c : cases) {
        Fixture f;
        auto const tokens = tokens_in(*f.sentence("a b"));
        add(tokens[0], c.first);
        add(tokens[1], {"V-Pres", "Nn-Sg"});
        f.tag();
        EXPECT_EQ(tags_of(tokens[0]), std::vector<std::string>{c.kept});
        EXPECT_EQ(tags_of(tokens[1]), std::vector<std::string>{"Nn-Sg"});
    }
}

TEST(HmmTagger, LongSegmentsKeepTheirBestPath)
{
    // Fifty tokens with tiny emissions and no transitions: every product of
    // plain single-precision probabilities falls to 0 by the third column.
    // V-Pres has the higher emission at every token, so it is every token's
    // tag, the last one's too (ties would give it the lower tag id,
    // Nn-Sg). In the second case the first token's start probability alone
    // makes its tag: the rest of the segment cannot tell.
    struct Case {
        float nn_start;
        std::string first;
    };
    ASSERT_LT(id("Nn-Sg"), id("V-Pres"));
    for (Case const& c : {Case{1e-13f, "V-Pres"}, Case{0.9f, "Nn-Sg"}}) {
        Fixture f;
        auto const tokens = tokens_in(*f.sentence(words(50)));
        for (nox::Token* token : tokens) {
            add(token, {"Nn-Sg", "V-Pres"});
        }
        f.model.start = {{id("Nn-Sg"), c.nn_start}, {id("V-Pres"), 1e-11f}};
        f.model.emission = {
            {"dummy^^Nn-Sg", 1e-10f}, {"dummy^^V-Pres", 2e-10f}, {"t1^^Nn-Sg", 0.5f}, {"t1^^V-Pres", 0.5f}};
        f.tag();
        EXPECT_EQ(tags_of(tokens[0]), std::vector<std::string>{c.first});
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            EXPECT_EQ(tags_of(tokens[i]), std::vector<std::string>{"V-Pres"}) << i;
        }
    }
}

TEST(HmmTagger, SegmentCuts)
{
    // A token without readings gets "Nn-Std" only when its segment holds
    // another token: the last token of each case has none, so it stays
    // without readings exactly when a cut came right before it.
    struct Case {
        std::size_t tokens;
        std::vector<std::size_t> punctuation; // 1-based
        std::vector<std::size_t> markup;      // 1-based, not counted
        bool cut_before_last;
    };
    std::vector<Case> const cases = {
        {50, {}, {}, false},
        {51, {}, {}, true},
        {52, {}, {}, false},
        {101, {}, {}, true},
        {100, {}, {}, false},
        {120, {}, {}, false},
        {31, {30}, {}, true},
        {30, {29}, {}, false},
        {36, {35}, {}, true},
        {11, {10}, {}, false},
        {36, {10, 35}, {}, true},
        // Markup tokens are passed over: 51 counted tokens with two markup ones.
        {53, {}, {5, 20}, true},
        {52, {}, {5, 20}, false},
        // A markup token right before the last one: its neighbours still meet.
        {51, {}, {50}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tokens);
        Fixture f;
        auto const tokens = tokens_in(*f.sentence(words(c.tokens)));
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            add(tokens[i], {"Nn-Sg", "V-Pres"});
        }
        for (std::size_t at : c.punctuation) {
            tokens[at - 1]->morph_data.clear();
            add(tokens[at - 1], {"Punct-Sent"});
        }
        for (std::size_t at : c.markup) {
            tokens[at - 1]->flags |= 0x100;
        }
        f.tag();
        EXPECT_EQ(tokens.back()->morph_data.empty(), c.cut_before_last);
        for (std::size_t at : c.markup) {
            EXPECT_EQ(tokens[at - 1]->morph_data.size(), 2u) << "markup token " << at;
        }
    }
}

TEST(HmmTagger, SegmentOfFortyTokens)
{
    // Only the 35th token is punctuation. The start table favours V-Pres, the
    // transition after punctuation Nn-Sg: the 36th token begins a new
    // segment, so it follows the start table.
    Fixture f;
    auto const tokens = tokens_in(*f.sentence(words(40)));
    for (nox::Token* token : tokens) {
        add(token, {"Nn-Sg", "V-Pres"});
    }
    tokens[34]->morph_data.clear();
    add(tokens[34], {"Punct-Sent"});
    f.model.start = {{id("Nn-Sg"), 0.1f}, {id("V-Pres"), 0.9f}};
    f.model.emission = {{"dummy^^Nn-Sg", 0.5f}, {"dummy^^V-Pres", 0.5f}, {"dummy^^Punct-Sent", 1.0f}};
    transition(f.model, "Nn-Sg", "Nn-Sg", 0.9f);
    transition(f.model, "Nn-Sg", "V-Pres", 0.1f);
    transition(f.model, "V-Pres", "V-Pres", 0.9f);
    transition(f.model, "V-Pres", "Nn-Sg", 0.1f);
    transition(f.model, "V-Pres", "Punct-Sent", 0.5f);
    transition(f.model, "Nn-Sg", "Punct-Sent", 0.5f);
    transition(f.model, "Punct-Sent", "Nn-Sg", 0.9f);
    transition(f.model, "Punct-Sent", "V-Pres", 0.1f);
    f.tag();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string const expected = i == 34 ? "Punct-Sent" : "V-Pres";
        EXPECT_EQ(tags_of(tokens[i]), std::vector<std::string>{expected}) << i + 1;
    }
}

TEST(HmmTagger, FallbackReadings)
{
    {
        // A one-token sentence without readings stays without.
        Fixture f;
        nox::Token* alone = tokens_in(*f.sentence("zzz"))[0];
        f.tag();
        EXPECT_TRUE(alone->morph_data.empty());
    }
    for (std::size_t empty : {0u, 1u}) {
        // Either neighbour of a pair: "Nn-Std" with the literal as stem.
        Fixture f;
        auto const tokens = tokens_in(*f.sentence("Xyz abc"));
        add(tokens[1 - empty], {"Nn-Std"});
        f.tag();
        ASSERT_EQ(tokens[empty]->morph_data.size(), 1u);
        nox::MorphData const& reading = tokens[empty]->morph_data[0];
        EXPECT_EQ(reading.pos, "Nn-Std");
        EXPECT_EQ(reading.stem, tokens[empty]->literal);
        EXPECT_EQ(reading.weight, 1.0);
    }
}

// Tokens sharing one list of readings: each keeps the tag its own context
// chose, the list they shared is not changed, and those given the same tag
// share the tagged list.
TEST(HmmTagger, SharedReadingsAreTaggedPerToken)
{
    Fixture f;
    auto const tokens = tokens_in(*f.sentence("the walk they walk the walk"));
    add(tokens[1], {"Nn-Sg", "V-Pres"});
    nox::Readings const shared = tokens[1]->morph_data;
    tokens[3]->morph_data = shared;
    tokens[5]->morph_data = shared;
    add(tokens[0], {"Det-Std"});
    add(tokens[2], {"Pron-Pers"});
    add(tokens[4], {"Det-Std"});
    f.model.start = {{id("Det-Std"), 0.9f}};
    f.model.emission = {
        {"dummy^^Det-Std", 1.0f}, {"dummy^^Nn-Sg", 0.5f}, {"dummy^^V-Pres", 0.5f}, {"dummy^^Pron-Pers", 1.0f}};
    transition(f.model, "Det-Std", "Nn-Sg", 0.9f);
    transition(f.model, "Det-Std", "V-Pres", 0.01f);
    transition(f.model, "Nn-Sg", "Pron-Pers", 0.5f);
    transition(f.model, "Pron-Pers", "V-Pres", 0.9f);
    transition(f.model, "Pron-Pers", "Nn-Sg", 0.01f);
    transition(f.model, "V-Pres", "Det-Std", 0.9f);
    f.tag();
    EXPECT_EQ(tags_of(tokens[1]), std::vector<std::string>{"Nn-Sg"});
    EXPECT_EQ(tags_of(tokens[3]), std::vector<std::string>{"V-Pres"});
    EXPECT_EQ(tags_of(tokens[5]), std::vector<std::string>{"Nn-Sg"});
    EXPECT_EQ(&tokens[1]->morph_data.front(), &tokens[5]->morph_data.front());
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].pos, "Nn-Sg");
    EXPECT_EQ(shared[1].pos, "V-Pres");
}

TEST(HmmTagger, RunsOfOneSharedListTaggedByEachTokensText)
{
    // Every token holds one shared list; the texts' own emissions decide,
    // also for a sentence's first token after a run of another text, and
    // for a sentence like the last one in all but its texts.
    Fixture f;
    std::vector<std::vector<nox::Token*>> sentences;
    for (char const* text : {"a a b b a", "b a b", "b a b", "a b a", "a b a"}) {
        sentences.push_back(tokens_in(*f.sentence(text)));
    }
    add(sentences[0][0], {"Nn-Sg", "V-Pres"});
    nox::Readings const shared = sentences[0][0]->morph_data;
    for (auto const& tokens : sentences) {
        for (nox::Token* token : tokens) {
            token->morph_data = shared;
        }
    }
    f.model.start = {{id("Nn-Sg"), 0.5f}, {id("V-Pres"), 0.5f}};
    f.model.emission = {{"a^^Nn-Sg", 0.9f}, {"a^^V-Pres", 0.1f}, {"b^^Nn-Sg", 0.1f}, {"b^^V-Pres", 0.9f}};
    for (char const* from : {"Nn-Sg", "V-Pres"}) {
        for (char const* to : {"Nn-Sg", "V-Pres"}) {
            transition(f.model, from, to, 0.5f);
        }
    }
    f.tag();
    for (auto const& tokens : sentences) {
        for (nox::Token* token : tokens) {
            EXPECT_EQ(tags_of(token), std::vector<std::string>{token->literal == "a" ? "Nn-Sg" : "V-Pres"});
        }
    }
    EXPECT_EQ(shared.size(), 2u);
}

TEST(HmmTagger, ChosenReadingsWithOneStemMerge)
{
    Fixture f;
    nox::Token* token = tokens_in(*f.sentence("as"))[0];
    token->morph_data.emplace_back("Nn-Sg", "a", 0.5);
    token->morph_data.edit().back().properties = {"X"};
    token->morph_data.emplace_back("V-Pres", "a", 0.5);
    token->morph_data.emplace_back("Nn-Sg", "a", 0.7);
    token->morph_data.edit().back().properties = {"X", "Y"};
    token->morph_data.emplace_back("Nn-Sg", "b", 0.5);
    f.model.start = {{id("Nn-Sg"), 0.9f}};
    f.tag();
    ASSERT_EQ(token->morph_data.size(), 2u);
    EXPECT_EQ(token->morph_data[0].stem, "a");
    EXPECT_EQ(token->morph_data[0].properties, (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(token->morph_data[0].weight, 0.5); // weights are not changed
    EXPECT_EQ(token->morph_data[1].stem, "b");
    EXPECT_TRUE(token->morph_data[1].properties.empty());
}

TEST(HmmTagger, SingleReadingsAndEmptySentences)
{
    Fixture f;
    auto const tokens = tokens_in(*f.sentence("one two"));
    add(tokens[0], {"V-Pres"});
    add(tokens[1], {"Adv-Std"});
    f.tag();
    EXPECT_EQ(tags_of(tokens[0]), std::vector<std::string>{"V-Pres"});
    EXPECT_EQ(tags_of(tokens[1]), std::vector<std::string>{"Adv-Std"});
    // A sentence of markup tokens only has no columns.
    Fixture g;
    nox::Token* markup = tokens_in(*g.sentence("<b>"))[0];
    markup->flags |= 0x100;
    g.tag();
    EXPECT_TRUE(markup->morph_data.empty());
}

TEST(HmmTagger, DebugListing)
{
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
    nox::Token* token = tokens_in(*lay_out_sentence(*document, "dog"))[0];
    add(token, {"Nn-Sg", "V-Pres"});
    std::vector<hmm::detail::viterbi_element> columns(1);
    columns[0].token = token;
    columns[0].insert(id("V-Pres"), {0x2a, 0.5f});
    columns[0].insert(id("Nn-Sg"), {0, 0.25f});
    {
        velmor_test::CapturedStream out(std::cout);
        hmm::detail::print(columns);
        EXPECT_EQ(out.text(), "[HMM][RESULTS]\n  dog [Nn-Sg,V-Pres,]\n   -- posid=0x0:Nn-Sg:0.25\n"
                              "   -- posid=0x2a:V-Pres:0.5\n");
    }
    columns[0].insert(0, {0x1f, 0.5f});
    velmor_test::CapturedStream out(std::cout);
    EXPECT_THROW(hmm::detail::print(columns), nox::Exception);
}
