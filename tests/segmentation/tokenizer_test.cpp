/*
 * Runs the tokenizer on short texts and compares the tokens it puts into a sentence with tables of
 * literals, byte offsets, flags, readings and properties. The fixture holds one document; `use`
 * gives it a tokenizer and a measurement expression, and `sentence` appends a sentence and
 * tokenizes into it, so `use` has to come first. Two language data sets, one with compiled break
 * rules and one with a locale, are built once and shared by the tests. The last tests call the
 * tokenizer's helper functions directly, without a document.
 */
#include "segmentation/tokenizer.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/break_status.hpp"
#include "lookup/language_module.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/tokenizer_cache.hpp"

#include "support/captured_stream.hpp"
#include "support/document_fixture.hpp"
#include "support/exception_text.hpp"
#include "support/sentence_layout.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Break rules whose statuses name the token kinds under test. Rules without
// a status (words, white space) give 0.
char const* const test_rules = R"(
$Letter = [\p{L}\p{M}];
$Digit = [0-9];
$Space = [\p{Z}\t\r\n];
$Space+;
$Letter+;
$Letter+ ([\u2019\u0027] $Letter+)+;
$Digit+ {100};
$Digit+ (\u2013 $Digit+)? $Letter+ {200};
$Digit+ \. $Digit+ {511};
$Digit+ \% {700};
[\$\u20AC\u00A3] $Digit+ $Letter* {514};
[\,\;\:] {500};
[\.\!\?] {501};
\" {503};
[\u2018\u2019\u0027] {513};
\< $Letter+ \> {512};
[wW] [w] [w] \. [a-zA-Z0-9\./]+ {621};
\# $Letter+ {2000};
\@ $Letter+ {3001};
\~ $Digit+ {3002};
)";

// The compiled rules (through the rules cache) and a locale iterator, each
// with the default token map plus 3002 -> "+Num", "measure", "-Num".
class TokenizerLanguages {
public:
    // Only `rules_` goes through the rule compiler; `locale_` gets a locale name instead. Both
    // receive the same token map, so a difference between their tokens comes from the break
    // iterator and not from the map.
    TokenizerLanguages()
    {
        std::filesystem::path const rule_file = dir_.write("test.rules", test_rules);
        // Holds back what is written to std::cout until the constructor ends, which keeps the test
        // output readable.
        velmor_test::CapturedStream console(std::cout);
        nox::create_tokenizer_cache_file(rule_file, "test", *rules_);
        for (auto* data : {rules_.get(), locale_.get()}) {
            data->token_map = nox::icu_detail::init_token_map();
            // The order of the three entries for 3002 counts: "-Num" has to find the reading that
            // "+Num" gave. With them "~42" ends without a reading and with the properties
            // "measure" and "nf".
            data->token_map.emplace(3002, "+Num");
            data->token_map.emplace(3002, "measure");
            data->token_map.emplace(3002, "-Num");
        }
        (*locale_->config)["tokenizer_locale"] = "en";
    }

    // The module is a local that only lends its data to the facade, so the shared pointer returned
    // is what keeps the tokenizer alive for the document.
    std::shared_ptr<nox::TokenizerFacade> facade(bool with_rules) const
    {
        nox::LanguageModule module;
        module.data = with_rules ? rules_ : locale_;
        return module.get_tokenizer();
    }

private:
    // Declared before the data sets and so destroyed after them: the directory with the rule file
    // outlives the data built from it.
    velmor_test::TempDir dir_;
    std::shared_ptr<nox::LanguageModuleData> rules_ = std::make_shared<nox::LanguageModuleData>();
    std::shared_ptr<nox::LanguageModuleData> locale_ = std::make_shared<nox::LanguageModuleData>();
};

TokenizerLanguages const& languages()
{
    // Built on the first call and kept until the program ends, so the rules are compiled once and
    // not for each test.
    static TokenizerLanguages const instance;
    return instance;
}

// A token as the tables give it.
struct Expected {
    std::string literal;
    // Half-open byte range in the document's text, not in the literal. The two can differ in
    // length: "it's" written with U+2019 has four bytes as a literal but covers [0,6).
    std::uint32_t begin;
    std::uint32_t end;
    std::uint64_t flags;
    Strings readings; // "pos:stem"
    // In the order in which the token's own container yields them; a table row has to list them in
    // that order, since vectors are compared element by element.
    Strings properties;
    bool operator==(Expected const& o) const
    {
        return literal == o.literal && begin == o.begin && end == o.end && flags == o.flags && readings == o.readings &&
               properties == o.properties;
    }
};

// Used by GoogleTest to print a token when a comparison fails. The flags are written in
// hexadecimal, and the stream is set back to decimal so that later numbers print as usual.
std::ostream& operator<<(std::ostream& out, Expected const& e)
{
    out << "{\"" << e.literal << "\" [" << e.begin << "," << e.end << ") 0x" << std::hex << e.flags << std::dec << " [";
    for (auto const& r : e.readings) {
        out << r << " ";
    }
    out << "] {";
    for (auto const& p : e.properties) {
        out << p << " ";
    }
    return out << "}}";
}

// Copies each token into plain values, so a result can be compared as a whole and doesn't refer
// back to the sentence. A reading becomes "pos:stem"; its other data is not compared.
std::vector<Expected> tokens_of(nox::Sentence const& sentence)
{
    std::vector<Expected> tokens;
    for (nox::Token* token : velmor_test::tokens_in(sentence)) {
        Expected e{token->literal, token->begin, token->end, token->flags, {}, {}};
        for (nox::MorphData const& m : token->morph_data) {
            e.readings.push_back(m.pos + ":" + m.stem);
        }
        e.properties.assign(token->properties.begin(), token->properties.end());
        tokens.push_back(e);
    }
    return tokens;
}

using Span = nox::MarkedSpan;

velmor_test::LanguageEngine const& language_engine()
{
    static velmor_test::LanguageEngine const instance;
    return instance;
}

// A document of the test language with the tokenizer and measure expression
// under test.
class Tokenizing : public ::testing::Test {
protected:
    // Has to stand before `document`: members are initialised in the order of declaration, and the
    // document is made from this analyzer.
    std::shared_ptr<nox::api::Analyzer> handle = language_engine().analyzer();
    std::unique_ptr<nox::Blackboard> document = velmor_test::LanguageEngine::document(*handle);

    // The default expression has three groups: an optional currency sign, a number or a range of
    // numbers, and an optional unit. "$5bn" gives "$", "5" and "bn"; "20kg" gives no sign, "20"
    // and "kg". A plain hyphen is enough for ranges, because the expected literals already have
    // the en dash normalised to "-".
    void use(bool with_rules, std::string const& expression = "(\\$|€|£)?([0-9]+(?:-[0-9]+)?)(kg|m|bn|k)?")
    {
        document->tokenizer = languages().facade(with_rules);
        document->measures = expression.empty() ? nox::Regex() : nox::Regex(expression);
    }

    // Tokenises text[from, to) as a new sentence of the document.
    nox::Sentence* sentence(std::string const& text, std::size_t from = 0, std::size_t to = std::string::npos,
                            bool* made = nullptr)
    {
        // The default npos becomes the text's length here, before it is narrowed to 32 bits and
        // added to the data pointer.
        to = std::min(to, text.size());
        auto* const s = new nox::Sentence(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
        // The sentence must be in the document before the call, as the tokenizer fills a sentence
        // it finds there. It also stays in the list when the call throws, which the test of
        // invalid UTF-8 uses.
        document->annotations->push_back(s);
        // The pointers cover only the chosen range, while the sentence's begin tells where that
        // range lies in the document.
        bool const result = nox::tokenize(*document, text.data() + from, text.data() + to);
        if (made != nullptr) {
            *made = result;
        }
        return s;
    }
};

constexpr std::uint64_t no_lookup = nox::token_flag::no_lookup;
constexpr std::uint64_t plain = nox::token_flag::plain_punctuation;
constexpr std::uint64_t fixed = nox::token_flag::readings_fixed;

// One row of the rule table: a text, the tokens it must give and the flags the sentence must carry
// afterwards.
struct SentenceCase {
    std::string text;
    std::vector<Expected> tokens;
    std::uint64_t sentence_flags;
};

class RuleTokenizing : public Tokenizing, public ::testing::WithParamInterface<SentenceCase> {};

// Every row gets a new fixture and so a new document, which keeps flags and tokens of one row out
// of the next.
TEST_P(RuleTokenizing, GivesTheTokensOfTheTable)
{
    SentenceCase const& c = GetParam();
    use(true);
    nox::Sentence* const s = sentence(c.text);
    EXPECT_EQ(tokens_of(*s), c.tokens) << c.text;
    EXPECT_EQ(s->flags, c.sentence_flags) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, RuleTokenizing,
    ::testing::Values(
        SentenceCase{"a  b", {{"a", 0, 1, 0, {}, {}}, {"b", 3, 4, 0, {}, {}}}, 0},
        SentenceCase{"\xC3\xA9 x", {{"\xC3\xA9", 0, 2, 0, {}, {}}, {"x", 3, 4, 0, {}, {}}}, 0},
        SentenceCase{"Paris, NATO.",
                     {{"Paris", 0, 5, 0, {}, {"init-cap", "nf"}},
                      {",", 5, 6, no_lookup | plain, {"Punct:,"}, {}},
                      {"NATO", 7, 11, 0, {}, {"all-cap", "nf"}},
                      {".", 11, 12, no_lookup, {"Punct-Sent:."}, {}}},
                     0},
        SentenceCase{"12 20kg",
                     {{"12", 0, 2, 0, {"Num:12"}, {}},
                      {"20", 3, 5, fixed, {"Num:20"}, {}},
                      {"kg", 5, 7, fixed, {"Nn-Sym:kg"}, {"unit"}}},
                     0},
        SentenceCase{"5m", {{"5", 0, 1, 0, {"Num:5"}, {}}, {"m", 1, 2, 0x200, {}, {"_mc_"}}}, 0x2},
        // Measurement and the token map: the map's tags see the cut literal.
        SentenceCase{"$5bn",
                     {{"$", 0, 1, fixed, {"Nn-Sym:$", "Nn-Sym:$"}, {"currency"}},
                      {"5", 1, 2, fixed, {"Num:5"}, {}},
                      {"bn", 2, 4, 0x600, {}, {"measure"}}},
                     0x2},
        SentenceCase{"3.14", {{"3.14", 0, 4, fixed, {"Num:3.14"}, {"_not_a_noun_"}}}, 0},
        SentenceCase{"50%", {{"50%", 0, 3, 0, {"Num:50%"}, {"_not_a_noun_", "measure"}}}, 0},
        SentenceCase{"\"hi\"",
                     {{"\"", 0, 1, no_lookup | plain, {"Punct-Quote:\""}, {}},
                      {"hi", 1, 3, 0, {}, {}},
                      {"\"", 3, 4, no_lookup | plain, {"Punct-Quote:\""}, {}}},
                     0},
        SentenceCase{
            "' x", {{"'", 0, 1, nox::token_flag::apostrophe, {"Punct-Quote:'"}, {}}, {"x", 2, 3, 0, {}, {}}}, 0x1},
        SentenceCase{"<b>", {{"<b>", 0, 3, nox::token_flag::markup, {}, {"markup"}}}, 0},
        SentenceCase{"#news", {{"#news", 0, 5, nox::token_flag::property_lookup, {}, {"tag"}}}, 0},
        // Without map entries: only the property, no flag.
        SentenceCase{"@you", {{"@you", 0, 4, 0, {}, {"prop_3001"}}}, 0},
        // "-Num" removes the reading "+Num" gave and adds "nf".
        SentenceCase{"~42", {{"~42", 0, 3, no_lookup, {}, {"measure", "nf"}}}, 0},
        SentenceCase{"Www.example.com/a/b/c",
                     {{"Www.example.com/a/b/c", 0, 21, fixed, {"Url:Www.example.com/a/b"}, {"init-cap", "internet"}}},
                     0},
        // Normalised literals; offsets stay those of the document.
        SentenceCase{"it\xE2\x80\x99s", {{"it's", 0, 6, 0, {}, {}}}, 0},
        SentenceCase{"cafe\xCC\x81", {{"caf\xC3\xA9", 0, 6, 0, {}, {}}}, 0},
        SentenceCase{"10\xE2\x80\x93"
                     "20kg",
                     {{"10-20", 0, 7, fixed, {"Num:10-20"}, {}}, {"kg", 7, 9, fixed, {"Nn-Sym:kg"}, {"unit"}}},
                     0},
        // A supplementary code point: two UTF-16 units, four bytes.
        SentenceCase{"\xF0\x9F\x98\x80 7", {{"\xF0\x9F\x98\x80", 0, 4, 0, {}, {}}, {"7", 5, 6, 0, {"Num:7"}, {}}}, 0}));

// The tokenizer is handed only "Paris is", yet "Paris" must come out at [4,9): positions in the
// range are shifted by the sentence's begin, 4.
TEST_F(Tokenizing, OffsetsCountFromTheDocumentStart)
{
    use(true);
    std::string const text = "xxx Paris is";
    nox::Sentence* const s = sentence(text, 4);
    EXPECT_EQ(tokens_of(*s),
              (std::vector<Expected>{{"Paris", 4, 9, 0, {}, {"init-cap", "nf"}}, {"is", 10, 12, 0, {}, {}}}));
}

// A token the measurement expression cannot finish (its backtracking runs
// out of stack) is no measurement; the sentence is still made.
TEST_F(Tokenizing, AMeasurementTestThatRunsOutOfStackIsNoMeasurement)
{
    use(true, "(?:([0-9]+)\\.?)+(kg)?");
    std::string text;
    // 20000 rounds of four characters make 80000 bytes without any white space, so each byte must
    // turn up again in some token.
    for (int i = 0; i < 20000; ++i) {
        text += "1.2.";
    }
    nox::Sentence* s = nullptr;
    ASSERT_NO_THROW(s = sentence(text));
    auto const tokens = tokens_of(*s);
    ASSERT_FALSE(tokens.empty());
    // Summing the literals' lengths checks that nothing is lost or doubled, however the text is
    // split. This works because the text is ASCII, which normalisation leaves at the same length.
    std::size_t covered = 0;
    for (Expected const& token : tokens) {
        covered += token.literal.size();
        EXPECT_EQ(std::count(token.properties.begin(), token.properties.end(), "measure"), 0) << token.literal.size();
    }
    EXPECT_EQ(covered, text.size());
}

// The sentence is made as [0,10) and must shrink to [2,9), from the first token's begin to the
// last one's end. The "Sentence" concept, the end marker and the last annotation have to agree
// with the shrunken range.
TEST_F(Tokenizing, ClosesTheSentenceInTheSharedLayout)
{
    use(true);
    nox::Sentence* const s = sentence("  one two ");
    EXPECT_EQ(s->begin, 2u);
    EXPECT_EQ(s->end, 9u);
    std::vector<std::uint32_t> types;
    for (nox::Annotation* a : s->annotations) {
        types.push_back(a->type);
    }
    // The casts below rely on this order: a concept (2) at the head, the tokens (3), then the end
    // marker (4) just before the tail (5).
    EXPECT_EQ(types, (std::vector<std::uint32_t>{2, 3, 3, 4, 5}));
    auto* const whole = static_cast<nox::Concept*>(s->annotations.head);
    EXPECT_EQ(whole->uri, "Sentence");
    EXPECT_EQ(whole->begin, 2u);
    EXPECT_EQ(whole->end, 9u);
    auto* const end_marker = static_cast<nox::EndAnnotation*>(s->annotations.tail->prev);
    // Concept and end marker refer to each other; the next check covers the opposite direction.
    EXPECT_EQ(whole->end_marker, end_marker);
    EXPECT_EQ(end_marker->concepts, (std::vector<nox::Annotation*>{whole}));
    EXPECT_EQ(end_marker->begin, 9u);
    EXPECT_EQ(s->annotations.tail->begin, 9u);
}

TEST_F(Tokenizing, AWhiteSpaceSentenceStaysEmpty)
{
    use(true);
    // Starts as true, so that the false expected below can only come from the tokenizer's result.
    bool made = true;
    nox::Sentence* const s = sentence(" \t \n", 0, std::string::npos, &made);
    EXPECT_FALSE(made);
    EXPECT_TRUE(s->annotations.empty());
    s->annotations.push_back(new nox::Token("x", 0, 1)); // the list stays usable
}

// "fine" stands before the bad byte and still gives no token, so the whole range has to be decoded
// before the sentence is touched. A failure must not leave a half-filled sentence.
TEST_F(Tokenizing, InvalidUtf8RaisesBeforeAnyToken)
{
    use(true);
    std::string const text = "fine \xFF bad";
    EXPECT_THROW(sentence(text), utf8::invalid_utf8);
    // The helper threw before it could return its sentence, so the sentence is taken from the end
    // of the document's list.
    auto* const s = static_cast<nox::Sentence*>(document->annotations->tail);
    EXPECT_TRUE(s->annotations.empty());
    // E2 82 starts a three-byte sequence that the text's end cuts off. utf8 reports this as
    // missing room, a different exception from the one for a wrong byte.
    EXPECT_THROW(sentence("cut \xE2\x82"), utf8::not_enough_room);
}

// A span is written as begin, end and kind. In the table, kind 1 gives the abbreviation flag, 2
// the header flag, and 3 both.
struct SpanCase {
    std::string text;
    std::vector<Span> spans;
    std::vector<Expected> tokens;
};

class SpanTokenizing : public Tokenizing, public ::testing::WithParamInterface<SpanCase> {};

// The spans are queued before the sentence is tokenized, in the order of their begin offsets.
TEST_P(SpanTokenizing, MakesOneTokenOfASpan)
{
    SpanCase const& c = GetParam();
    use(true);
    for (Span const& span : c.spans) {
        document->marked_spans.push(span);
    }
    nox::Sentence* const s = sentence(c.text);
    EXPECT_EQ(tokens_of(*s), c.tokens) << c.text;
    // Spans that never applied must be gone as well; one left over would stand in front of those
    // for later sentences.
    EXPECT_TRUE(document->marked_spans.empty());
}

constexpr std::uint64_t abbreviation = nox::token_flag::abbreviation;
constexpr std::uint64_t header = nox::token_flag::header_prefix;

// Without its span "Dr. Who" would start with two tokens, "Dr" and ".". The span {0,3,1} joins
// them into "Dr." at [0,3), which keeps the sentence-end reading and the no-lookup flag a single
// "." has, now with the joined literal, and adds the abbreviation flag.
INSTANTIATE_TEST_SUITE_P(
    Spans, SpanTokenizing,
    ::testing::Values(
        SpanCase{"Dr. Who",
                 {{0, 3, 1}},
                 {{"Dr.", 0, 3, abbreviation | no_lookup, {"Punct-Sent:Dr."}, {"init-cap", "nf"}},
                  {"Who", 4, 7, 0, {}, {"init-cap", "nf"}}}},
        // Two spans at one offset: the first decides, the second is dropped.
        SpanCase{"ab cd", {{0, 2, 1}, {0, 2, 2}}, {{"ab", 0, 2, abbreviation, {}, {}}, {"cd", 3, 5, 0, {}, {}}}},
        SpanCase{"1.2 x",
                 {{0, 3, 3}},
                 {{"1.2", 0, 3, abbreviation | header | fixed, {"Num:1.2"}, {"_not_a_noun_"}}, {"x", 4, 5, 0, {}, {}}}},
        // Spans beginning inside a segment or inside white space never apply.
        SpanCase{"abc de", {{1, 2, 1}, {3, 4, 2}}, {{"abc", 0, 3, 0, {}, {}}, {"de", 4, 6, 0, {}, {}}}},
        // A span running over white space or past the sentence keeps what it
        // covered as one token.
        SpanCase{"e. g. x",
                 {{0, 5, 1}},
                 {{"e.", 0, 2, abbreviation, {}, {}},
                  {"g", 3, 4, 0, {}, {}},
                  {".", 4, 5, no_lookup, {"Punct-Sent:."}, {}},
                  {"x", 6, 7, 0, {}, {}}}},
        SpanCase{"ab", {{0, 10, 2}}, {{"ab", 0, 2, header, {}, {}}}}));

// The sentence splitter moved the rest "independent" of "position-\nindependent"
// back over the hyphen and the line break: the joined word spans both pieces
// of the document. A record for a later word stays queued.
TEST_F(Tokenizing, JoinedWordsSpanTheirPiecesInTheDocument)
{
    use(true);
    std::string const text = "a positionindependent   b";
    // The rest begins at 10, where the hyphen stood, ends at 21 in the moved text and at 23 in the
    // document. "position" begins at 2, so the token covers [2,23), although its literal has only
    // 19 letters. Two extra spaces fill the gap, which leaves "b" at 24 as before.
    document->joined_words.push({10, 21, 23});
    // Lies beyond this text of 25 bytes, so it has to be the one record left in the queue.
    document->joined_words.push({40, 45, 47});
    nox::Sentence* const s = sentence(text);
    EXPECT_EQ(tokens_of(*s),
              (std::vector<Expected>{
                  {"a", 0, 1, 0, {}, {}}, {"positionindependent", 2, 23, 0, {}, {}}, {"b", 24, 25, 0, {}, {}}}));
    EXPECT_EQ(s->end, 25u);
    ASSERT_EQ(document->joined_words.size(), 1u);
    EXPECT_EQ(document->joined_words.front().dash, 40u);
}

TEST_F(Tokenizing, LocaleIteratorGluesWebAddresses)
{
    use(false);
    struct Case {
        std::string text;
        std::vector<Expected> tokens;
    };
    Expected const address{"http://example.com/a/b", 4, 26, fixed, {"Url:http://example.com"}, {"internet"}};
    // The cases share one document; each call adds another sentence that starts at 0, so offsets
    // don't build up. The second case has the address at the very end of the text, where no
    // following segment stops the gluing.
    for (Case const& c : {
             Case{"see http://example.com/a/b now", {{"see", 0, 3, 0, {}, {}}, address, {"now", 27, 30, 0, {}, {}}}},
             Case{"see http://example.com/a/b", {{"see", 0, 3, 0, {}, {}}, address}},
             Case{"at https://x.org",
                  {{"at", 0, 2, 0, {}, {}}, {"https://x.org", 3, 16, fixed, {"Url:https://x.org"}, {"internet"}}}},
         }) {
        nox::Sentence* const s = sentence(c.text);
        EXPECT_EQ(tokens_of(*s), c.tokens) << c.text;
    }
    // Upper case is not glued.
    nox::Sentence* const upper = sentence("HTTP://X.ORG/A");
    std::vector<Expected> const tokens = tokens_of(*upper);
    ASSERT_GT(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].literal, "HTTP");
    EXPECT_TRUE(tokens[0].readings.empty());
}

// The measurement expression is set here too, yet "20kg" must not get readings or flags.
// Properties drawn from the letters' case don't depend on a status, so "Paris" still has
// "init-cap" and "nf".
TEST_F(Tokenizing, LocaleIteratorTokensHaveNoStatus)
{
    use(false);
    nox::Sentence* const s = sentence("Paris, 20kg.");
    std::vector<Expected> const tokens = tokens_of(*s);
    ASSERT_FALSE(tokens.empty());
    for (Expected const& t : tokens) {
        EXPECT_TRUE(t.readings.empty()) << t;
        EXPECT_EQ(t.flags, 0u) << t;
    }
    EXPECT_EQ(tokens[0].properties, (Strings{"init-cap", "nf"}));
}

TEST_F(Tokenizing, PunctuationByRuleStatus)
{
    use(true);
    // Kept in a named variable because an ICU iterator refers to the string it is given and
    // doesn't copy it; a temporary would be gone by the first step.
    icu::UnicodeString const text = icu::UnicodeString::fromUTF8("a, b");
    icu::RuleBasedBreakIterator* const iterator = document->tokenizer->rules_iterator;
    iterator->setText(text);
    // The rule status belongs to the boundary last reached, so the iterator has to be moved step
    // by step before each question.
    iterator->first();
    iterator->next(); // after "a": status 0
    EXPECT_FALSE(nox::is_punctuation(*document, iterator));
    iterator->next(); // after ",": status 500, "+Punct"
    EXPECT_TRUE(nox::is_punctuation(*document, iterator));
}

// Without an offset table, positions are UTF-16 units added to the sentence's begin. U+00E9 is one
// unit, so it covers [10,11) and "x" begins at 12; in bytes, "x" would begin at 13.
TEST_F(Tokenizing, TheUtf16FormWithoutTableCountsUnits)
{
    use(true);
    auto* const s = new nox::Sentence(10, 20);
    document->annotations->push_back(s);
    EXPECT_TRUE(nox::tokenize(*document, icu::UnicodeString::fromUTF8("\xC3\xA9 x"), nullptr));
    EXPECT_EQ(tokens_of(*s), (std::vector<Expected>{{"\xC3\xA9", 10, 11, 0, {}, {}}, {"x", 12, 13, 0, {}, {}}}));
}

// At the first call both the sentence and the tokenizer are missing, and the message about the
// sentence must win. Adding a sentence then brings out the second check.
TEST_F(Tokenizing, NeedsASentenceAndATokenizer)
{
    std::string const text = "a b";
    EXPECT_EQ(velmor_test::exception_text([&] { nox::tokenize(*document, text.data(), text.data() + 3); }),
              "Cannot tokenize: the document has no sentence to fill");
    document->annotations->push_back(new nox::Sentence(0, 3));
    EXPECT_EQ(velmor_test::exception_text([&] { nox::tokenize(*document, text.data(), text.data() + 3); }),
              "Cannot tokenize: the document has no tokenizer (no language module)");
}

TEST(TokenizerHelpers, SpaceSections)
{
    // Split into two literals because "b" is a hexadecimal digit and would otherwise be read as
    // part of the escape before it. The string has five units, so 5 is its end.
    icu::UnicodeString const text = icu::UnicodeString::fromUTF8("a \t\xC2\xA0"
                                                                 "b");
    EXPECT_TRUE(nox::is_space_section(0, 0, text));
    EXPECT_TRUE(nox::is_space_section(1, 3, text));
    EXPECT_FALSE(nox::is_space_section(0, 2, text));
    EXPECT_FALSE(nox::is_space_section(-1, 1, text));
    EXPECT_FALSE(nox::is_space_section(4, 5, text));
    EXPECT_FALSE(nox::is_space_section(5, 6, text)); // past the end
    EXPECT_TRUE(nox::is_space_section(3, 4, text));  // U+00A0 is a space to u_isspace
}

// The values sit at the edges of ranges: 1999 gives nothing, 2000 to 2999 give 0x2, 3000 to 4000
// give 0x4, and 4001 nothing again. Status 513 is the one here that marks the sentence as well as
// the token.
TEST(TokenizerHelpers, FlagsByStatus)
{
    struct Case {
        unsigned long status;
        std::uint64_t token;
        std::uint64_t sentence;
    };
    for (Case const& c : {Case{2000, 0x2, 0}, Case{2999, 0x2, 0}, Case{500, 0xC, 0}, Case{503, 0xC, 0},
                          Case{509, 0x4, 0}, Case{3000, 0x4, 0}, Case{4000, 0x4, 0}, Case{4001, 0, 0},
                          Case{513, 0x40, 0x1}, Case{512, 0x100, 0}, Case{100, 0, 0}, Case{1999, 0, 0}}) {
        // Made anew for each case, so flags set by one status cannot hide in the result of the
        // next.
        nox::Sentence sentence(0, 1);
        nox::Token token("x", 0, 1);
        nox::set_property_lookup_flag(&sentence, &token, c.status);
        EXPECT_EQ(token.flags, c.token) << c.status;
        EXPECT_EQ(sentence.flags, c.sentence) << c.status;
    }
}

// The result tells whether the property was there: true for the first removal, false for the
// second, when it is already gone.
TEST(TokenizerHelpers, RemovingAProperty)
{
    nox::Token token("x", 0, 1);
    token.properties.insert("nf");
    EXPECT_TRUE(nox::remove_token_property(&token, "nf"));
    EXPECT_FALSE(nox::remove_token_property(&token, "nf"));
}

} // namespace
