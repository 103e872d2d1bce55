/*
 * Small texts go through the analyzer, and the resulting sentences, tokens, byte offsets and flags
 * are compared with expected values. `Split` carries most of the work: its constructor prepares a
 * document and runs the splitter once, and its accessors then read the stored annotations without
 * running anything again. Table-driven suites cover sentence layouts and words broken by a hyphen
 * at a line end. Single tests cover length limits, the sentence index, settings, malformed input
 * and the heading helpers. Offsets count bytes, not characters, throughout.
 */
#include "segmentation/sentence_splitter.hpp"

#include "analysis/analyzer.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "segmentation/token_flags.hpp"

#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using Strings = std::vector<std::string>;

// Half-open byte range in the document text: `end` is one past the last byte, so two tokens that
// touch share a number, as [21,42) and [42,43) would.
struct Span {
    std::uint32_t begin;
    std::uint32_t end;
    // Needed by `EXPECT_EQ`, which compares whole vectors of spans element by element.
    bool operator==(Span const& o) const { return begin == o.begin && end == o.end; }
};

// Googletest finds this operator by argument-dependent lookup and uses it to print a span in a
// failure message, in place of a raw byte dump.
std::ostream& operator<<(std::ostream& out, Span const& s)
{
    return out << "[" << s.begin << "," << s.end << ")";
}

// A document of the test language (its word rules cut letters, digits and
// every other character apart) split by the analyzer made with `analyzer`.
struct Split {
    // Owns the document that the sentences belong to. The pointers handed out by `sentences()` are
    // to be used only while this `Split` lives.
    velmor_test::AnalysedDocument analysed;
    std::string text;

    // The first JSON object configures the analyzer and the second holds the document's options.
    // The two are separate places for a setting, and the line limit test below uses both.
    Split(std::string text_, nlohmann::json analyzer = nlohmann::json::object(),
          nlohmann::json options = nlohmann::json::object(), char const* abbreviations = "Dr\\.|Mr\\.|e\\.g\\.")
        : analysed(std::move(analyzer), std::move(options)), text(std::move(text_))
    {
        // Has to come before the call below, because the splitter consults this expression while
        // it looks for sentence ends. With the default, the '.' of "Dr." in "We met Dr. Smith
        // today." ends nothing.
        analysed.document->abbreviations = nox::Regex(abbreviations);
        // Reads the member `text`, not the parameter `text_`, which has been moved from by now. An
        // exception thrown here leaves the constructor, so no half-filled `Split` can be
        // inspected.
        analysed.handle->analyzer->text_to_annotations_v2(*analysed.document, text.data(), text.size());
    }

    nox::Blackboard& document() const { return *analysed.document; }

    std::vector<nox::Sentence*> sentences() const
    {
        std::vector<nox::Sentence*> all;
        for (nox::Annotation* a : *document().annotations) {
            // The cast is unchecked: it relies on the document's top-level annotations being
            // sentences, which is what the splitter puts there.
            all.push_back(static_cast<nox::Sentence*>(a));
        }
        return all;
    }

    // The document text of each sentence.
    Strings texts() const
    {
        Strings all;
        for (nox::Sentence* s : sentences()) {
            // `substr` takes a length, hence the subtraction. Cutting from the original text keeps
            // hyphens and line breaks that a token's literal may have lost.
            all.push_back(text.substr(s->begin, s->end - s->begin));
        }
        return all;
    }

    std::vector<Span> spans() const
    {
        std::vector<Span> all;
        for (nox::Sentence* s : sentences()) {
            all.push_back({s->begin, s->end});
        }
        return all;
    }

    // Literals of the tokens carrying `flag`.
    Strings flagged(std::uint64_t flag) const
    {
        Strings all;
        for (nox::Sentence* s : sentences()) {
            for (nox::Token* t : velmor_test::tokens_in(*s)) {
                // Passes when at least one bit of `flag` is set, so a mask of several bits would
                // collect tokens carrying any one of them. Tokens come out in sentence order, then
                // token order.
                if ((t->flags & flag) != 0) {
                    all.push_back(t->literal);
                }
            }
        }
        return all;
    }
};

// One row of the layout table. The lists are compared whole and in order, so an empty list is a
// check too: no token may carry that flag.
struct TextCase {
    std::string text;
    Strings sentences;
    Strings abbreviations;   // tokens with the abbreviation flag
    Strings header_prefixes; // tokens with the heading-prefix flag
};

// Names a failing row by its text, since googletest prints the parameter along with the failure.
std::ostream& operator<<(std::ostream& out, TextCase const& c)
{
    return out << "\"" << c.text << "\"";
}

class SplittingText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SplittingText, GivesTheSentencesAndMarkedTokensOfTheTable)
{
    TextCase const& c = GetParam();
    // Uses the default settings, so the rows depend on the default abbreviations and on the
    // default limit of three line breaks.
    Split const split(c.text);
    EXPECT_EQ(split.texts(), c.sentences);
    EXPECT_EQ(split.flagged(nox::token_flag::abbreviation), c.abbreviations);
    EXPECT_EQ(split.flagged(nox::token_flag::header_prefix), c.header_prefixes);
}

// Many rows work as contrasts, so a rule change should be checked against both sides. "2. Second
// part" at a line start is a heading and its "2." is flagged, while "2. Close it." inside a line
// opens a sentence with no flag. "## Title here" is a heading, but not when indented by four
// blanks. "Really? Yes! no" breaks after '?' because a capital follows, and not after '!' before a
// lower-case word.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SplittingText,
    ::testing::Values(
        TextCase{"\n\n  Hello world.", {"Hello world."}, {}, {}},
        TextCase{"It rains. Then we stop.", {"It rains.", "Then we stop."}, {}, {}},
        // An abbreviation of the expression: no end, one token.
        TextCase{"We met Dr. Smith today.", {"We met Dr. Smith today."}, {"Dr."}, {}},
        // Two dots in the middle of a line, lower case after: no end, no
        // expression needed.
        TextCase{"We saw i.e. dogs there.", {"We saw i.e. dogs there."}, {}, {}},
        TextCase{"It costs 3.5 coins. Then more.", {"It costs 3.5 coins.", "Then more."}, {}, {}},
        TextCase{"Really? Yes! no", {"Really?", "Yes! no"}, {}, {}}, TextCase{"What?! No.", {"What?!", "No."}, {}, {}},
        TextCase{"\xC2\xBFQu\xC3\xA9? S\xC3\xAD.", {"\xC2\xBFQu\xC3\xA9?", "S\xC3\xAD."}, {}, {}},
        TextCase{"Wait\xE2\x80\xA6 Then go", {"Wait\xE2\x80\xA6", "Then go"}, {}, {}},
        // A '.' at the end of a line ends the sentence whatever follows.
        TextCase{"the end.\nand more", {"the end.", "and more"}, {}, {}},
        // Field lines.
        TextCase{"From: John\nTo: Mary\n", {"From: John", "To: Mary"}, {}, {}},
        // Line breaks: the limit is 3, the fourth break ends the sentence.
        TextCase{"a b\nc d\ne f\ng h\ni j", {"a b\nc d\ne f\ng h", "i j"}, {}, {}},
        TextCase{"Hello\r\nWorld", {"Hello", "World"}, {}, {}}, TextCase{"Hello\n\nWorld", {"Hello", "World"}, {}, {}},
        // Bullets: a single '-' starts a sentence, a double one does not.
        TextCase{"Some text\n- item one\n-- not one", {"Some text", "- item one\n-- not one"}, {}, {}},
        TextCase{"List\n* one\n+ two", {"List", "* one", "+ two"}, {}, {}},
        // Headings.
        TextCase{"1) Introduction\nText follows here.", {"1) Introduction", "Text follows here."}, {}, {"1)"}},
        TextCase{"Intro text\n2. Second part", {"Intro text", "2. Second part"}, {}, {"2."}},
        TextCase{"## Title here\nBody text", {"## Title here", "Body text"}, {}, {"##"}},
        TextCase{"    ## Title here\nBody text", {"## Title here\nBody text"}, {}, {}},
        // ')' before a line break and an upper-case letter.
        TextCase{"one (two)\nThree", {"one (two)", "Three"}, {}, {}},
        // Code fences: every line break inside ends a sentence.
        TextCase{"```\nline one\nline two\n```", {"```", "line one", "line two", "```"}, {}, {}},
        TextCase{"line one\nline two", {"line one\nline two"}, {}, {}},
        // Web addresses and mails keep their dots.
        TextCase{"Mail a@b.Com today", {"Mail a@b.Com today"}, {}, {}}, TextCase{"   ", {}, {}, {}},
        // A one-character sentence at the text begin is kept.
        TextCase{"A\n\nB", {"A", "B"}, {}, {}},
        // Numbered items inside a line open their sentence after an end, a
        // colon, a dash or a closed quotation; not after an abbreviation, a
        // word, or before a lower-case word.
        TextCase{"Open the tap. 2. Close it.", {"Open the tap.", "2. Close it."}, {}, {}},
        TextCase{"Three things: 1. Speed. 2. Cost.", {"Three things:", "1. Speed.", "2. Cost."}, {}, {}},
        TextCase{"Is it? 2. Is it not?", {"Is it?", "2. Is it not?"}, {}, {}},
        TextCase{"They are -- 1. One", {"They are --", "1. One"}, {}, {}},
        TextCase{"as \"ours.\" 2. Theirs", {"as \"ours.\"", "2. Theirs"}, {}, {}},
        TextCase{"We met Dr. 3. Then", {"We met Dr. 3.", "Then"}, {"Dr."}, {}},
        TextCase{"In chapter 2. Then", {"In chapter 2.", "Then"}, {}, {}},
        TextCase{"Do this: 1. now", {"Do this: 1. now"}, {}, {}},
        TextCase{"It was 1990. 123. Then", {"It was 1990. 123.", "Then"}, {}, {}},
        // A single capital and its '.' opening the sentence or after a colon
        // is a label; elsewhere it may end the sentence.
        TextCase{"Q. How old? A. Oral.", {"Q. How old?", "A. Oral."}, {}, {}},
        TextCase{"Court: Q. And you?", {"Court: Q. And you?"}, {}, {}},
        TextCase{"Plan B. Then more.", {"Plan B.", "Then more."}, {}, {}}));

TEST(SentenceSplitter, HyphenJoiningRewritesTheCopyOnly)
{
    std::string const text = "The exam-\nple is good.";
    Split const split(text);
    // Stops the test on failure, as `sentences()[0]` is read below.
    ASSERT_EQ(split.sentences().size(), 1u);
    Strings literals;
    std::vector<Span> offsets;
    for (nox::Token* t : velmor_test::tokens_in(*split.sentences()[0])) {
        literals.push_back(t->literal);
        offsets.push_back({t->begin, t->end});
    }
    EXPECT_EQ(literals, (Strings{"The", "example", "is", "good", "."}));
    // "exam" is [4,8), the hyphen is byte 8, the line break byte 9 and "ple" is [10,13). The
    // joined "example" has seven letters but covers the nine bytes [4,13), and "is" still starts
    // at 14, its place in the document.
    EXPECT_EQ(offsets, (std::vector<Span>{{0, 3}, {4, 13}, {14, 16}, {17, 21}, {21, 22}}));
    EXPECT_EQ(text, "The exam-\nple is good.");
}

// Each token of the text as "literal [begin,end)".
Strings placed_tokens(Split const& split)
{
    Strings all;
    for (nox::Sentence* s : split.sentences()) {
        for (nox::Token* t : velmor_test::tokens_in(*s)) {
            // Literal and offsets go into one string, so a failing comparison shows both for the
            // same token.
            all.push_back(t->literal + " [" + std::to_string(t->begin) + "," + std::to_string(t->end) + ")");
        }
    }
    return all;
}

// One row of the hyphen table. `tokens` lists the whole document, so a row also fixes the tokens
// around the joined word.
struct JoinCase {
    std::string text;
    Strings tokens; // "literal [begin,end)" of every token
};

std::ostream& operator<<(std::ostream& out, JoinCase const& c)
{
    return out << "\"" << c.text << "\"";
}

class HyphenJoining : public ::testing::TestWithParam<JoinCase> {};

// A joined word spans both of its pieces in the document; a hyphen with a
// blank before it joins nothing.
TEST_P(HyphenJoining, JoinedWordsSpanBothPiecesWhole)
{
    JoinCase const& c = GetParam();
    // The temporary `Split` lives until the full expression ends, which covers the whole walk over
    // its tokens. The returned strings are independent of it.
    EXPECT_EQ(placed_tokens(Split(c.text)), c.tokens);
}

// Offsets can be checked by counting bytes. In "extra-\nordi-\nnary" the pieces are [0,5), [7,11)
// and [13,17), so the joined word is [0,17) although it has 13 letters. In "exam-  \r\nple" the
// blanks and the '\r' after the hyphen do not prevent the join, which gives [0,12). "x86-\nbased"
// is cut into "x", "86" and "based", and the last one starts at byte 3, the hyphen, so that no
// visible byte is left out.
INSTANTIATE_TEST_SUITE_P(
    Joins, HyphenJoining,
    ::testing::Values(
        JoinCase{"libraries containing position-\nindependent code.",
                 {"libraries [0,9)", "containing [10,20)", "positionindependent [21,42)", "code [43,47)", ". [47,48)"}},
        // Its control: the same words on one line.
        JoinCase{"libraries containing positionindependent code.",
                 {"libraries [0,9)", "containing [10,20)", "positionindependent [21,40)", "code [41,45)", ". [45,46)"}},
        JoinCase{"Releases are numbered -\nmajor.minor.micro here.",
                 {"Releases [0,8)", "are [9,12)", "numbered [13,21)", "- [22,23)", "major [24,29)", ". [29,30)",
                  "minor [30,35)", ". [35,36)", "micro [36,41)", "here [42,46)", ". [46,47)"}},
        // Its control: the dash ends the word before it.
        JoinCase{"Releases are numbered-\nmajor.minor here.",
                 {"Releases [0,8)", "are [9,12)", "numberedmajor [13,28)", ". [28,29)", "minor [29,34)", "here [35,39)",
                  ". [39,40)"}},
        // What follows the rest's letters keeps its place.
        JoinCase{"A posi-\ntion. Then", {"A [0,1)", "position [2,12)", ". [12,13)", "Then [14,18)"}},
        JoinCase{"exam-  \r\nple it", {"example [0,12)", "it [13,15)"}},
        JoinCase{"\xC3\xBC"
                 "ber-\nm\xC3\xA4\xC3\x9F"
                 "ig so",
                 {"\xC3\xBC"
                  "berm\xC3\xA4\xC3\x9F"
                  "ig [0,14)",
                  "so [15,17)"}},
        // A word broken over three lines.
        JoinCase{"extra-\nordi-\nnary word", {"extraordinary [0,17)", "word [18,22)"}},
        // The pieces the rules cut apart keep the document's offsets.
        JoinCase{"x86-\nbased on", {"x [0,1)", "86 [1,3)", "based [3,10)", "on [11,13)"}},
        // A rest that goes on in digits or after a '_' is a word of its own,
        // kept whole: nothing is joined.
        JoinCase{"checks-\ncb402e9d ok",
                 {"checks [0,6)", "- [6,7)", "cb [8,10)", "402 [10,13)", "e [13,14)", "9 [14,15)", "d [15,16)",
                  "ok [17,19)"}},
        JoinCase{"see foo-\nbar_baz", {"see [0,3)", "foo [4,7)", "- [7,8)", "bar [9,12)", "_ [12,13)", "baz [13,16)"}},
        // An apostrophe ends the rest.
        JoinCase{"tool-\nmaker's", {"toolmaker [0,11)", "' [11,12)", "s [12,13)"}}));

// Every byte of the text that is not white space lies inside a token, and
// the tokens follow each other without overlapping.
void expect_every_visible_byte_in_a_token(std::string const& text)
{
    Split const split(text);
    std::vector<Span> spans;
    for (nox::Sentence* s : split.sentences()) {
        for (nox::Token* t : velmor_test::tokens_in(*s)) {
            spans.push_back({t->begin, t->end});
        }
    }
    // Starting at 1 skips texts with fewer than two tokens. Equality is allowed, since neighbours
    // such as a word and its '.' touch.
    for (std::size_t i = 1; i < spans.size(); ++i) {
        EXPECT_LE(spans[i - 1].end, spans[i].begin) << spans[i - 1] << " " << spans[i];
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters: `std::isspace` is undefined for negative values, which the bytes of
        // non-ASCII characters become where `char` is signed.
        if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
            continue;
        }
        // `next` only moves forward, which is enough because the tokens are in text order. After
        // the loop the current token ends beyond `i`, so only its begin is left to check. For "A
        // posi-\ntion." the hyphen at byte 6 lies inside "position" [2,12).
        while (next < spans.size() && spans[next].end <= i) {
            ++next;
        }
        EXPECT_TRUE(next < spans.size() && spans[next].begin <= i)
            << "byte " << i << " ('" << text[i] << "') is in no token";
    }
}

TEST(SentenceSplitter, EveryVisibleByteIsInAToken)
{
    for (std::string const text : {
             "libraries containing position-\nindependent code.",
             "Releases are numbered -\nmajor.minor.micro here.",
             "Releases are numbered-\nmajor.minor here.\n\nA posi-\ntion. Then extra-\nordi-\nnary  -\n- words.",
             "We met Dr. Smith at 5.30 p.m. (see\nbelow): e-\nmail a+b@gmail.com or https://x.org/a-\nb today!",
             "# Heading\n\n1) First line\n- a bullet-\n  ed item\n* another -- item\n```\ncode-\nblock\n```\n"
             "\xC3\x9C"
             "ber-\r\nm\xC3\xA4\xC3\x9Fig \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 end-\n",
         }) {
        // The check reports a byte number only, so the trace adds which text it belongs to.
        SCOPED_TRACE(text);
        expect_every_visible_byte_in_a_token(text);
    }
}

TEST(SentenceSplitter, HyphenJoiningNeedsASingleDashAndALowerCaseRest)
{
    for (std::string const text : {"The exam--\nple is", "The exam-\nPle is"}) {
        Split const split(text);
        Strings literals;
        for (nox::Sentence* s : split.sentences()) {
            for (nox::Token* t : velmor_test::tokens_in(*s)) {
                literals.push_back(t->literal);
            }
        }
        // "exam--" keeps both dashes as separate tokens, hence 2. "exam-\nPle" has a single dash
        // that stays because the rest starts with a capital, hence 1.
        EXPECT_EQ(std::count(literals.begin(), literals.end(), "-"), text.find("--") != std::string::npos ? 2 : 1)
            << text;
    }
    // The setting is the string "false", not a JSON boolean. With joining off, the five tokens are
    // "The", "exam", "-", "ple" and "is".
    Split const off("The exam-\nple is", nlohmann::json{{"resolve_hyphen", "false"}});
    EXPECT_EQ(velmor_test::tokens_in(*off.sentences()[0]).size(), 5u);
}

TEST(SentenceSplitter, CutsRunsWithoutWhiteSpace)
{
    Split const split(std::string(3000, 'a'));
    // The first piece takes 2049 bytes and the other 951 follow at once. There is no white space
    // to skip, so the second span begins exactly where the first ends.
    EXPECT_EQ(split.spans(), (std::vector<Span>{{0, 2049}, {2049, 3000}}));
}

TEST(SentenceSplitter, CutsDottedRunsAsRunsWithoutWhiteSpace)
{
    std::string text;
    // Four bytes are added at a time, so the text is exactly 5000 bytes long.
    while (text.size() < 5000) {
        text += "1.2.";
    }
    Split const split(text);
    // The many dots end no sentence here; only the length does. Each full piece is 2049 bytes, and
    // the first cut falls between a '1' and its '.', as 2048 is a multiple of four. The last piece
    // holds the remaining 902 bytes.
    EXPECT_EQ(split.spans(), (std::vector<Span>{{0, 2049}, {2049, 4098}, {4098, 5000}}));
}

TEST(SentenceSplitter, CutsLongSentencesAtWhiteSpace)
{
    std::string text;
    while (text.size() < 1500) {
        text += "abcd ";
    }
    Split const split(text);
    // Both of the first two spans are read below, so fewer than two must stop the test.
    ASSERT_GE(split.spans().size(), 2u);
    // The first space more than 1024 bytes in ends the word after it.
    EXPECT_EQ(split.spans()[0], (Span{0, 1029}));
    // Blanks stand at 4, 9 and so on up to 1024 and 1029. The one at 1024 is not yet past the
    // limit, so the cut is made at 1029, and the next sentence starts behind that blank.
    EXPECT_EQ(split.spans()[1].begin, 1030u);
}

TEST(SentenceSplitter, CutsLongSentencesAtTheLastLineStart)
{
    std::string text;
    while (text.size() < 1000) {
        text += "abcd ";
    }
    // The loop stops at exactly 1000 bytes, so this replaces the blank at byte 999 and the second
    // line starts at 1000. One break is below the line limit and would not end the sentence by
    // itself.
    text.back() = '\n';
    while (text.size() < 1100) {
        text += "efgh ";
    }
    Split const split(text);
    ASSERT_EQ(split.spans().size(), 2u);
    // The length limit is reached inside the second line, but the cut goes back to the line start
    // instead of to the blank at 1029. The line break at 999 belongs to neither sentence.
    EXPECT_EQ(split.spans()[0], (Span{0, 999}));
    EXPECT_EQ(split.spans()[1].begin, 1000u);
}

TEST(SentenceSplitter, IndexesEveryKeptSentence)
{
    // The stretch of blanks between the two empty lines gives no sentence and no index entry, so
    // three entries are expected.
    Split const split("One here. Two here.\n\n   \n\nThree");
    auto const& index = split.document().sentence_index;
    auto const sentences = split.sentences();
    ASSERT_EQ(index.size(), 3u);
    for (std::size_t i = 0; i < index.size(); ++i) {
        // An entry is keyed by the sentence's first byte and refers to the very same sentence
        // object and its own annotation list. The comparisons are of addresses, so a copy would
        // fail.
        EXPECT_EQ(index[i].first, sentences[i]->begin);
        EXPECT_EQ(index[i].second.sentence, sentences[i]);
        EXPECT_EQ(index[i].second.annotations, &sentences[i]->annotations);
    }
    EXPECT_TRUE(split.document().marked_spans.empty());
}

TEST(SentenceSplitter, TheLineLimitComesFromTheSentyziserSetting)
{
    std::string const text = "a\nb\nc\nd\ne\nf";
    // Five breaks with the default limit of three: the fourth ends the sentence after "d", and the
    // count starts again for "e\nf".
    EXPECT_EQ(Split(text).texts(), (Strings{"a\nb\nc\nd", "e\nf"}));
    // A limit of five covers all five breaks, so one sentence remains.
    EXPECT_EQ(Split(text, nlohmann::json::object(), {{"sentyziser", "5"}}).texts(), (Strings{"a\nb\nc\nd\ne\nf"}));
    // This time the value is given to the analyzer instead of the document. The leading blank and
    // everything after the number are ignored, leaving a limit of 1, so every second break ends a
    // sentence.
    EXPECT_EQ(Split(text, {{"sentyziser", " 1,icu"}}).texts(), (Strings{"a\nb", "c\nd", "e\nf"}));
    // Without a leading number there is no fallback to the default: the error reaches the caller.
    // A number too large for its type is reported separately, as `std::out_of_range`.
    EXPECT_THROW(Split(text, nlohmann::json::object(), {{"sentyziser", "icu"}}), std::invalid_argument);
    EXPECT_THROW(Split(text, nlohmann::json::object(), {{"sentyziser", "99999999999"}}), std::out_of_range);
}

TEST(SentenceSplitter, OptionGettersReadDocumentThenLanguage)
{
    velmor_test::AnalysedDocument plain;
    EXPECT_EQ(plain.handle->analyzer->get_sentyziser_option(*plain.document), "");
    EXPECT_EQ(plain.handle->analyzer->get_tokenizer_locale(*plain.document), "");
    velmor_test::AnalysedDocument set(nlohmann::json::object(), {{"sentyziser", "7"}, {"tokenizer_locale", "de"}});
    EXPECT_EQ(set.handle->analyzer->get_sentyziser_option(*set.document), "7");
    EXPECT_EQ(set.handle->analyzer->get_tokenizer_locale(*set.document), "de");
    // Built from three null arguments and asked about the same `plain` document, this analyzer
    // answers "3" for the line limit, where the configured one above answered with an empty
    // string. The locale is empty in both cases.
    nox::Analyzer const bare(nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.get_sentyziser_option(*plain.document), "3");
    EXPECT_EQ(bare.get_tokenizer_locale(*plain.document), "");
}

TEST(SentenceSplitter, InvalidUtf8FailsWithNoPartialResult)
{
    // `Split` is not used, because its constructor would throw and take the document with it, and
    // the document's state after the failure is the point here.
    velmor_test::AnalysedDocument analysed;
    // The byte 0xFF cannot occur in UTF-8. A valid sentence stands before it, so a splitter that
    // stored results as it went would leave that one behind.
    std::string const text = "Good text here. Bad \xFF here.";
    EXPECT_THROW(analysed.handle->analyzer->text_to_annotations_v2(*analysed.document, text.data(), text.size()),
                 utf8::exception);
    EXPECT_TRUE(analysed.document->annotations->empty());
    EXPECT_TRUE(analysed.document->sentence_index.empty());
    EXPECT_TRUE(analysed.document->marked_spans.empty());
}

TEST(SentenceSplitter, HeaderPrefixPatternIsKeptVerbatim)
{
    // `(:?` opens a capturing group that starts with an optional colon, which is why "1.:2."
    // matches as two parts.
    EXPECT_EQ(nox::get_header_prefix(),
              "(:?(:?[0-9]{1,2}[a-z]?[.)]){1,4}|(:?[a-z][1-9]?[.)]){1,4}|[XIVxiv]{1,5}[.)]|#{1,6})");
    for (std::string const yes : {"1.", "1.:2.", "12a)", "b1.", "IV.", "###"}) {
        EXPECT_TRUE(nox::header_prefix_pattern.regex_match(yes)) << yes;
    }
    // The whole string has to match. "123." has three digits where two are allowed, "1" and "1.2"
    // lack the closing '.' or ')', "#######" has seven marks instead of at most six, and "Ab."
    // starts with a capital outside the numeral letters.
    for (std::string const no : {"123.", "1", "#######", "Ab.", "1.2"}) {
        EXPECT_FALSE(nox::header_prefix_pattern.regex_match(no)) << no;
    }
}

TEST(SentenceSplitter, FindsTheEndOfAHeader)
{
    struct Case {
        std::string text;
        bool found;
        std::size_t end;
    };
    // "Title" ends before its line break. The '.' of "Short." comes too early to count, so the
    // header runs to the text end at 8, while the '.' of "A longer title." does count and is
    // included, giving 15. Running out of text is still a found end for "No end", but not for 150
    // bytes without a break.
    for (Case const& c : std::vector<Case>{{"Title\nrest", true, 5},
                                           {"Short. x", true, 8},
                                           {"A longer title. Body", true, 15},
                                           {"No end", true, 6},
                                           {std::string(150, 'x'), false, 150}}) {
        char const* const begin = c.text.data();
        char const* const end = begin + c.text.size();
        // The second value is a pointer into the range passed in, even when `found` is false, so
        // subtracting `begin` gives the header's length in bytes.
        auto const [found, at] = nox::find_end_of_header(begin, end);
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(at - begin), c.end) << c.text;
    }
}

} // namespace VELMOR_TEST_FILE_ID
