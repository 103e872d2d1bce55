// The dictionary lookup of a document's tokens: memento, re-lookup of a new
// sentence's first word, first and second pass.

#include "segmentation/dictionary_lookup.hpp"

#include "segmentation/token_flags.hpp"

#include "lookup_document.hpp"

#include <gtest/gtest.h>

namespace {

namespace flag = nox::token_flag;
using velmor_test::LookupDocument;
using velmor_test::properties;
using velmor_test::readings;
using velmor_test::tokens_in;
using Strings = std::vector<std::string>;

TEST(Memento, PunctuationKeepsTheStartPendingAndAColonReopensIt)
{
    nox::AddMorphdataMemento memento;
    nox::Token quote("\"", 0, 1);
    quote.morph_data.emplace_back("Punct-Quote", "\"", 1.0);
    nox::first_token_check_and_set_memento_flag(memento, &quote);
    nox::first_token_check_and_set_property(memento, &quote);
    EXPECT_TRUE(memento.sentence_start);
    EXPECT_FALSE(memento.first_word);
    EXPECT_TRUE(quote.properties.empty());

    nox::Token word("Word", 1, 5);
    nox::first_token_check_and_set_memento_flag(memento, &word);
    EXPECT_TRUE(memento.first_word);
    nox::first_token_check_and_set_property(memento, &word);
    EXPECT_EQ(properties(&word), Strings{"init-token"});
    EXPECT_FALSE(memento.sentence_start);
    EXPECT_FALSE(memento.first_word);

    nox::Token later("later", 6, 11);
    nox::first_token_check_and_set_memento_flag(memento, &later);
    EXPECT_FALSE(memento.first_word);
    nox::Token colon(":", 11, 12);
    nox::fix_sentence_with_invalid_start_token(memento, &later);
    EXPECT_FALSE(memento.sentence_start);
    nox::fix_sentence_with_invalid_start_token(memento, &colon);
    EXPECT_TRUE(memento.sentence_start);
}

TEST(Markup, BareTagAsStem)
{
    nox::Token tag("<a href=\"x\">", 0, 12);
    nox::add_markup_info(&tag);
    nox::Token plain("<b>", 0, 3);
    plain.morph_data.emplace_back("Nn", "b", 1.0);
    nox::add_markup_info(&plain);
    EXPECT_EQ(readings(&tag), Strings{"Markup:<a>"});
    EXPECT_EQ(readings(&plain), (Strings{"Nn:b", "Markup:<b>"}));
}

struct LowercaseCase {
    std::string text;
    std::size_t token;      // the token handed over
    std::size_t looked_up;  // the token whose readings are checked
    std::uint64_t flags;    // given to the token handed over
    Strings first_readings; // readings before ("pos:stem"), on every token
    Strings readings;
    Strings properties;
    Strings questions;
};

class LowercaseMorphdata : public ::testing::TestWithParam<LowercaseCase> {};

TEST_P(LowercaseMorphdata, NewFirstWordOfASentence)
{
    LowercaseCase const& c = GetParam();
    LookupDocument doc;
    doc.chain({{"the", {"the+Det"}}, {"Paris", {"Paris+Prop"}}, {"paris", {"paris+Nn"}}},
              {{"Walk", {"walk+V"}}, {"door", {"door+Nn"}}});
    std::vector<nox::Token*> const tokens = tokens_in(*doc.sentence(c.text));
    for (nox::Token* token : tokens) {
        for (std::string const& reading : c.first_readings) {
            std::size_t const colon = reading.find(':');
            if (reading.substr(colon + 1) == token->literal) {
                token->morph_data.emplace_back(reading.substr(0, colon), token->literal, 1.0);
            }
        }
    }
    tokens[c.token]->flags |= c.flags;
    nox::add_lowercase_morphdata(doc.board(), tokens[c.token]);
    EXPECT_EQ(readings(tokens[c.looked_up]), c.readings) << c.text;
    EXPECT_EQ(properties(tokens[c.looked_up]), c.properties) << c.text;
    EXPECT_EQ(*doc.log, c.questions) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Words, LowercaseMorphdata,
    ::testing::Values(
        LowercaseCase{"The", 0, 0, 0, {}, {"Det:the"}, {"init-cap", "nf"}, {"first:The", "first:the"}},
        LowercaseCase{
            "Paris", 0, 0, 0, {}, {"Prop:Paris", "Nn:paris"}, {"init-cap", "nf"}, {"first:Paris", "first:paris"}},
        LowercaseCase{"Walk", 0, 0, 0, {}, {"V:walk"}, {"init-cap", "nf"}, {"first:Walk", "first:walk", "others:Walk"}},
        LowercaseCase{"Door",
                      0,
                      0,
                      0,
                      {},
                      {"Nn:door"},
                      {"init-cap", "nf"},
                      {"first:Door", "first:door", "others:Door", "others:door"}},
        LowercaseCase{
            "Qqq", 0, 0, 0, {}, {}, {"init-cap", "nf"}, {"first:Qqq", "first:qqq", "others:Qqq", "others:qqq"}},
        LowercaseCase{"qqq", 0, 0, 0, {}, {}, {"nf"}, {"first:qqq"}},
        LowercaseCase{"The", 0, 0, flag::readings_fixed, {}, {}, {"init-cap", "nf"}, {}},
        LowercaseCase{"12", 0, 0, 0, {"Num:12"}, {"Num:12"}, {}, {}},
        LowercaseCase{
            "\" The", 0, 1, 0, {"Punct-Quote:\""}, {"Det:the"}, {"init-cap", "nf"}, {"first:The", "first:the"}},
        LowercaseCase{"\" .", 0, 0, 0, {"Punct-Quote:\"", "Punct:."}, {"Punct-Quote:\""}, {}, {}},
        // The end marker follows: the punctuation token itself is looked up.
        LowercaseCase{"\"", 0, 0, 0, {"Punct-Quote:\""}, {"Punct-Quote:\""}, {"nf"}, {"first:\""}}));

TEST(LowercaseMorphdataWithoutChain, OnlyNotFound)
{
    LookupDocument doc;
    doc.board().lookup_chain = std::make_shared<nox::core::MorphData>();
    nox::Token* const token = tokens_in(*doc.sentence("the"))[0];
    nox::add_lowercase_morphdata(doc.board(), token);
    EXPECT_EQ(properties(token), Strings{"nf"});
    EXPECT_TRUE(token->morph_data.empty());
}

} // namespace
