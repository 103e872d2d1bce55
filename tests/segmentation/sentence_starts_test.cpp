// Headers, abbreviations, property chains and sentence ends after an
// abbreviation.

#include "segmentation/sentence_starts.hpp"

#include "foundation/pos_table.hpp"
#include "segmentation/token_flags.hpp"

#include "lookup_document.hpp"

#include <gtest/gtest.h>

// Inside velmor_test: the lookup document and its helpers by their names.
namespace velmor_test {
namespace {

// The tokens of a case carry no readings of their own, so the test below supplies them where a
// header may hold punctuation or a number.
struct HeaderCase {
    std::string text;
    bool header;
};

class Headers : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Headers, CountCapitalisedAndShortWords)
{
    // The option is given as the string "true", not as a JSON boolean.
    LookupDocument doc(nlohmann::json{{"detect_headers", "true"}});
    nox::Sentence* const sentence = doc.sentence(GetParam().text);
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    for (nox::Token* token : tokens) {
        // These readings mark the tokens as punctuation and number. They stand in for what a
        // lookup would have left, since this document has no chain for them, and the title with ",
        // 2024 :" is tested with them in place.
        if (token->literal == "," || token->literal == ":") {
            token->morph_data.emplace_back("Punct", token->literal, 1.0);
        } else if (token->literal == "2024") {
            token->morph_data.emplace_back("Num", token->literal, 1.0);
        }
    }
    EXPECT_EQ(nox::is_header(doc.board(), sentence->annotations), GetParam().header) << GetParam().text;
}

// Capitalised words must outnumber the short lower-case ones: "of the" against Annual, Report,
// Board is 2 to 3 and passes, "of the and an" is 4 to 3 and fails, "Report of" is a tie and fails.
// Adding "Big" turns 3 to 3 into 3 to 4. "within" fails although it is the sole lower-case word
// besides "the", so a longer lower-case word rules a header out whatever the count. A lower-case
// first word does so too.
INSTANTIATE_TEST_SUITE_P(Titles, Headers,
                         ::testing::Values(HeaderCase{"Annual Report of the Board", true},
                                           HeaderCase{"annual Report of the Board", false},
                                           HeaderCase{"Annual Report within the Board", false},
                                           HeaderCase{"Annual Report of the and an Board", false},
                                           HeaderCase{"Annual Report of the and Big Board", true},
                                           HeaderCase{"Annual Report , 2024 : Overview", true},
                                           HeaderCase{"Report of", false}, HeaderCase{"NATO", true}));

TEST(Header, FirstTokenLineOrPrefixAndTheOption)
{
    LookupDocument doc(nlohmann::json{{"detect_headers", "true"}});
    // No word here is capitalised, so the count of the cases above would refuse the line; the
    // Punct-Line reading of the first token decides alone.
    nox::Sentence* const line = doc.sentence("---- and some words that are long");
    tokens_in(*line)[0]->morph_data.emplace_back("Punct-Line", "----", 1.0);
    EXPECT_TRUE(nox::is_header(doc.board(), line->annotations));

    nox::Sentence* const prefixed = doc.sentence("1.2 more words that are long");
    // The same sentence is asked twice. It fails on its words and passes once the first token has
    // the prefix flag, which shows that the flag is what makes the difference.
    EXPECT_FALSE(nox::is_header(doc.board(), prefixed->annotations));
    tokens_in(*prefixed)[0]->flags |= flag::header_prefix;
    EXPECT_TRUE(nox::is_header(doc.board(), prefixed->annotations));

    LookupDocument off(nlohmann::json{{"detect_headers", "false"}});
    nox::Sentence* const title = off.sentence("Annual Report");
    EXPECT_FALSE(nox::is_header(off.board(), title->annotations));
    // The title passes as soon as the option is switched on, so the answer depends on the board's
    // option at the time of the call and not on a value kept from when the sentence was laid out.
    off.board().options.detect_headers = true;
    EXPECT_TRUE(nox::is_header(off.board(), title->annotations));
}

// settled is the expected return value; readings are written "part of speech:word" and properties
// in ascending order, as they stand after the call.
struct AbbreviationCase {
    std::string literal;
    bool settled;
    Strings readings;
    Strings properties;
};

class Abbreviations : public ::testing::TestWithParam<AbbreviationCase> {};

TEST_P(Abbreviations, ChainOrDefaultReading)
{
    AbbreviationCase const& c = GetParam();
    LookupDocument doc;
    doc.chain({});
    doc.property_chain("abbrev", {{"etc.", {"etc.+Adv"}}});
    nox::Token* const token = tokens_in(*doc.sentence(c.literal))[0];
    // A reading from before the call tells the two outcomes apart: a settled abbreviation replaces
    // it, an unsettled one leaves "Nn:old" in place.
    token->morph_data.emplace_back("Nn", "old", 1.0);
    EXPECT_EQ(nox::set_abbrev_properties(token, doc.board().named_lookup_chains), c.settled) << c.literal;
    EXPECT_EQ(readings(token), c.readings) << c.literal;
    EXPECT_EQ(properties(token), c.properties) << c.literal;
}

// The chain answers first, for "etc.". Without an answer the final "." brings a default reading
// chosen by the form: "Dr." is capitalised and becomes Prop-Std, "ca." Nn-Std, "3." Num-Std. "(x."
// ends in a dot but fits none of these, and "Dr" has no dot, so both return false. The property
// "abbrev" is inserted even then, so a false result does not mean an unchanged token.
INSTANTIATE_TEST_SUITE_P(Literals, Abbreviations,
                         ::testing::Values(AbbreviationCase{"etc.", true, {"Adv:etc."}, {"abbrev"}},
                                           AbbreviationCase{
                                               "Dr.", true, {"Prop-Std:Dr."}, {"abbrev", "init-cap", "nf"}},
                                           AbbreviationCase{"ca.", true, {"Nn-Std:ca."}, {"abbrev", "nf"}},
                                           AbbreviationCase{"3.", true, {"Num-Std:3."}, {"abbrev", "nf"}},
                                           AbbreviationCase{"(x.", false, {"Nn:old"}, {"abbrev"}},
                                           AbbreviationCase{"Dr", false, {"Nn:old"}, {"abbrev", "init-cap", "nf"}}));

TEST(Abbreviation, DefaultReadingWeighsATenth)
{
    // No "abbrev" chain is set up in this test, and the default reading is still given.
    LookupDocument doc;
    nox::Token* const token = tokens_in(*doc.sentence("Dr."))[0];
    ASSERT_TRUE(nox::set_abbrev_properties(token, doc.board().named_lookup_chains));
    ASSERT_EQ(token->morph_data.size(), 1u);
    EXPECT_DOUBLE_EQ(token->morph_data[0].weight, 0.1);
}

TEST(PropertyLookup, ChainsByFlag)
{
    // Chains are found by name: two names belong to flags, "apostrophe" and "abbrev", while
    // "names" and "places" are reached through a token's properties. The empty "abbrev" chain
    // knows no word but still logs what it is asked.
    LookupDocument doc;
    doc.property_chain("apostrophe", {{"l'", {"le+Det"}}});
    doc.property_chain("names", {{"Paris", {"Paris+Prop+City"}}});
    doc.property_chain("places", {{"Paris", {"Paris+Prop+Place"}}});
    doc.property_chain("abbrev", {});
    auto const& chains = doc.board().named_lookup_chains;
    // Three equal words let the same literal go through three different flag settings, each on a
    // token without earlier readings.
    std::vector<nox::Token*> const tokens = tokens_in(*doc.sentence("l' Paris Paris Paris x. y"));

    tokens[0]->flags |= flag::apostrophe;
    EXPECT_TRUE(nox::check_property_lookup(tokens[0], chains));
    EXPECT_EQ(readings(tokens[0]), Strings{"Det:le"});
    EXPECT_EQ(doc.log->back(), "apostrophe:l'");

    // The first property in ascending order that names a chain with an answer.
    tokens[1]->flags |= flag::property_lookup;
    tokens[1]->properties.insert("places");
    tokens[1]->properties.insert("names");
    EXPECT_TRUE(nox::check_property_lookup(tokens[1], chains));
    EXPECT_EQ(readings(tokens[1]), Strings{"Prop:Paris"});
    // Both chains would give "Prop:Paris", so the extra property is what proves that "names"
    // answered: City comes from there, Place from "places".
    EXPECT_EQ(tokens[1]->morph_data[0].properties, Strings{"City"});

    tokens[2]->flags |= flag::property_lookup;
    // A property that names no chain is passed over without an error, and the false result leaves
    // the token to other lookups.
    tokens[2]->properties.insert("unknown_chain");
    EXPECT_FALSE(nox::check_property_lookup(tokens[2], chains));
    EXPECT_TRUE(tokens[2]->morph_data.empty());

    // True here means that the lookup is settled, not that a reading was found: the flag alone is
    // enough for it.
    tokens[3]->flags |= flag::no_lookup;
    EXPECT_TRUE(nox::check_property_lookup(tokens[3], chains));

    // An abbreviation the chain does not know and without a final "." goes on
    // to the no-lookup test; the apostrophe chain is not asked.
    tokens[5]->flags |= flag::abbreviation | flag::apostrophe;
    // The log still holds the questions of the tokens before; cleared, it can show that "abbrev"
    // was the one chain asked for this token.
    doc.log->clear();
    EXPECT_FALSE(nox::check_property_lookup(tokens[5], chains));
    EXPECT_EQ(*doc.log, Strings{"abbrev:y"});
    // Unlike "y", this token ends in a dot, so the default reading settles it although the chain
    // is empty.
    tokens[4]->flags |= flag::abbreviation;
    EXPECT_TRUE(nox::check_property_lookup(tokens[4], chains));
    EXPECT_EQ(readings(tokens[4]), Strings{"Nn-Std:x."});
}

struct BeginCase {
    Strings pos;
    bool candidate;
};

class SentenceBeginWords : public ::testing::TestWithParam<BeginCase> {};

TEST_P(SentenceBeginWords, NoNounAndAFunctionWordOrVerb)
{
    // The predicate needs nothing but the readings, so a token outside a document will do.
    nox::Token token("w", 0, 1);
    for (std::string const& pos : GetParam().pos) {
        token.morph_data.emplace_back(pos, "w", 1.0);
    }
    EXPECT_EQ(nox::is_sentence_begin_candidate(&token), GetParam().candidate);
}

// A noun reading is a veto: Pron alone would speak for a sentence start, but together with Nn the
// word is refused, and Nn-Std counts as a noun as well. An adjective neither helps nor harms: it
// fails alone and passes beside V. A word without readings is refused.
INSTANTIATE_TEST_SUITE_P(Readings, SentenceBeginWords,
                         ::testing::Values(BeginCase{{"Det"}, true}, BeginCase{{"V", "Adj"}, true},
                                           BeginCase{{"Pron", "Nn"}, false}, BeginCase{{"Adj"}, false},
                                           BeginCase{{}, false}, BeginCase{{"Prep", "Conj", "Adv"}, true},
                                           BeginCase{{"Nn-Std"}, false}));

// The lexicon of the sentence-end cases.
LookupDocument& sentence_end_document(LookupDocument& doc)
{
    // "the" and "haus" are stored in lower case while the cases write "The" and "Haus", so these
    // tests rely on a capitalised word also being looked up in its lower-case form. Smith is
    // stored as written, with the property that marks it as a family name.
    doc.chain({{"the", {"the+Det"}}, {"haus", {"haus+Nn"}}, {"Smith", {"Smith+Prop+fam"}}});
    doc.property_chain("abbrev", {{"etc.", {"etc.+Adv"}}});
    return doc;
}

TEST(SentenceEnd, FamilyNameAfterTheAbbreviationKeepsTheSentence)
{
    LookupDocument doc;
    nox::Sentence* const sentence = sentence_end_document(doc).sentence("Dr. Smith");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    // The next word is capitalised and known, yet as a family name it belongs to "Dr.", so no end
    // of sentence is set and the abbreviation gets its default reading.
    EXPECT_FALSE(nox::check_sentence_begin_candidate(doc.board(), sentence->annotations, tokens[0], tokens[1]));
    EXPECT_EQ(readings(tokens[0]), Strings{"Prop-Std:Dr."});
    EXPECT_EQ(tokens[0]->flags, 0u);
    // Two tokens are left, so the dot was not split off.
    EXPECT_EQ(tokens_in(*sentence).size(), 2u);
}

TEST(SentenceEnd, KnownAbbreviationEndsTheSentence)
{
    LookupDocument doc;
    nox::Sentence* const sentence = sentence_end_document(doc).sentence("etc. The");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    tokens[0]->flags |= flag::abbreviation | flag::no_lookup;
    // True is returned when the abbreviation itself closes the sentence and stays whole. The break
    // then sits on the abbreviation token, and the two flags it came with are kept next to the new
    // ones.
    EXPECT_TRUE(nox::check_sentence_begin_candidate(doc.board(), sentence->annotations, tokens[0], tokens[1]));
    EXPECT_EQ(readings(tokens[0]), Strings{"Adv:etc."});
    EXPECT_EQ(tokens[0]->flags, flag::abbreviation | flag::no_lookup | flag::sentence_break | flag::readings_fixed);
    EXPECT_EQ(properties(tokens[0]), Strings{"abbrev"});
}

TEST(SentenceEnd, ASingleCapitalOpeningTheSentenceOrAfterAColonIsALabel)
{
    struct Case {
        char const* text;
        // The call is made for this token and its successor, so the sentence must hold at least
        // one token more.
        std::size_t label; // the token index of "Q."
        bool label_kept;
    };
    // "Q." is kept whole at the start and after ":", where it labels what follows. After "See" it
    // is an ordinary unknown abbreviation, and its dot is split off.
    for (Case const& c : {Case{"Q. The", 0, true}, Case{"Court : Q. The", 2, true}, Case{"See Q. The", 1, false}}) {
        LookupDocument doc;
        nox::Sentence* const sentence = sentence_end_document(doc).sentence(c.text);
        std::vector<nox::Token*> const tokens = tokens_in(*sentence);
        ASSERT_GT(tokens.size(), c.label + 1) << c.text;
        ASSERT_EQ(tokens[c.label]->literal, "Q.") << c.text;
        tokens[c.label]->flags |= flag::abbreviation | flag::no_lookup;
        EXPECT_FALSE(nox::check_sentence_begin_candidate(doc.board(), sentence->annotations, tokens[c.label],
                                                         tokens[c.label + 1]))
            << c.text;
        // Splitting adds one token: "See Q. The" grows from 3 to 4, the two label sentences keep
        // their size.
        EXPECT_EQ(tokens_in(*sentence).size(), tokens.size() + (c.label_kept ? 0 : 1)) << c.text;
        // The word itself has no break in either outcome; after a split the flag belongs to the
        // new "." token, as the next test shows.
        EXPECT_EQ((tokens[c.label]->flags & flag::sentence_break) != 0, false) << c.text;
        EXPECT_EQ(tokens[c.label]->literal, c.label_kept ? "Q." : "Q") << c.text;
    }
}

TEST(SentenceEnd, UnknownAbbreviationLosesItsDot)
{
    LookupDocument doc;
    nox::Sentence* const sentence = sentence_end_document(doc).sentence("Xyz. The");
    std::vector<nox::Token*> tokens = tokens_in(*sentence);
    tokens[0]->flags |= flag::abbreviation | flag::no_lookup | flag::tag;
    // False although a sentence end is found: the break goes to a new token, not to the one passed
    // in. A caller cannot take the result as the answer to whether the sentence ends here.
    EXPECT_FALSE(nox::check_sentence_begin_candidate(doc.board(), sentence->annotations, tokens[0], tokens[1]));
    // The tokens have to be collected again, since the first list was made before the "." existed.
    tokens = tokens_in(*sentence);
    ASSERT_EQ(velmor_test::literals(*sentence), (Strings{"Xyz", ".", "The"}));
    EXPECT_EQ(tokens[0]->begin, 0u);
    EXPECT_EQ(tokens[0]->end, 3u);
    // Of the three flags the two that treat the word as an abbreviation are cleared, so that the
    // bare "Xyz" can be looked up like any word; the unrelated tag flag survives.
    EXPECT_EQ(tokens[0]->flags, flag::tag);
    EXPECT_TRUE(tokens[0]->morph_data.empty());
    // The word keeps the properties of its case, as the tokenizer gives them.
    EXPECT_EQ(properties(tokens[0]), (Strings{"init-cap", "nf"}));
    // The offsets divide the old range 0 to 4 without a gap: the word takes 0 to 3 and the dot 3
    // to 4.
    EXPECT_EQ(tokens[1]->begin, 3u);
    EXPECT_EQ(tokens[1]->end, 4u);
    EXPECT_EQ(tokens[1]->flags, flag::sentence_break | flag::readings_fixed);
    // A part of speech of the table, as the tokenizer gives a final ".".
    EXPECT_EQ(readings(tokens[1]), Strings{"Punct-Sent:."});
    EXPECT_EQ(tokens[1]->morph_data[0].pos_id, nox::language::pos_table::id("Punct-Sent"));
    // Had the table not known the name, both sides of the comparison above could be 0 and agree,
    // so a real id is asked for separately.
    EXPECT_NE(tokens[1]->morph_data[0].pos_id, 0u);
    EXPECT_EQ(tokens[1]->next, tokens[2]);
}

TEST(SentenceEnd, NounOrUnknownNextWordKeepsTheSentence)
{
    LookupDocument doc;
    nox::Sentence* const noun = sentence_end_document(doc).sentence("Xyz. Haus");
    std::vector<nox::Token*> tokens = tokens_in(*noun);
    // "Haus" is capitalised but a noun, which says nothing about a new sentence, so the
    // abbreviation is settled with its default reading and no dot is split off.
    EXPECT_FALSE(nox::check_sentence_begin_candidate(doc.board(), noun->annotations, tokens[0], tokens[1]));
    EXPECT_EQ(readings(tokens[0]), Strings{"Prop-Std:Xyz."});
    EXPECT_EQ(properties(tokens[0]), (Strings{"abbrev", "init-cap", "nf"}));

    // Four reasons to leave the token untouched: the next word is unknown, is not capitalised, the
    // first has no final dot, or it is a dot and nothing else. Unlike the noun case, not even
    // "abbrev" may be added.
    for (char const* text : {"Xyz. Qqq", "Xyz. the", "Xyz Haus", ". The"}) {
        nox::Sentence* const other = doc.sentence(text);
        tokens = tokens_in(*other);
        // A copy, because the call could insert into the token's own set.
        nox::PropertySet const before = tokens[0]->properties;
        EXPECT_FALSE(nox::check_sentence_begin_candidate(doc.board(), other->annotations, tokens[0], tokens[1]))
            << text;
        EXPECT_TRUE(tokens[0]->morph_data.empty()) << text;
        EXPECT_EQ(tokens[0]->properties, before) << text;
        EXPECT_EQ(tokens_in(*other).size(), 2u) << text;
    }
}

} // namespace
} // namespace velmor_test
