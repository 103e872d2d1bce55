// The token encoder over networks written pattern by pattern: every kind of
// symbol on tokens with hand-set readings, the bounds of a walk that does
// not end by itself, and the network checks made at load.

#include "runtime/token_encoder.hpp"

#include "compiler/builder/token_encoder.hpp"
#include "document/annotation.hpp"
#include "runtime/encoder_facade.hpp"
#include "support/exception_text.hpp"
#include "support/text_network.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace mark = nox::compiler::encoder;
using velmor_test::TextNetwork;

std::string id(unsigned value)
{
    return mark::id + std::to_string(value);
}

std::string length(std::uint32_t least, int most = -1)
{
    std::string label = mark::length;
    label += static_cast<char>(least); // the tests' lengths are below 0x80
    if (most >= 0) {
        label += static_cast<char>(most);
    }
    return label;
}

std::string group(std::uint32_t g)
{
    std::string label = mark::pos_group;
    label += static_cast<char>(g);
    return label;
}

nox::MorphData reading(std::string const& pos, std::string const& stem, std::uint32_t pos_id = 0,
                       std::vector<std::string> const& properties = {},
                       std::vector<nox::MorphData> const& components = {})
{
    nox::MorphData data(pos, stem, 0.0);
    data.pos_id = pos_id;
    data.properties = properties;
    data.components = components;
    return data;
}

// One pattern per id.
TextNetwork patterns()
{
    TextNetwork network;
    network.path({mark::literal, "a", "b", mark::end_text, id(1)})
        .path({mark::literal, "a", "b", id(2)}) // no end test: the id needs the end or a '-'
        .path({mark::literal, "a", "??", mark::end_text, id(3)})
        .path({mark::literal, ":digit:", mark::end_text, id(4)})
        .path({mark::literal, ":#\U0001F600#:", mark::end_text, id(5)})
        .path({mark::stem, "d", "o", "g", mark::end_text, mark::pos_text, "N", "n", mark::end_text, id(6)})
        .path({mark::pos_text, "N", "n", mark::end_text, id(7)})
        .path({std::string(mark::property) + "nf", id(8)})
        .path({mark::component, "b", "a", "l", "l", mark::end_text, id(9)})
        .path({mark::head, "b", "a", "l", "l", mark::end_text, id(10)})
        .path({group(3), id(11)})
        .path({length(3), id(12)})
        .path({length(2, 4), id(13)})
        .path({mark::literal, "\xC3\xA4", mark::end_text, id(14)})
        .path({mark::stem, "d", "o", "g", mark::end_text, group(3), id(15)});
    return network;
}

struct EncoderCase {
    char const* name;
    std::string literal;
    std::vector<nox::MorphData> readings;
    std::vector<std::string> properties;
    std::vector<std::uint32_t> ids;
};

TEST(TokenEncoder, EverySymbolKind)
{
    nox::EncoderFacade const facade(patterns().network());
    ASSERT_NE(facade.prepared(), nullptr);
    std::vector<EncoderCase> const cases = {
        {"literal", "ab", {}, {}, {1, 2, 3, 13}},
        {"longer literal", "abc", {}, {}, {12, 13}},
        {"literal before a dash", "ab-c", {}, {}, {2, 13}},
        {"any character needs one", "a", {}, {}, {}},
        {"class", "7", {}, {}, {4}},
        {"class over 16 bits", "\U0001F600", {}, {}, {5, 13}},
        {"class cut to 16 bits does not match", "\uF600", {}, {}, {12, 13}},
        {"multi-byte literal", "\xC3\xA4", {}, {}, {13, 14}},
        {"stem and part of speech of one reading", "dogs", {reading("Nn-Pl", "dog")}, {}, {7, 6, 13}},
        {"stem and part of speech of two readings", "dogs", {reading("V", "dog"), reading("Nn", "cat")}, {}, {7, 13}},
        {"part of speech continuing with a letter", "x", {reading("Nnp", "x")}, {}, {}},
        {"property of the token", "x", {}, {"nf"}, {8}},
        {"property of two readings", "x", {reading("V", "x", 0, {"nf"}), reading("N", "x", 0, {"nf"})}, {}, {8, 8}},
        {"property of the second reading", "x", {reading("V", "x"), reading("N", "x", 0, {"nf"})}, {}, {8}},
        {"component",
         "football",
         {reading("N", "football", 0, {}, {reading("N", "foot"), reading("N", "ball")})},
         {},
         {9, 10}},
        {"head of a reading without components", "ball", {reading("N", "ball")}, {}, {9, 10, 13}},
        {"group once per reading",
         "xy",
         {reading("A", "x", 0x00030001), reading("B", "y", 0x00030002)},
         {},
         {11, 11, 13}},
        {"group of another reading", "xy", {reading("A", "x", 0x00040001)}, {}, {13}},
        {"group of the same tag otherwise", "xy", {reading("A", "x", 0x00030001)}, {}, {11, 13}},
        {"stem then group bound to the reading",
         "dog",
         {reading("A", "dog", 0x00040001), reading("B", "cat", 0x00030001)},
         {},
         {11, 12, 13}},
        {"stem then group of the same reading", "dog", {reading("A", "dog", 0x00030001)}, {}, {11, 12, 13, 15}},
        {"no readings", "abc", {}, {"nf"}, {8, 12, 13}},
    };
    // Without a memo; then with one, filled and then answering every token
    // (the cases differ in one field each: a key missing a field mixes two).
    nox::idstrm::EncodingMemo memo;
    for (int const run : {0, 1, 2}) {
        SCOPED_TRACE(run);
        nox::idstrm::TokenEncoder encoder(*facade.prepared(), run == 0 ? nullptr : &memo);
        for (auto const& test : cases) {
            SCOPED_TRACE(test.name);
            nox::Token token(test.literal, 0, static_cast<std::uint32_t>(test.literal.size()));
            token.morph_data = test.readings;
            for (auto const& property : test.properties) {
                token.properties.insert(property);
            }
            token.ids = {99};
            nox::Sentence sentence(0, 10);
            sentence.changed = false;
            encoder.encode(token, &sentence);
            auto expected = test.ids;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(token.ids, expected);
            nox::IdSet flagged;
            for (auto const value : expected) {
                flagged.insert(value | 0x10000000u);
            }
            EXPECT_EQ(sentence.ids, flagged);
            EXPECT_EQ(sentence.changed, !expected.empty());
            EXPECT_FALSE(encoder.stopped());
        }
        EXPECT_EQ(memo.size(), run == 0 ? 0 : cases.size());
    }
    // A memo kept for one network is emptied for another.
    nox::EncoderFacade const other(patterns().network());
    nox::idstrm::TokenEncoder const encoder(*other.prepared(), &memo);
    EXPECT_EQ(memo.size(), 0u);
}

// The memo over rounds of documents: a token answered from it (its ids
// kept ascending, given in one copy) gets what a walk gives it, whatever
// it shares with tokens met before or not: one list of readings under
// another literal, a property, a list changed in place or copied, a
// network made again.
TEST(TokenEncoder, MemoOverDocumentsAnswersWhatAWalkGives)
{
    nox::Readings dog{reading("Nn-Pl", "dog", 0x00030001)};
    nox::Readings const football{reading("N", "football", 0, {}, {reading("N", "foot"), reading("N", "ball")})};
    nox::Readings const with_property{reading("V", "x", 0, {"nf"})};
    nox::Readings const none;
    struct Step {
        char const* name;
        std::string literal;
        nox::Readings const* readings;
        std::vector<std::string> properties;
        bool change = false; // the list gets a reading more first
    };
    std::vector<Step> const steps = {
        {"a list", "dogs", &dog, {}},
        {"the list under another literal", "dog", &dog, {}},
        {"the list with a property of the token", "dogs", &dog, {"nf"}},
        {"a list of a compound", "football", &football, {}},
        {"its literal on another list", "football", &with_property, {}},
        {"the list changed", "dogs", &dog, {}, true},
        {"no readings", "dogs", &none, {}},
    };
    nox::EncoderFacade const facade(patterns().network());
    TextNetwork fewer;
    fewer.path({mark::stem, "d", "o", "g", mark::end_text, id(21)}).path({mark::literal, "??", id(22)});
    nox::EncoderFacade const other(fewer.network());
    nox::idstrm::EncodingMemo memo;
    // Rounds of the same tokens, as documents repeat words: the memo walks
    // each content once and then answers it.
    for (auto const* network : {&facade, &other}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            nox::idstrm::TokenEncoder encoder(*network->prepared(), &memo);
            nox::idstrm::TokenEncoder walking(*network->prepared());
            for (auto const& step : steps) {
                SCOPED_TRACE(step.name);
                if (step.change && round == 0) {
                    dog.emplace_back(reading("Nn", "cat", 0x00030002)); // in place: no other holder
                } else if (step.change && round == 2) {
                    nox::Readings const before = dog;
                    dog.emplace_back(reading("Nn", "dog")); // a copy: `before` holds the list
                }
                auto const size = static_cast<std::uint32_t>(step.literal.size());
                nox::Token answered(step.literal, 0, size);
                nox::Token walked(step.literal, 0, size);
                for (nox::Token* token : {&answered, &walked}) {
                    token->morph_data = *step.readings;
                    for (auto const& property : step.properties) {
                        token->properties.insert(property);
                    }
                }
                encoder.encode(answered, nullptr);
                walking.encode(walked, nullptr);
                EXPECT_EQ(answered.ids, walked.ids);
                EXPECT_EQ(encoder.checks_used(), walking.checks_used());
            }
        }
    }
}

TEST(TokenEncoder, WalksThatDoNotEndAreBounded)
{
    // Length tests that hold for every token, in a cycle: each step pushes.
    TextNetwork pushing;
    pushing.arc(0, 1, id(1)).final_state(1).arc(0, 0, length(0, 100));
    // Property tests in a cycle: each nests a walk.
    TextNetwork nesting;
    nesting.arc(0, 1, id(2)).final_state(1).arc(0, 0, std::string(mark::property) + "p");
    for (auto const* network : {&pushing, &nesting}) {
        nox::EncoderFacade const facade(network->network());
        nox::idstrm::TokenEncoder encoder(*facade.prepared());
        nox::Token token("abc", 0, 3);
        token.properties.insert("p");
        encoder.encode(token, nullptr);
        EXPECT_TRUE(encoder.stopped());
        EXPECT_LE(encoder.checks_used(), nox::idstrm::TokenEncoder::check_budget + 1);
        ASSERT_FALSE(token.ids.empty());
        // The next token starts with a fresh budget.
        nox::Token plain("x", 0, 1);
        encoder.encode(plain, nullptr);
        EXPECT_FALSE(plain.ids.empty());
        EXPECT_LE(encoder.checks_used(), nox::idstrm::TokenEncoder::check_budget + 1);
    }
}

TEST(TokenEncoder, NetworkChecksAtLoad)
{
    EXPECT_THAT(velmor_test::exception_text([] {
                    TextNetwork network;
                    network.path({mark::literal, "a", mark::id});
                    nox::EncoderFacade const facade(network.network(), "test.dom");
                }),
                ::testing::AllOf(::testing::HasSubstr("test.dom"), ::testing::HasSubstr("id mark")));
    EXPECT_THAT(velmor_test::exception_text([] {
                    TextNetwork network;
                    network.path({mark::literal, "a", id(1u << 24)});
                    nox::EncoderFacade const facade(network.network(), "test.dom");
                }),
                ::testing::HasSubstr("id mark"));
    EXPECT_THAT(velmor_test::exception_text([] {
                    TextNetwork network;
                    network.path({mark::length, id(1)});
                    nox::EncoderFacade const facade(network.network(), "test.dom");
                }),
                ::testing::HasSubstr("length mark"));
    TextNetwork beyond;
    beyond.path({mark::literal, id(1)}).arc(0, 1, 4000u);
    EXPECT_THROW(nox::EncoderFacade(beyond.network()), std::out_of_range);

    // No network: no ids, no error.
    nox::EncoderFacade const empty(nullptr);
    EXPECT_EQ(empty.prepared(), nullptr);
}

TEST(TokenEncoder, SymbolTextsWithNuls)
{
    // A length of 0 is carried as a NUL code point.
    TextNetwork network;
    network.path({std::string(mark::length) + std::string(1, '\0') + "\x01", id(1)});
    nox::EncoderFacade const facade(network.network());
    nox::idstrm::TokenEncoder encoder(*facade.prepared());
    nox::Token empty("", 0, 0);
    encoder.encode(empty, nullptr);
    EXPECT_EQ(empty.ids, std::vector<std::uint32_t>{1});
    nox::Token two("ab", 0, 2);
    encoder.encode(two, nullptr);
    EXPECT_TRUE(two.ids.empty());
}

} // namespace
