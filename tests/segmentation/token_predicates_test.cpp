/*
 * Checks how capitalisation and digits in a token's literal become properties, and how small
 * predicates read a token afterwards. add_properties walks the UTF-8 literal and inserts names
 * such as "init-cap" into the token's property set; all_caps and init_cap then look at that set
 * and not at the letters, so they depend on the properties having been added first. The
 * punctuation and quote tests use the token's readings instead.
 */
#include "segmentation/token_predicates.hpp"

#include "document/annotation.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(CapitalisationProperties, FollowTheLiteral)
{
    struct Case {
        std::string literal;
        Strings properties;
    };
    // The sizes of "A" and "É" matter: one byte gives init-cap, while two bytes, both part of one
    // capital, give all-cap. "nf" comes along whenever one of the other properties is set; a plain
    // number or lower-case word gets none.
    for (Case const& c : {
             Case{"Paris", {"init-cap", "nf"}},
             Case{"NATO", {"all-cap", "nf"}},
             Case{"A", {"init-cap", "nf"}},
             Case{"\xC3\x89", {"all-cap", "nf"}},           // É: one code point, two bytes
             Case{"\xC3\x89t\xC3\xA9", {"init-cap", "nf"}}, // Été
             Case{"U.S.", {"init-cap", "nf"}},              // '.' is not upper case
             Case{"b2b", {"alphanum", "nf"}},
             Case{"B2B", {"alphanum", "init-cap", "nf"}}, // '2' is not upper case either
             Case{"2024", {}},
             Case{"paris", {}},
             Case{"\xD9\xA3x", {}}, // Arabic-Indic digit: not an ASCII digit
             Case{"", {}},
         }) {
        nox::Token token(c.literal, 0, static_cast<std::uint32_t>(c.literal.size()));
        nox::add_properties(&token);
        EXPECT_EQ(Strings(token.properties.begin(), token.properties.end()), c.properties) << c.literal;
    }
}

TEST(CapitalisationProperties, OnlyInsert)
{
    nox::Token token("word", 0, 4);
    // "word" would earn neither property, so both must survive from before the call: nothing is
    // taken away, and "nf" is not added for an init-cap that was already there.
    token.properties.insert("init-cap");
    token.properties.insert("abbrev");
    nox::add_properties(&token);
    EXPECT_EQ(Strings(token.properties.begin(), token.properties.end()), (Strings{"abbrev", "init-cap"}));
}

TEST(CapitalisationProperties, InvalidUtf8AnywhereRaises)
{
    // The fault stands behind valid letters in the three literals, so the walk may not stop once
    // the first letters have decided the case. The kinds differ: a byte that cannot start a
    // character, a sequence cut short, and an encoded surrogate.
    nox::Token invalid_byte("ab\xFF", 0, 3);
    EXPECT_THROW(nox::add_properties(&invalid_byte), utf8::invalid_utf8);
    nox::Token cut("Ab\xC3", 0, 3);
    EXPECT_THROW(nox::add_properties(&cut), utf8::not_enough_room);
    nox::Token surrogate("x\xED\xA0\x80", 0, 4);
    EXPECT_THROW(nox::add_properties(&surrogate), utf8::invalid_code_point);
}

std::unique_ptr<nox::Token> token_with(std::vector<std::string> const& parts_of_speech)
{
    auto token = std::make_unique<nox::Token>("t", 0, 1);
    for (std::string const& pos : parts_of_speech) {
        token->morph_data.emplace_back(pos, "t", 1.0);
    }
    return token;
}

TEST(TokenPredicates, ReadTheDirectReadings)
{
    // A match in second place is enough, and "Punct" counts with or without a suffix. "Pun" shows
    // that the whole word is needed.
    EXPECT_TRUE(nox::is_punctuation(token_with({"Nn", "Punct-Comma"}).get()));
    EXPECT_TRUE(nox::is_punctuation(token_with({"Punct"}).get()));
    EXPECT_FALSE(nox::is_punctuation(token_with({"Pun", "Nn"}).get()));
    EXPECT_FALSE(nox::is_punctuation(token_with({}).get()));

    EXPECT_TRUE(nox::is_open_quote(token_with({"Nn", "Punct-Quote"}).get()));
    EXPECT_TRUE(nox::is_open_quote(token_with({"Punct-Open"}).get()));
    // Open quotes are matched by the full name, so "Punct-Quote-X" fails.
    EXPECT_FALSE(nox::is_open_quote(token_with({"Punct-Close", "Punct-Quote-X"}).get()));
    EXPECT_FALSE(nox::is_open_quote(nullptr));
    nox::Concept concept_("Punct-Quote", 0, 1);
    // The concept bears the right name but is not a token, so it is refused like null.
    EXPECT_FALSE(nox::is_open_quote(&concept_));

    nox::Token caps("X", 0, 1);
    // The literal is a capital, yet the answer is false until the property is inserted.
    EXPECT_FALSE(nox::all_caps(&caps));
    EXPECT_FALSE(nox::init_cap(&caps));
    caps.properties.insert("all-cap");
    EXPECT_TRUE(nox::all_caps(&caps));
    caps.properties.insert("init-cap");
    EXPECT_TRUE(nox::init_cap(&caps));
}

} // namespace
