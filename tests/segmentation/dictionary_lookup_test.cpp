// The dictionary lookup of a document's tokens: memento, re-lookup of a new
// sentence's first word, first and second pass.

#include "segmentation/dictionary_lookup.hpp"

#include "engine/language_module_data.hpp"
#include "lookup/language_module.hpp"
#include "runtime/lookup_conditions.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/sentence_fixer.hpp"
#include "segmentation/token_flags.hpp"

#include "lookup_document.hpp"

#include <gtest/gtest.h>

// Inside velmor_test: the lookup document and its helpers by their names.
namespace velmor_test {
namespace {

// Walks one memento through a sentence by hand. Two flags carry the state: sentence_start says
// that an opening word is still awaited, and first_word says that the token just checked is that
// word. The flag call has to come before the property call for the same token, since the second
// acts on what the first found and then clears both flags.
TEST(Memento, PunctuationKeepsTheStartPendingAndAColonReopensIt)
{
    // A new memento already stands at a sentence start; nothing here sets it before the first
    // token.
    nox::AddMorphdataMemento memento;
    nox::Token quote("\"", 0, 1);
    // The Punct-Quote reading is what marks this token as punctuation. The word further down has
    // no reading at all and still counts as a word.
    quote.morph_data.emplace_back("Punct-Quote", "\"", 1.0);
    nox::first_token_check_and_set_memento_flag(memento, &quote);
    nox::first_token_check_and_set_property(memento, &quote);
    // The start stays pending after the quote, so the next token can still become the first word.
    // If punctuation used it up, a sentence opening with a quote would have no first word.
    EXPECT_TRUE(memento.sentence_start);
    EXPECT_FALSE(memento.first_word);
    EXPECT_TRUE(quote.properties.empty());

    nox::Token word("Word", 1, 5);
    nox::first_token_check_and_set_memento_flag(memento, &word);
    EXPECT_TRUE(memento.first_word);
    nox::first_token_check_and_set_property(memento, &word);
    EXPECT_EQ(properties(&word), Strings{"init-token"});
    // Both flags fall once the word has its property. A flag left standing would give the second
    // word init-token as well.
    EXPECT_FALSE(memento.sentence_start);
    EXPECT_FALSE(memento.first_word);

    nox::Token later("later", 6, 11);
    nox::first_token_check_and_set_memento_flag(memento, &later);
    EXPECT_FALSE(memento.first_word);
    nox::Token colon(":", 11, 12);
    // The same call is made with an ordinary word first, to show that it leaves the memento alone;
    // it is the colon passed next that raises sentence_start again.
    nox::fix_sentence_with_invalid_start_token(memento, &later);
    EXPECT_FALSE(memento.sentence_start);
    nox::fix_sentence_with_invalid_start_token(memento, &colon);
    EXPECT_TRUE(memento.sentence_start);
}

// The stem of a markup reading is the tag without its attributes, so <a href="x"> gives <a>. A
// reading that is already there stays, and the markup reading is added behind it, as the order
// Nn:b, Markup:<b> shows.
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

// One call of add_lowercase_morphdata. The token handed over and the token looked up are separate
// because an opening punctuation mark passes the lookup on to the word after it.
struct LowercaseCase {
    std::string text;
    std::size_t token;      // the token handed over
    std::size_t looked_up;  // the token whose readings are checked
    std::uint64_t flags;    // given to the token handed over
    // A reading is given to the tokens whose literal equals its stem, so one list can serve a
    // sentence of several tokens.
    Strings first_readings; // readings before ("pos:stem"), on every token
    Strings readings;
    Strings properties;
    // The questions put to the chain, in order. The prefix names the link asked: "first" for the
    // first table, "others" for those after it and "guess" for the guesser.
    Strings questions;
};

class LowercaseMorphdata : public ::testing::TestWithParam<LowercaseCase> {};

TEST_P(LowercaseMorphdata, NewFirstWordOfASentence)
{
    LowercaseCase const& c = GetParam();
    LookupDocument doc;
    // The words are split over two links so that the cases can tell which one answered: the, Paris
    // and paris come from the first link, Walk and door from the second.
    doc.chain({{"the", {"the+Det"}}, {"Paris", {"Paris+Prop"}}, {"paris", {"paris+Nn"}}},
              {{"Walk", {"walk+V"}}, {"door", {"door+Nn"}}});
    std::vector<nox::Token*> const tokens = tokens_in(*doc.sentence(c.text));
    for (nox::Token* token : tokens) {
        for (std::string const& reading : c.first_readings) {
            // The split is at the first colon, so a stem may contain a colon but a part of speech
            // may not. Punct-Quote:" gives the part of speech Punct-Quote and the stem ".
            std::size_t const colon = reading.find(':');
            if (reading.substr(colon + 1) == token->literal) {
                token->morph_data.emplace_back(reading.substr(0, colon), token->literal, 1.0);
            }
        }
    }
    // The flags are added to those the layout may have set, not written over them.
    tokens[c.token]->flags |= c.flags;
    nox::add_lowercase_morphdata(doc.board(), tokens[c.token]);
    EXPECT_EQ(readings(tokens[c.looked_up]), c.readings) << c.text;
    EXPECT_EQ(properties(tokens[c.looked_up]), c.properties) << c.text;
    // The whole log is compared, so a question too many or in another order fails the case even
    // when the readings come out right.
    EXPECT_EQ(*doc.log, c.questions) << c.text;
}

// Door runs the full ladder: first:Door, first:door, others:Door, and others:door answers. Walk
// stops one step earlier, and Paris collects the readings of both spellings from the first link.
// The lower-case qqq has no other form to try and asks one question. Here nf stands even on words
// that got readings, so it does not mean that this call failed. A token that already has a
// reading, such as 12, is neither asked for nor marked, while readings_fixed stops the questions
// but not the nf.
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
    // A default-constructed chain replaces the tables. The token must still get nf, so that
    // property cannot depend on a question having been asked.
    doc.board().lookup_chain = std::make_shared<nox::core::MorphData>();
    nox::Token* const token = tokens_in(*doc.sentence("the"))[0];
    nox::add_lowercase_morphdata(doc.board(), token);
    EXPECT_EQ(properties(token), Strings{"nf"});
    EXPECT_TRUE(token->morph_data.empty());
}

} // namespace

namespace {

// The lexicon of the first-pass cases: a main link, a second link and a
// guesser.
velmor_test::Table const first_link{{"the", {"the+Det"}},      {"dog", {"dog+Nn"}},
                                    {"walk", {"walk+V+Pres"}}, {"nato", {"nato+Nn"}},
                                    {"Mk2", {"Mk2+Num"}},      {"4x4", {"4x4+Num"}},
                                    {"3D", {"3D+Num"}},        {"B52", {"B52+Num+_not_a_noun_"}},
                                    {"report", {"report+Nn"}}, {"Haust\xC3\xBCr", {"#haus+Nn#t\xC3\xBCr+Nn"}},
                                    {"Nato", {"Nato+Prop"}}};
// Walk is here as a name to prove an order: the first pass finds V:walk in the first link through
// the lower-case retry and so does not get as far as Prop:Walk. The words ufo and door are missing
// from the first link, which forces the step to the others.
velmor_test::Table const second_link{{"Walk", {"Walk+Prop"}}, {"ufo", {"ufo+Nn"}}, {"door", {"door+Nn"}}};
// The last tag of a guess matters. With "guess" the word keeps nf beside its reading, as blorf
// does; with "cleanup" it counts as found, and Zzyzx ends without nf.
velmor_test::Table const guesses{{"blorf", {"blorf+Nn+guess"}}, {"Zzyzx", {"Zzyzx+Prop+cleanup"}}};

// One sentence run through add_morphdata. The readings and properties are those of a single token,
// but the questions cover the sentence, so a case with "dog" in front starts its list with
// first:dog.
struct PassCase {
    std::string text;
    nlohmann::json options;
    std::size_t token; // the token checked
    // Written as part of speech and stem. Further tags are not shown: the entry walk+V+Pres
    // appears as V:walk.
    Strings readings;
    Strings properties;
    Strings questions; // asked for the whole sentence
};

class FirstPassWords : public ::testing::TestWithParam<PassCase> {};

// Runs the first pass over one sentence with the three-link lexicon. The order of the links given
// to the chain decides which of them the log calls first, others and guess.
TEST_P(FirstPassWords, RetryLadderAndDefaults)
{
    PassCase const& c = GetParam();
    LookupDocument doc(c.options);
    doc.chain(first_link, second_link, guesses);
    nox::Sentence* const sentence = doc.sentence(c.text);
    nox::add_morphdata(doc.board(), *sentence);
    // The tokens are fetched after the lookup, because the pass may split a token, and the checked
    // access throws if a case names an index the sentence does not have.
    nox::Token const* const token = tokens_in(*sentence).at(c.token);
    EXPECT_EQ(readings(token), c.readings) << c.text;
    EXPECT_EQ(properties(token), c.properties) << c.text;
    EXPECT_EQ(*doc.log, c.questions) << c.text;
}

// The options are the strings "false" and "true", not JSON booleans. Without the guesser, blorf
// ends at others:blorf and takes the default Nn-Std in place of the guessed Nn.
nlohmann::json const no_guesser{{"guesser", "false"}};
// Turns off the retry for the word that opens a sentence: The is then asked as written and ends as
// Prop-Std. Words in capitals are not affected, as DOOR is still asked as Door and door.
nlohmann::json const no_lower_casing{{"initial_lower_casing", "false"}};
// With header detection a short title such as "Annual Report" has its later words retried in lower
// case too. The same Report after "dog", without this option, stays Prop-Std.
nlohmann::json const headers{{"detect_headers", "true"}};

// Some cases pin less obvious rules. The compound answer to Haustür does not end the ladder, which
// goes on through the others and yields one joined stem. For UFO the others are asked for ufo
// alone, not for the forms in capitals. Single code points do not reach the guesser. Annual, found
// nowhere, goes through the sentence-start ladder and then the header retry, so first:annual and
// others:Annual are logged twice. A Num reading of Mk2, 4x4 or 3D gives way to a default name or
// noun, but the _not_a_noun_ tag lets B52 keep its number.
INSTANTIATE_TEST_SUITE_P(
    Ladder, FirstPassWords,
    ::testing::Values(
        // Sentence-initial: the lower-cased initial form through first, then
        // others of the literal, then others of the lower-cased form.
        PassCase{"The", {}, 0, {"Det:the"}, {"init-cap", "init-token"}, {"first:The", "first:the"}},
        PassCase{"Walk", {}, 0, {"V:walk"}, {"init-cap", "init-token"}, {"first:Walk", "first:walk"}},
        PassCase{"Ufo",
                 {},
                 0,
                 {"Nn:ufo"},
                 {"init-cap", "init-token"},
                 {"first:Ufo", "first:ufo", "others:Ufo", "others:ufo"}},
        PassCase{"Nato", {}, 0, {"Prop:Nato", "Nn:nato"}, {"init-cap", "init-token"}, {"first:Nato", "first:nato"}},
        PassCase{"Haust\xC3\xBCr",
                 {},
                 0,
                 {"Nn:haust\xC3\xBCr"},
                 {"init-cap", "init-token"},
                 {"first:Haust\xC3\xBCr", "first:haust\xC3\xBCr", "others:Haust\xC3\xBCr", "others:haust\xC3\xBCr"}},
        // Mid-sentence no retry; the guesser or the default reading, which
        // for an unknown capitalised word is a name's.
        PassCase{
            "dog The", no_guesser, 1, {"Prop-Std:The"}, {"init-cap", "nf"}, {"first:dog", "first:The", "others:The"}},
        PassCase{"dog blorf", no_guesser, 1, {"Nn-Std:blorf"}, {"nf"}, {"first:dog", "first:blorf", "others:blorf"}},
        PassCase{"dog The",
                 {},
                 1,
                 {"Prop-Std:The"},
                 {"init-cap", "nf"},
                 {"first:dog", "first:The", "others:The", "guess:The"}},
        PassCase{"dog blorf", {}, 1, {"Nn:blorf"}, {"nf"}, {"first:dog", "first:blorf", "others:blorf", "guess:blorf"}},
        PassCase{"dog Zzyzx",
                 {},
                 1,
                 {"Prop:Zzyzx"},
                 {"init-cap"},
                 {"first:dog", "first:Zzyzx", "others:Zzyzx", "guess:Zzyzx"}},
        PassCase{"The",
                 no_lower_casing,
                 0,
                 {"Prop-Std:The"},
                 {"init-cap", "init-token", "nf"},
                 {"first:The", "others:The", "guess:The"}},
        // Capitals: the capitalised and all-lower forms, then others.
        PassCase{"dog NATO",
                 {},
                 1,
                 {"Prop:Nato", "Nn:nato"},
                 {"all-cap"},
                 {"first:dog", "first:NATO", "first:Nato", "first:nato"}},
        PassCase{"dog UFO",
                 {},
                 1,
                 {"Nn:ufo"},
                 {"all-cap"},
                 {"first:dog", "first:UFO", "first:Ufo", "first:ufo", "others:ufo"}},
        PassCase{"dog DOOR",
                 no_lower_casing,
                 1,
                 {"Nn:door"},
                 {"all-cap"},
                 {"first:dog", "first:DOOR", "first:Door", "first:door", "others:door"}},
        // A header retries the lower-cased initial form of any word.
        PassCase{"Annual Report",
                 headers,
                 1,
                 {"Nn:report"},
                 {"init-cap"},
                 {"first:Annual", "first:annual", "others:Annual", "others:annual", "first:annual", "others:Annual",
                  "guess:Annual", "first:Report", "first:report"}},
        PassCase{"dog Report",
                 {},
                 1,
                 {"Prop-Std:Report"},
                 {"init-cap", "nf"},
                 {"first:dog", "first:Report", "others:Report", "guess:Report"}},
        // Single code points.
        PassCase{"dog \xC2\xA7", {}, 1, {"Punct:\xC2\xA7"}, {"nf"}, {"first:dog", "first:\xC2\xA7", "others:\xC2\xA7"}},
        PassCase{"dog X", {}, 1, {"Prop-Std:X"}, {"init-cap", "nf"}, {"first:dog", "first:X", "others:X"}},
        PassCase{"dog x", {}, 1, {"Nn-Std:x"}, {"nf"}, {"first:dog", "first:x", "others:x"}},
        // Number readings of words that are names or nouns.
        PassCase{"dog Mk2", {}, 1, {"Prop-Std:Mk2"}, {"alphanum", "init-cap"}, {"first:dog", "first:Mk2"}},
        PassCase{"dog 4x4", {}, 1, {"Nn-Std:4x4"}, {"alphanum"}, {"first:dog", "first:4x4"}},
        PassCase{"dog 3D", {}, 1, {"Nn-Std:3D"}, {"alphanum"}, {"first:dog", "first:3D"}},
        PassCase{"dog B52", {}, 1, {"Num:B52"}, {"alphanum", "init-cap"}, {"first:dog", "first:B52"}}));

// The text has two openings, after the quote at index 0 and after the colon at index 3. Both times
// The must get init-token and the lower-case retry, while dog at index 2 gets neither.
TEST(FirstPass, PunctuationAndColonsOpenTheSentenceStart)
{
    LookupDocument doc;
    doc.chain(first_link, second_link);
    nox::Sentence* const sentence = doc.sentence("\" The dog : The dog");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    // The two marks get their readings here, and no_lookup keeps the dictionary away from them.
    // Without that flag they would be asked for like words.
    for (std::size_t i : {0u, 3u}) {
        tokens[i]->morph_data.emplace_back(i == 0 ? "Punct-Quote" : "Punct", tokens[i]->literal, 1.0);
        tokens[i]->flags |= flag::no_lookup;
    }
    nox::add_morphdata(doc.board(), *sentence);
    // Neither init-token nor nf: the quote did not take the sentence start and was not counted as
    // unknown.
    EXPECT_EQ(properties(tokens[0]), Strings{});
    EXPECT_EQ(properties(tokens[1]), (Strings{"init-cap", "init-token"}));
    EXPECT_EQ(readings(tokens[1]), Strings{"Det:the"});
    EXPECT_EQ(properties(tokens[2]), Strings{});
    // Index 4 is the word after the colon. It is in the middle of the sentence, so init-token can
    // only come from the colon having reopened the start.
    EXPECT_EQ(properties(tokens[4]), (Strings{"init-cap", "init-token"}));
    EXPECT_EQ(readings(tokens[4]), Strings{"Det:the"});
}

// A later sentence of the document that starts with the same capitalised
// word gets the readings of the first without the lower-case retry, unless
// they could not be shared (a compound's).
TEST(FirstPass, LaterSentenceStartsKeepTheRetrysReadings)
{
    LookupDocument doc;
    doc.chain(first_link, second_link);
    // This sentence asks for The as a first word and for Haustür in mid-sentence; the next one
    // then has the compound at its start. Both must run before the log is cleared, so that what
    // follows shows what was remembered.
    nox::Sentence* const first = doc.sentence("The dog Haust\xC3\xBCr");
    nox::add_morphdata(doc.board(), *first);
    nox::Sentence* const compound = doc.sentence("Haust\xC3\xBCr");
    nox::add_morphdata(doc.board(), *compound);
    doc.log->clear();
    nox::Sentence* const again = doc.sentence("The dog");
    nox::add_morphdata(doc.board(), *again);
    nox::Token const* const the = tokens_in(*first).at(0);
    nox::Token const* const later = tokens_in(*again).at(0);
    EXPECT_EQ(readings(later), Strings{"Det:the"});
    EXPECT_EQ(properties(later), (Strings{"init-cap", "init-token"}));
    // Equal identity means that both tokens share one set of readings. Comparing the texts alone
    // would also pass for a fresh copy.
    EXPECT_EQ(later->morph_data.identity(), the->morph_data.identity());
    // The word The caused no question at all. The word dog is asked again although the first
    // sentence had it, so what is carried over here is the result of the sentence-start retry.
    EXPECT_EQ(*doc.log, Strings{"first:dog"});

    nox::Sentence* const compound_again = doc.sentence("Haust\xC3\xBCr");
    nox::add_morphdata(doc.board(), *compound_again);
    EXPECT_EQ(readings(tokens_in(*compound_again).at(0)), Strings{"Nn:haust\xC3\xBCr"});
    // The log was not cleared after the sentence before, so index 0 still holds first:dog and
    // index 1 is the first question for the compound. The checked access throws if nothing was
    // asked.
    EXPECT_EQ(doc.log->at(1), "first:Haust\xC3\xBCr") << "asked again";
}

// An opening quote in mid-sentence allows the lower-case retry, so The reads as Det:the and not as
// the default name it gets in "dog The". It does not open a sentence, so init-token is missing.
TEST(FirstPass, AfterAnOpeningQuoteInMidSentence)
{
    LookupDocument doc;
    doc.chain(first_link);
    nox::Sentence* const sentence = doc.sentence("dog \" The");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    tokens[1]->morph_data.emplace_back("Punct-Quote", "\"", 1.0);
    // The quote keeps the reading given above; the flag stops the pass from asking the dictionary
    // for it.
    tokens[1]->flags |= nox::token_flag::readings_fixed;
    nox::add_morphdata(doc.board(), *sentence);
    EXPECT_EQ(readings(tokens[2]), Strings{"Det:the"});
    EXPECT_EQ(properties(tokens[2]), Strings{"init-cap"});
}

TEST(FirstPass, RepeatedWordsAndRetriesAfterAnOpeningQuote)
{
    // A word written again reads as at its first lookup; a capitalised one
    // read in mid-sentence is retried in lower case after an opening quote.
    LookupDocument doc;
    doc.chain(first_link);
    nox::Sentence* const sentence = doc.sentence("dog the dog Nato \" Nato the");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    // The quote stands between two uses of Nato, so the same word occurs once in plain
    // mid-sentence and once after an opening quote.
    tokens[4]->morph_data.emplace_back("Punct-Quote", "\"", 1.0);
    tokens[4]->flags |= nox::token_flag::readings_fixed;
    nox::add_morphdata(doc.board(), *sentence);
    std::vector<Strings> got;
    for (nox::Token const* token : tokens) {
        got.push_back(readings(token));
    }
    // The two Nato tokens must differ: the first has the name alone, the one after the quote also
    // has Nn:nato. A remembered answer for the literal may therefore not be handed on without the
    // retry. The repeated dog and the simply read as before.
    EXPECT_EQ(got, (std::vector<Strings>{{"Nn:dog"},
                                         {"Det:the"},
                                         {"Nn:dog"},
                                         {"Prop:Nato"},
                                         {"Punct-Quote:\""},
                                         {"Prop:Nato", "Nn:nato"},
                                         {"Det:the"}}));
}

// Markup, a header prefix and fixed readings are settled by flags, without a question to the
// dictionary. None of them takes the sentence start, so The at index 2 is still the first word.
TEST(FirstPass, FlagsSettleTokensBeforeTheLookup)
{
    LookupDocument doc;
    doc.chain(first_link);
    nox::Sentence* const sentence = doc.sentence("<p> 1. The dog 42");
    std::vector<nox::Token*> tokens = tokens_in(*sentence);
    tokens[0]->flags |= flag::markup;
    tokens[1]->flags |= flag::header_prefix | flag::readings_fixed;
    tokens[1]->morph_data.emplace_back("Punct-Header", "1.", 1.0);
    // This number is marked as fixed without having a reading. The pass must leave it empty and
    // not fill in a default.
    tokens[4]->flags |= flag::readings_fixed;
    nox::add_morphdata(doc.board(), *sentence);
    // Fetched again because add_morphdata can replace tokens, as it does when it splits an
    // abbreviation; pointers taken before the call may no longer match the sentence.
    tokens = tokens_in(*sentence);
    EXPECT_EQ(readings(tokens[0]), Strings{"Markup:<p>"});
    EXPECT_EQ(properties(tokens[0]), Strings{});
    EXPECT_EQ(properties(tokens[1]), (Strings{"hdr-prefix"}));
    EXPECT_EQ(properties(tokens[2]), (Strings{"init-cap", "init-token"}));
    EXPECT_TRUE(tokens[4]->morph_data.empty());
    // Three questions for five tokens: the markup, the prefix and the number are absent from the
    // log.
    EXPECT_EQ(*doc.log, (Strings{"first:The", "first:the", "first:dog"}));
}

// An unknown abbreviation is split into its word and its full stop during the pass, and the pass
// has to go on with the new tokens. The sentence has three tokens before the call and four after
// it.
TEST(FirstPass, AbbreviationSplitIsVisited)
{
    LookupDocument doc;
    doc.chain(first_link);
    nox::Sentence* const sentence = doc.sentence("Xyz. The dog");
    tokens_in(*sentence)[0]->flags |= flag::abbreviation;
    nox::add_morphdata(doc.board(), *sentence);
    // Taken after the lookup, since the full stop does not exist as a token before it.
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    // Stops the test if the split did not happen, because the checks below index up to the fourth
    // token.
    ASSERT_EQ(velmor_test::literals(*sentence), (Strings{"Xyz", ".", "The", "dog"}));
    // The split leaves the word its capital: unknown, it is read as a name,
    // as the abbreviation alone is.
    EXPECT_EQ(readings(tokens[0]), Strings{"Prop-Std:Xyz"});
    EXPECT_EQ(properties(tokens[0]), (Strings{"init-cap", "init-token", "nf"}));
    // Compared as a whole and not bit by bit: the new full stop must not inherit the abbreviation
    // flag of the token it was cut from.
    EXPECT_EQ(tokens[1]->flags, flag::sentence_break | flag::readings_fixed);
    EXPECT_EQ(readings(tokens[1]), Strings{"Punct-Sent:."});
    EXPECT_EQ(properties(tokens[1]), Strings{});
    EXPECT_EQ(readings(tokens[3]), Strings{"Nn:dog"});
}

// A sentence taken for a header is marked by an attribute on the first annotation in its list. The
// five-word sentence gets no such mark although the option is on. The second document shows that
// an empty chain suppresses the mark too.
TEST(FirstPass, HeaderAttributeAndEmptyChain)
{
    LookupDocument doc(headers);
    doc.chain(first_link);
    nox::Sentence* const title = doc.sentence("Annual Report");
    nox::add_morphdata(doc.board(), *title);
    // The head of the sentence's own list is read as a Concept, which is where the attribute is
    // kept. The cast is unchecked and relies on the layout putting such an annotation first.
    auto const* const whole = static_cast<nox::Concept const*>(title->annotations.head);
    EXPECT_EQ(whole->get_attribute("header"), "true");
    nox::Sentence* const plain = doc.sentence("dog walk and more words");
    nox::add_morphdata(doc.board(), *plain);
    EXPECT_FALSE(static_cast<nox::Concept const*>(plain->annotations.head)->has_attribute("header"));

    LookupDocument empty(headers);
    empty.board().lookup_chain = std::make_shared<nox::core::MorphData>();
    nox::Sentence* const untouched = empty.sentence("Annual Report");
    // The measurement and abbreviation flags would each start extra work in a normal pass. With an
    // empty chain they must have no effect.
    untouched->flags |= nox::sentence_flag::measurement;
    tokens_in(*untouched)[1]->flags |= flag::abbreviation;
    // The call for the document and not for one sentence, so the test covers its handling of an
    // empty chain.
    nox::add_dictionary_lookup_information(empty.board());
    EXPECT_FALSE(static_cast<nox::Concept const*>(untouched->annotations.head)->has_attribute("header"));
    for (nox::Token const* token : tokens_in(*untouched)) {
        EXPECT_TRUE(token->morph_data.empty());
        // Every token is marked nf, and none gets init-token or a default reading such as
        // Prop-Std.
        EXPECT_EQ(properties(token), (Strings{"init-cap", "nf"}));
    }
}

// The sentence fixer cuts before the markup ("* *") that opens a sentence:
// the word after the markup opens it, as it opens the same text alone, so it
// is looked up as a first word (with the lower-case retry), not as the word
// in mid-sentence the first pass took it for.
TEST(FirstPass, ACutSentenceOpensWithTheWordThatOpensItAlone)
{
    // Collects the sentences at the top level of the document, in order. They are gathered anew at
    // each use, since the fixer adds one.
    auto const sentences = [](LookupDocument& doc) {
        std::vector<nox::Sentence*> found;
        for (nox::Annotation* annotation : *doc.board().annotations) {
            if (annotation->type == nox::annotation_sentence) {
                found.push_back(static_cast<nox::Sentence*>(annotation));
            }
        }
        return found;
    };
    // Runs the lookup and then the fixer, and returns the tokens of the last sentence. That is the
    // part cut off in the long text and the entire sentence in the short one, so the two results
    // can be compared directly.
    auto const analyse = [&sentences](LookupDocument& doc, std::string const& text) {
        doc.chain(first_link);
        nox::Sentence* const sentence = doc.sentence(text);
        for (nox::Token* token : tokens_in(*sentence)) {
            if (token->literal == "." || token->literal == "*") {
                token->morph_data.emplace_back(token->literal == "." ? "Punct-Sent" : "Punct", token->literal, 1.0);
                // The marks already have their readings; no_lookup keeps the dictionary from being
                // asked for them.
                token->flags |= flag::no_lookup;
            }
        }
        // The order matters: the lookup first reads Nato as a word in mid-sentence, and the fixer,
        // which cuts afterwards, has to bring its readings up to date.
        nox::add_dictionary_lookup_information(doc.board());
        nox::fix_sentences(&doc.board());
        std::vector<std::pair<Strings, Strings>> last; // readings and properties
        for (nox::Token const* token : tokens_in(*sentences(doc).back())) {
            last.emplace_back(readings(token), properties(token));
        }
        return last;
    };
    LookupDocument cut;
    LookupDocument alone;
    auto const after_the_cut = analyse(cut, "the dog . * * Nato walk");
    auto const by_itself = analyse(alone, "* * Nato walk");
    // The cut must have happened, or the last sentence would be the whole text and index 2 would
    // be the full stop.
    ASSERT_EQ(sentences(cut).size(), 2u);
    ASSERT_EQ(after_the_cut.size(), 4u);
    // Index 2 is Nato, behind the two stars. Nn:nato comes from the lower-case retry, which a word
    // in mid-sentence does not get.
    EXPECT_EQ(after_the_cut[2].first, (Strings{"Prop:Nato", "Nn:nato"}));
    EXPECT_EQ(after_the_cut[2].second, (Strings{"init-cap", "init-token"}));
    // The full comparison also covers the stars and walk, which the cut must not change.
    EXPECT_EQ(after_the_cut, by_itself);
}

// A number followed by "m", which may mean metre or million. The readings and properties expected
// are those of the "m" after the words behind it have been considered.
struct MeasurementCase {
    std::string text; // the token "m" is the measurement
    std::uint64_t flags;
    Strings readings;
    Strings properties;
};

class Measurements : public ::testing::TestWithParam<MeasurementCase> {};

TEST_P(Measurements, TheNextWordDecides)
{
    MeasurementCase const& c = GetParam();
    LookupDocument doc;
    // The tags of these entries steer the choice: dollars is read as Nn-Pl, rope as Nn-Sg, and
    // bucks is a verb here that carries the tag currency.
    doc.chain({{"big", {"big+Adj"}},
               {"dollars", {"dollar+Nn-Pl"}},
               {"rope", {"rope+Nn-Sg"}},
               {"bucks", {"buck+V+currency"}},
               {"is", {"be+V"}}});
    nox::Sentence* const sentence = doc.sentence(c.text);
    // The sentence carries the flag as well as the token, so both levels are set as for a real
    // measurement.
    sentence->flags |= nox::sentence_flag::measurement;
    nox::Token* measure = nullptr;
    for (nox::Token* token : tokens_in(*sentence)) {
        if (token->literal == "m") {
            measure = token;
            token->flags |= flag::measurement | flag::readings_fixed | c.flags;
            // Both meanings get the same weight, so the weights cannot decide between them and the
            // result must come from the next word.
            nox::import_result_in_token_obj(token, "metre+Nn-Sym+unit", 0.5);
            nox::import_result_in_token_obj(token, "million+Num+value", 0.5);
        }
    }
    nox::add_morphdata(doc.board(), *sentence);
    EXPECT_EQ(readings(measure), c.readings) << c.text;
    EXPECT_EQ(properties(measure), c.properties) << c.text;
}

// The adjective big is passed over and the noun behind it decides: dollars gives million, rope
// gives metre and the property measure. With nothing following, metre stays without that property.
// The currency tag of bucks is enough for million though it is a verb, while the plain verb "is"
// decides nothing and both readings stay. The three-part flag turns the result for rope round to
// million.
INSTANTIATE_TEST_SUITE_P(NextWords, Measurements,
                         ::testing::Values(MeasurementCase{"5 m big dollars", 0, {"Num:million"}, {}},
                                           MeasurementCase{"5 m big rope", 0, {"Nn-Sym:metre"}, {"measure"}},
                                           MeasurementCase{"5 m", 0, {"Nn-Sym:metre"}, {}},
                                           MeasurementCase{"5 m bucks", 0, {"Num:million"}, {}},
                                           MeasurementCase{"5 m is", 0, {"Nn-Sym:metre", "Num:million"}, {}},
                                           MeasurementCase{
                                               "5 m rope", flag::three_part_measurement, {"Num:million"}, {}}));

} // namespace

namespace {

// A language "tt" with its own conditions and no tagger model.
void use_conditions(LookupDocument& doc, nlohmann::json const& conditions)
{
    auto data = std::make_shared<nox::LanguageModuleData>();
    // The list is wrapped in an object under the key "conditions", the form make_conditions is
    // given here; callers pass the bare list.
    data->conditions = nox::make_conditions({{"conditions", conditions}});
    auto module = std::make_shared<nox::LanguageModule>();
    // The name shows up in the results: a token that the second pass answers carries tt as a
    // property.
    module->name = "tt";
    module->data = data;
    doc.board().language_module = module;
}

TEST(SecondPass, OverwriteConditionOnUnknownWords)
{
    LookupDocument doc; // the test language: tokens with "nf", overwrite
    doc.chain({{"dog", {"dog+Nn"}}, {"cat", {"cat+Nn"}}});
    nox::Sentence* const sentence = doc.sentence("dog cat qqq \xC2\xA7");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    // The nf property selects the token for the second pass. The property stale has no meaning of
    // its own and is there to show that overwriting clears what was set before.
    tokens[0]->properties.insert("nf");
    tokens[0]->properties.insert("stale");
    tokens[0]->morph_data.emplace_back("Prop-Std", "dog", 1.0);
    tokens[1]->morph_data.emplace_back("V", "cat", 1.0); // no "nf": not selected
    tokens[2]->properties.insert("nf");
    tokens[2]->morph_data.emplace_back("Nn-Std", "qqq", 1.0);
    // This token has no reading and the table does not know it, yet it ends with Punct, so that
    // reading does not come from the dictionary.
    tokens[3]->properties.insert("nf");
    nox::additional_morphdata(doc.board(), *sentence);
    EXPECT_EQ(readings(tokens[0]), Strings{"Nn:dog"});
    // Both old properties are gone and xx stands in their place, where the tests with their own
    // conditions have tt.
    EXPECT_EQ(properties(tokens[0]), Strings{"xx"});
    EXPECT_EQ(readings(tokens[1]), Strings{"V:cat"});
    EXPECT_EQ(readings(tokens[2]), Strings{"Nn-Std:qqq"}); // not found, keeps its reading
    EXPECT_EQ(properties(tokens[2]), Strings{"nf"});
    EXPECT_EQ(readings(tokens[3]), Strings{"Punct:\xC2\xA7"});
    // The word cat is missing because it was not selected. No question goes to the others, as the
    // chain has a single link.
    EXPECT_EQ(*doc.log, (Strings{"first:dog", "first:qqq", "first:\xC2\xA7"}));
}

TEST(SecondPass, MergeConditionOnLemmas)
{
    LookupDocument doc;
    doc.chain({{"walk", {"walk+V+Inf"}}, {"Walk", {"Walk+Prop"}}}, {{"run", {"run+V"}}});
    // The value V also selects the reading V-Past, so it need not equal the whole part of speech.
    // The input "lemma" asks for the stem, so walked is looked up as walk.
    use_conditions(doc, {{{"type", "pos"}, {"value", "V"}, {"action", "merge"}, {"input", "lemma"}}});
    nox::Sentence* const sentence = doc.sentence("walked ran dog");
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    tokens[0]->morph_data.emplace_back("V-Past", "walk", 1.0);
    // Set on one of the two verbs only. Both are looked up, so the condition goes by the part of
    // speech and not by nf.
    tokens[0]->properties.insert("nf");
    tokens[1]->morph_data.emplace_back("V-Past", "run", 1.0);
    tokens[2]->morph_data.emplace_back("Nn", "dog", 1.0);
    nox::additional_morphdata(doc.board(), *sentence);
    // Merging keeps the old reading in front and adds the new one behind it, where overwriting
    // would have left V:walk alone.
    EXPECT_EQ(readings(tokens[0]), (Strings{"V-Past:walk", "V:walk"}));
    EXPECT_EQ(properties(tokens[0]), Strings{"tt"});
    EXPECT_EQ(readings(tokens[1]), (Strings{"V-Past:run", "V:run"}));
    EXPECT_EQ(readings(tokens[2]), Strings{"Nn:dog"});
    // The stem run is missing from the first link and is found by the others; walk stops at the
    // first link. The noun dog is not asked for.
    EXPECT_EQ(*doc.log, (Strings{"first:walk", "first:run", "others:run"}));
}

TEST(SecondPass, RetriesForQuotesHeadersAndCapitals)
{
    LookupDocument doc(nlohmann::json{{"detect_headers", "true"}});
    doc.chain({{"the", {"the+Det"}}, {"report", {"report+Nn"}}, {"nato", {"nato+Nn"}}, {"Nato", {"Nato+Prop"}}});
    // The pattern .* matches any literal, so selection plays no part here and the test is about
    // the retries alone.
    use_conditions(doc, {{{"type", "regex"}, {"value", ".*"}}});
    nox::Sentence* const title = doc.sentence("Annual Report");
    nox::additional_morphdata(doc.board(), *title);
    EXPECT_EQ(readings(tokens_in(*title)[1]), Strings{"Nn:report"});
    // Drops the questions of the title, so that the log compared at the end belongs to the quoted
    // sentence.
    doc.log->clear();

    nox::Sentence* const quoted = doc.sentence("dog \" The NATO");
    std::vector<nox::Token*> const tokens = tokens_in(*quoted);
    tokens[1]->morph_data.emplace_back("Punct-Quote", "\"", 1.0);
    nox::additional_morphdata(doc.board(), *quoted);
    EXPECT_EQ(readings(tokens[2]), Strings{"Det:the"});
    EXPECT_EQ(properties(tokens[2]), (Strings{"init-cap", "tt"}));
    EXPECT_EQ(readings(tokens[3]), (Strings{"Prop:Nato", "Nn:nato"}));
    EXPECT_EQ(properties(tokens[3]), (Strings{"all-cap", "tt"}));
    // The quote is asked for even though it has a reading, because the pattern selects it too. The
    // goes on to the because of the quote before it, and NATO goes through Nato to nato,
    // collecting both answers.
    EXPECT_EQ(*doc.log,
              (Strings{"first:dog", "first:\"", "first:The", "first:the", "first:NATO", "first:Nato", "first:nato"}));
}

TEST(SecondPass, RetagWhenTheFirstLookupGaveSeveralAnswers)
{
    LookupDocument doc; // the test language's tagger prefers "Nn" for "dog"
    // The entry for Dog is present but holds no reading, so an answer for DOG can come only from
    // the form dog.
    doc.chain({{"dog", {"dog+V", "dog+Nn"}}, {"Dog", {}}});
    nox::Sentence* const first_try = doc.sentence("dog");
    tokens_in(*first_try)[0]->properties.insert("nf");
    nox::additional_morphdata(doc.board(), *first_try);
    // The question for dog itself brought two readings, and tagging again leaves the noun.
    EXPECT_EQ(readings(tokens_in(*first_try)[0]), Strings{"Nn:dog"});

    nox::Sentence* const retried = doc.sentence("a DOG");
    nox::Token* const capitals = tokens_in(*retried)[1];
    nox::additional_morphdata(doc.board(), *retried);
    // Here the two readings came from a retry and not from the first question, so no tagging
    // follows and both stay.
    EXPECT_EQ(readings(capitals), (Strings{"V:dog", "Nn:dog"}));
}

TEST(SecondPass, DocumentEmptiesTheCacheAndAnEmptyChainChangesNothing)
{
    LookupDocument doc;
    doc.chain({{"dog", {"dog+Nn"}}});
    nox::Sentence* const sentence = doc.sentence("dog");
    tokens_in(*sentence)[0]->properties.insert("nf");
    // An entry that belongs to no word of the text; it is gone afterwards only if the pass empties
    // the cache itself.
    doc.board().lookup_cache->add("stale", {"stale+Nn"});
    nox::additional_dictionary_lookup_information(doc.board());
    EXPECT_EQ(doc.board().lookup_cache->lookup("stale"), nullptr);
    EXPECT_EQ(readings(tokens_in(*sentence)[0]), Strings{"Nn:dog"});

    LookupDocument empty;
    empty.board().lookup_chain = std::make_shared<nox::core::MorphData>();
    nox::Sentence* const untouched = empty.sentence("dog");
    tokens_in(*untouched)[0]->properties.insert("nf");
    empty.board().lookup_cache->add("kept", {"kept+Nn"});
    nox::additional_dictionary_lookup_information(empty.board());
    // With an empty chain the cache keeps its entry, so the pass must not clear it before it has
    // looked at the chain.
    EXPECT_NE(empty.board().lookup_cache->lookup("kept"), nullptr);
    EXPECT_TRUE(tokens_in(*untouched)[0]->morph_data.empty());
    // The token keeps its nf and does not receive the language's property, as nothing was looked
    // up for it.
    EXPECT_EQ(properties(tokens_in(*untouched)[0]), Strings{"nf"});
}

} // namespace
} // namespace velmor_test
