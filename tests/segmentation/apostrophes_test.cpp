// Apostrophe tokens joined with or split between their touching neighbours.

#include "segmentation/apostrophes.hpp"

#include "document/annotation.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/break_status.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "lookup/language_module.hpp"
#include "segmentation/dictionary_lookup.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/tokenizer.hpp"
#include "segmentation/tokenizer_cache.hpp"
#include "support/captured_stream.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include "lookup_document.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>

// Inside velmor_test: the lookup document and its helpers by their names.
namespace velmor_test {
namespace {

// A token: literal and document span.
struct Part {
    // The literal may differ from the document's own bytes: a typographic apostrophe or a word
    // joined over a line end has an ASCII or shortened literal over a longer span.
    std::string literal;
    // Byte offsets into the UTF-8 text, end exclusive, so "l'" over a three-byte apostrophe is
    // [0,4) although its literal has two bytes.
    std::uint32_t begin;
    std::uint32_t end;
    // Comparing whole vectors of parts with EXPECT_EQ rests on this; a cut at the wrong byte fails
    // even when the literals are right.
    bool operator==(Part const& o) const { return literal == o.literal && begin == o.begin && end == o.end; }
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Part.
// A failure then reads like "l'"[0,4) instead of a byte dump.
std::ostream& operator<<(std::ostream& out, Part const& p)
{
    return out << "\"" << p.literal << "\"[" << p.begin << "," << p.end << ")";
}

// Copies literals and spans out of the live tokens, so the result can still be compared after the
// sentence has been changed. Tokens of a nested sentence are not included.
std::vector<Part> parts(nox::Sentence const& sentence)
{
    std::vector<Part> out;
    for (nox::Token const* token : tokens_in(sentence)) {
        out.push_back({token->literal, token->begin, token->end});
    }
    return out;
}

// A sentence of the given tokens over `text`, the ones whose literal is "'"
// marked as apostrophe tokens.
nox::Sentence* apostrophe_sentence(LookupDocument& doc, std::string const& text, std::vector<Part> const& tokens)
{
    // The board keeps a bare pointer into this string. Holding it through a unique_ptr keeps its
    // address fixed when `texts` grows, as it does in tests that lay out several sentences in one
    // document.
    doc.texts.push_back(std::make_unique<std::string>(text));
    doc.board().text = doc.texts.back()->c_str();
    // Counted in bytes, like the token spans.
    doc.board().text_length = text.size();
    std::vector<velmor_test::PlacedToken> placed;
    for (Part const& part : tokens) {
        placed.push_back({part.literal, part.begin, part.end});
    }
    nox::Sentence* const sentence = velmor_test::lay_out_sentence(*doc.board().annotations, placed, nullptr, 0,
                                                                  static_cast<std::uint32_t>(text.size()));
    // Set whether or not an apostrophe is among the tokens, because fix_apostrophes leaves a
    // sentence without this flag untouched.
    sentence->flags |= nox::sentence_flag::apostrophe;
    for (nox::Token* token : tokens_in(*sentence)) {
        nox::add_properties(token);
        // The literal is the ASCII sign even where the text has the typographic one, so both kinds
        // of case are marked by this one comparison.
        if (token->literal == "'") {
            token->flags |= flag::apostrophe;
            token->properties.insert("apostrophe");
            // A reading to lose: it is gone once the token has been joined or split and still
            // there after a failed match, which is how the tests tell the two apart when the spans
            // are equal.
            token->morph_data.emplace_back("Punct-Quote", "'", 1.0);
        }
    }
    return sentence;
}

// One expression applied to one laid-out sentence. The expression has to match the whole joined
// text of the apostrophe and its touching neighbours; where its group ends decides between cutting
// and joining.
struct ApostropheCase {
    // Shown in failure messages only.
    std::string name;
    std::string expression;
    std::string text;
    std::vector<Part> tokens;
    std::vector<Part> result;
    // It stays true for some cases whose result equals their tokens: "'tis" cut after its
    // apostrophe gives the same spans as before, and only the missing reading shows that the
    // expression matched.
    bool rebuilt = true; // the tokens around the apostrophe lost their readings
};

class Apostrophes : public ::testing::TestWithParam<ApostropheCase> {};

TEST_P(Apostrophes, JoinOrSplit)
{
    ApostropheCase const& c = GetParam();
    LookupDocument doc;
    doc.board().apostrophes = nox::Regex(c.expression);
    nox::Sentence* const sentence = apostrophe_sentence(doc, c.text, c.tokens);
    nox::fix_apostrophes(doc.board(), *sentence);
    // Literals and spans are compared together, so a part with the right text but a wrong document
    // position fails too.
    EXPECT_EQ(parts(*sentence), c.result) << c.name;
    for (nox::Token const* token : tokens_in(*sentence)) {
        // Only parts that contain the apostrophe are looked at, since the helper gives its reading
        // to the apostrophe token alone. With `rebuilt` false nothing is checked here; the test of
        // the failed match checks the kept reading.
        if (c.rebuilt && token->literal.find('\'') != std::string::npos) {
            EXPECT_TRUE(token->morph_data.empty()) << c.name << " " << token->literal;
        }
    }
}

// The same joined texts again, in one sentence and the next, and after the
// document's expression changed: each answered as the expression says.
TEST(Apostrophes, RepeatedTextsFollowTheCurrentExpression)
{
    // One document serves all four calls, so an answer remembered under an earlier expression
    // would show up in a later one.
    LookupDocument doc;
    std::string const text = "don't don't";
    std::vector<Part> const tokens = {{"don", 0, 3}, {"'", 3, 4},  {"t", 4, 5},
                                      {"don", 6, 9}, {"'", 9, 10}, {"t", 10, 11}};
    // The group takes "don" and ends at 3, so the first cut lies at byte 3 and the apostrophe goes
    // to the right-hand part: [0,3) and [3,5). The second word gives the same, moved by 6.
    std::vector<Part> const split = {{"don", 0, 3}, {"'t", 3, 5}, {"don", 6, 9}, {"'t", 9, 11}};
    doc.board().apostrophes = nox::Regex("([a-z]+)'t");
    // The first round meets the text twice within a sentence; the second meets it again in a newly
    // laid-out one.
    for (int round = 0; round < 2; ++round) {
        nox::Sentence* const sentence = apostrophe_sentence(doc, text, tokens);
        nox::fix_apostrophes(doc.board(), *sentence);
        EXPECT_EQ(parts(*sentence), split) << round;
    }
    // Without a group there is no place to cut, so the same texts that were split above now become
    // one token each.
    doc.board().apostrophes = nox::Regex("[a-z]+'[a-z]+");
    nox::Sentence* const joined = apostrophe_sentence(doc, text, tokens);
    nox::fix_apostrophes(doc.board(), *joined);
    EXPECT_EQ(parts(*joined), (std::vector<Part>{{"don't", 0, 5}, {"don't", 6, 11}}));
    // Matches neither text, so the three tokens of each word have to come through with their spans
    // unchanged.
    doc.board().apostrophes = nox::Regex("x'y");
    nox::Sentence* const kept = apostrophe_sentence(doc, text, tokens);
    nox::fix_apostrophes(doc.board(), *kept);
    EXPECT_EQ(parts(*kept), tokens);
}

// Neighbouring joined texts that share a beginning, and one text made of
// other parts: each answered for its own text.
TEST(Apostrophes, NextTextSharingABeginningIsAnsweredAnew)
{
    // "don'tt" begins with the matching "don't" but has one letter more, and "do'nt" has the same
    // length and letters with the apostrophe elsewhere. Neither matches as a whole, so both keep
    // their three tokens, while the "don't" between them must still be split.
    LookupDocument doc;
    doc.board().apostrophes = nox::Regex("([a-z]+)'t");
    std::string const text = "don't don'tt don't do'nt";
    std::vector<Part> const tokens = {{"don", 0, 3}, {"'", 3, 4},    {"t", 4, 5},     {"don", 6, 9},
                                      {"'", 9, 10},  {"tt", 10, 12}, {"don", 13, 16}, {"'", 16, 17},
                                      {"t", 17, 18}, {"do", 19, 21}, {"'", 21, 22},   {"nt", 22, 24}};
    nox::Sentence* const sentence = apostrophe_sentence(doc, text, tokens);
    nox::fix_apostrophes(doc.board(), *sentence);
    EXPECT_EQ(parts(*sentence), (std::vector<Part>{{"don", 0, 3},
                                                   {"'t", 3, 5},
                                                   {"don", 6, 9},
                                                   {"'", 9, 10},
                                                   {"tt", 10, 12},
                                                   {"don", 13, 16},
                                                   {"'t", 16, 18},
                                                   {"do", 19, 21},
                                                   {"'", 21, 22},
                                                   {"nt", 22, 24}}));
}

// The apostrophe is U+2019, three bytes in UTF-8, so the text has 9 bytes against the 7 of
// "l'homme". The last hex escape ends where it should because 'h' is not a hex digit.
std::string const typographic = "l\xE2\x80\x99homme";

// A cut is found in the joined text and then carried over to the document. In "l'homme" the group
// "l'" ends at 2, which is byte 4 when the apostrophe takes three bytes. In "toolmaker's" the
// group ends at 9, but the word covers 11 bytes from 4 with its hyphen and line break, so the cut
// lies at 15. A group that ends at 0 or at the end of the text leaves nothing to cut off, and the
// tokens are joined.
INSTANTIATE_TEST_SUITE_P(
    Expressions, Apostrophes,
    ::testing::Values(ApostropheCase{"split after the apostrophe",
                                     "([a-z]+')[a-z]+",
                                     "l'homme",
                                     {{"l", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}},
                                     {{"l'", 0, 2}, {"homme", 2, 7}}},
                      ApostropheCase{"split before the apostrophe",
                                     "([a-z]+)'t",
                                     "don't go",
                                     {{"don", 0, 3}, {"'", 3, 4}, {"t", 4, 5}, {"go", 6, 8}},
                                     {{"don", 0, 3}, {"'t", 3, 5}, {"go", 6, 8}}},
                      ApostropheCase{"no group: join",
                                     "[a-z]+'[a-z]+",
                                     "l'homme",
                                     {{"l", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}},
                                     {{"l'homme", 0, 7}}},
                      ApostropheCase{"group ending at the end: join",
                                     "([a-z]+'[a-z]+)",
                                     "l'homme",
                                     {{"l", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}},
                                     {{"l'homme", 0, 7}}},
                      ApostropheCase{"group ending at the start: join",
                                     "()[a-z]+'[a-z]+",
                                     "l'homme",
                                     {{"l", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}},
                                     {{"l'homme", 0, 7}}},
                      ApostropheCase{"unmatched group is passed over",
                                     "(x')?([a-z]+')[a-z]+",
                                     "l'homme",
                                     {{"l", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}},
                                     {{"l'", 0, 2}, {"homme", 2, 7}}},
                      ApostropheCase{"no match",
                                     "x'y",
                                     "l'homme",
                                     {{"l", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}},
                                     {{"l", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}},
                                     false},
                      ApostropheCase{"previous token not touching",
                                     "(')[a-z]+",
                                     "x 'tis",
                                     {{"x", 0, 1}, {"'", 2, 3}, {"tis", 3, 6}},
                                     {{"x", 0, 1}, {"'", 2, 3}, {"tis", 3, 6}}},
                      ApostropheCase{"at the sentence start",
                                     "(')[a-z]+",
                                     "'tis so",
                                     {{"'", 0, 1}, {"tis", 1, 4}, {"so", 5, 7}},
                                     {{"'", 0, 1}, {"tis", 1, 4}, {"so", 5, 7}}},
                      ApostropheCase{"lone apostrophe",
                                     "(')",
                                     "a ' b",
                                     {{"a", 0, 1}, {"'", 2, 3}, {"b", 4, 5}},
                                     {{"a", 0, 1}, {"'", 2, 3}, {"b", 4, 5}}},
                      ApostropheCase{"typographic apostrophe",
                                     "([a-z]+')[a-z]+",
                                     typographic,
                                     {{"l", 0, 1}, {"'", 1, 4}, {"homme", 4, 9}},
                                     {{"l'", 0, 4}, {"homme", 4, 9}}},
                      // A word the splitter joined across a line end spans its
                      // '-' and line break: the cut lies after them.
                      ApostropheCase{"after a joined word",
                                     "([a-z]+)'[a-z]+",
                                     "the tool-\nmaker's bench.",
                                     {{"the", 0, 3}, {"toolmaker", 4, 15}, {"'", 15, 16}, {"s", 16, 17}},
                                     {{"the", 0, 3}, {"toolmaker", 4, 15}, {"'s", 15, 17}}},
                      ApostropheCase{"typographic after a joined word",
                                     "([a-z]+)'[a-z]+",
                                     "the tool-  \r\nmaker\xE2\x80\x99ll go",
                                     {{"the", 0, 3}, {"toolmaker", 4, 18}, {"'", 18, 21}, {"ll", 21, 23}},
                                     {{"the", 0, 3}, {"toolmaker", 4, 18}, {"'ll", 18, 23}}},
                      ApostropheCase{"inside a joined word",
                                     "([a-z]+')[a-z]+",
                                     "l'hom-\nme",
                                     {{"l", 0, 1}, {"'", 1, 2}, {"homme", 2, 9}},
                                     {{"l'", 0, 2}, {"homme", 2, 9}}},
                      ApostropheCase{
                          "two apostrophes",
                          "([a-z]+')[a-z]+",
                          "l'a l'homme",
                          {{"l", 0, 1}, {"'", 1, 2}, {"a", 2, 3}, {"l", 4, 5}, {"'", 5, 6}, {"homme", 6, 11}},
                          {{"l'", 0, 2}, {"a", 2, 3}, {"l'", 4, 6}, {"homme", 6, 11}}}));

// A join ends in one token, so the properties of three have to be settled: those of the previous
// token stay and those of the next one go.
TEST(Apostrophe, JoinKeepsThePreviousTokensProperties)
{
    LookupDocument doc;
    doc.board().apostrophes = nox::Regex("[A-Za-z]+'[a-z]+");
    nox::Sentence* const sentence = apostrophe_sentence(doc, "L'homme", {{"L", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}});
    std::vector<nox::Token*> tokens = tokens_in(*sentence);
    // Two made-up properties, one on each side, show which neighbour the surviving ones come from.
    tokens[0]->properties.insert("from-previous");
    tokens[2]->properties.insert("from-next");
    nox::fix_apostrophes(doc.board(), *sentence);
    // Read again because the join took tokens out of the sentence; the earlier vector still lists
    // three pointers and must not be used any more.
    tokens = tokens_in(*sentence);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(properties(tokens[0]), (Strings{"apostrophe", "from-previous", "init-cap", "nf"}));
    // Compared for equality, so the joined token may carry no flag besides the apostrophe one.
    EXPECT_EQ(tokens[0]->flags, flag::apostrophe);
}

// Unlike a join, a split computes the properties of each part anew from its own literal.
TEST(Apostrophe, SplitPartsGetFreshPropertiesAndTheTrace)
{
    LookupDocument doc;
    doc.board().apostrophes = nox::Regex("([A-Za-z]+')[a-z]+");
    nox::Sentence* const sentence = apostrophe_sentence(doc, "L'homme", {{"L", 0, 1}, {"'", 1, 2}, {"homme", 2, 7}});
    // Has to exist before the call, since it collects what is logged during its lifetime.
    velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::trace);
    nox::fix_apostrophes(doc.board(), *sentence);
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    ASSERT_EQ(tokens.size(), 2u);
    // "L'" begins with a capital and "homme" does not, hence the uneven lists. The "apostrophe"
    // property is on neither part.
    EXPECT_EQ(properties(tokens[0]), (Strings{"init-cap", "nf"}));
    EXPECT_EQ(properties(tokens[1]), Strings{});
    // Both parts keep the flag although the property is gone. The mask lets other flags be set as
    // well.
    EXPECT_EQ(tokens[0]->flags & flag::apostrophe, flag::apostrophe);
    EXPECT_EQ(tokens[1]->flags & flag::apostrophe, flag::apostrophe);
    // First the joined text, then the group's text with the offset of its end: "L'" ends at 2,
    // which is where the cut is made.
    EXPECT_EQ(log.texts(nox::wlog::trace), (Strings{"[APOSTROPH][IN]:L'homme", "[APOSTROPH][GROUP]:[L':2]"}));
}

// Tells a failed match, which still takes the property off the apostrophe token, from a sentence
// that is not worked on at all, where the property stays.
TEST(Apostrophe, NoMatchDropsThePropertyAndNothingWithoutExpressionOrMark)
{
    LookupDocument doc;
    doc.board().apostrophes = nox::Regex("x'y");
    nox::Sentence* const sentence = apostrophe_sentence(doc, "l'a", {{"l", 0, 1}, {"'", 1, 2}, {"a", 2, 3}});
    nox::fix_apostrophes(doc.board(), *sentence);
    EXPECT_EQ(properties(tokens_in(*sentence)[1]), Strings{});
    // The token was not rebuilt, so the reading it got from the helper is still there.
    EXPECT_EQ(readings(tokens_in(*sentence)[1]), Strings{"Punct-Quote:'"});

    // Each round takes away one precondition only. Without an expression the sentence keeps its
    // flag; with one that would join "l'a" into a single token, the flag is cleared.
    for (bool with_expression : {false, true}) {
        LookupDocument other;
        other.board().apostrophes = with_expression ? nox::Regex("[a-z]'[a-z]") : nox::Regex();
        nox::Sentence* const kept = apostrophe_sentence(other, "l'a", {{"l", 0, 1}, {"'", 1, 2}, {"a", 2, 3}});
        if (with_expression) {
            kept->flags = 0;
        }
        nox::fix_apostrophes(other.board(), *kept);
        EXPECT_EQ(tokens_in(*kept).size(), 3u);
        // The property is still there, so the call did not even get as far as trying a match.
        EXPECT_EQ(properties(tokens_in(*kept)[1]), Strings{"apostrophe"});
    }
}

// Tokens of a sentence inside a sentence are handled by the one call on the outer sentence, and
// each token stays in its own list.
TEST(Apostrophe, NestedSentenceTokens)
{
    LookupDocument doc;
    doc.board().apostrophes = nox::Regex("([a-z]+')[a-z]+");
    nox::Sentence* const outer = apostrophe_sentence(doc, "l'a l'homme", {{"l", 0, 1}, {"'", 1, 2}, {"a", 2, 3}});
    // Covers "l'homme", bytes 4 to 11 of the outer text. The test puts no apostrophe flag on it;
    // the helper has set that on the outer sentence only.
    auto* const inner = new nox::Sentence(4, 11);
    outer->annotations.insert_before(outer->annotations.tail->prev, inner);
    for (Part const& part : std::vector<Part>{{"l", 4, 5}, {"'", 5, 6}, {"homme", 6, 11}}) {
        auto* const token = new nox::Token(part.literal, part.begin, part.end);
        // The token flag alone marks the apostrophe here. No property or reading is added, and the
        // split below still has to happen.
        token->flags = part.literal == "'" ? flag::apostrophe : 0;
        inner->annotations.push_back(token);
    }
    nox::fix_apostrophes(doc.board(), *outer);
    EXPECT_EQ(parts(*outer), (std::vector<Part>{{"l'", 0, 2}, {"a", 2, 3}}));
    // Positions count from the start of the document, not of the inner sentence, so the cut after
    // "l'" lies at 6.
    EXPECT_EQ(parts(*inner), (std::vector<Part>{{"l'", 4, 6}, {"homme", 6, 11}}));
}

// A match that takes too much work has to end in an exception, not pass as "no match" and leave
// the tokens as they were.
TEST(Apostrophe, PathologicalExpressionRaises)
{
    LookupDocument doc;
    // A run of 40 letters can be divided into ones and twos in 165,580,141 ways. The text has no
    // 'b', so every attempt fails at the end and a backtracking matcher goes back to try the next
    // division.
    doc.board().apostrophes = nox::Regex("(a|aa)*'(a|aa)*b");
    std::string const run(40, 'a');
    std::string const text = run + "'" + run;
    // Two runs of 40 around a one-byte apostrophe: 40 + 1 + 40 = 81 bytes.
    nox::Sentence* const sentence = apostrophe_sentence(doc, text, {{run, 0, 40}, {"'", 40, 41}, {run, 41, 81}});
    EXPECT_THROW(nox::fix_apostrophes(doc.board(), *sentence), std::runtime_error);
}

// The table is indexed by byte offset in `joined` and gives the offset in `document`. It has one
// entry more than the longer of the two texts has bytes, so that the end offset can be looked up
// as well; entries without a mapping are 0.
struct TableCase {
    std::string document;
    std::string joined;
    std::vector<std::uint32_t> table;
};

class MappingTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(MappingTables, JoinedToDocumentPositions)
{
    TableCase const& c = GetParam();
    LookupDocument doc;
    // The two bytes in front put the token at position 2. The expected tables still begin at 0,
    // which shows that the offsets count from the start of the span and not from that of the
    // document.
    doc.texts.push_back(std::make_unique<std::string>("xx" + c.document));
    doc.board().text = doc.texts.back()->c_str();
    doc.board().text_length = doc.texts.back()->size();
    nox::Token const token(c.joined, 2, static_cast<std::uint32_t>(2 + c.document.size()));
    // Null on both sides of the token: with no neighbours given, the span is that of this one
    // token.
    EXPECT_EQ(nox::get_utf8_mapping_tbl(doc.board(), c.joined, nullptr, &token, nullptr), c.table) << c.joined;
}

// For the typographic text, joined offset 2 gives 4 and the end, 7, gives 9; the two entries left
// of the ten are 0. In "ab-\ncd's" offset 2 gives 2, before the hyphen, and only offset 3, after
// the 'c', gives 5: the skipped hyphen and line break go with the code point that follows them.
INSTANTIATE_TEST_SUITE_P(Texts, MappingTables,
                         ::testing::Values(TableCase{"l'a", "l'a", {0, 1, 2, 3}},
                                           TableCase{typographic, "l'homme", {0, 1, 4, 5, 6, 7, 8, 9, 0, 0}},
                                           // Marks go with the code point after them.
                                           TableCase{"e\xCC\x81x", "\xC3\xA9x", {0, 0, 1, 4, 0}},
                                           // The joined text ends first: one more code point.
                                           TableCase{"ab\xE2\x80\x99", "a", {0, 2, 0, 0, 0, 0}},
                                           // The joined text is longer than the span.
                                           TableCase{"ab", "abcdef", {0, 1, 2, 0, 0, 0, 0}},
                                           // A word joined across a line end: its '-' and
                                           // line break map to nothing.
                                           TableCase{"ab-\ncd's", "abcd's", {0, 1, 2, 5, 6, 7, 8, 0, 0}},
                                           TableCase{"a- \r\nb", "ab", {0, 1, 6, 0, 0, 0, 0}},
                                           // A hyphen the joined text keeps stays mapped.
                                           TableCase{"a-b", "a-b", {0, 1, 2, 3}}));

// The test puts no text on the board, so the token's span of three bytes has nothing to lie in,
// and the call has to throw instead of reading past the end.
TEST(MappingTable, SpanOutsideTheText)
{
    LookupDocument doc;
    nox::Token const token("abc", 0, 3);
    EXPECT_THROW(nox::get_utf8_mapping_tbl(doc.board(), "abc", nullptr, &token, nullptr), nox::Exception);
}

// The cut asked for, 9, lies beyond the end of the last token, 3. It is pulled back to 3, which
// leaves the second part empty at [3,3) and keeps its begin from passing its end.
TEST(MakeSplitToken, FirstPartStaysInsideTheSpan)
{
    nox::AnnotationCollection list;
    auto* const apostrophe = new nox::Token("'", 0, 1);
    auto* const next = new nox::Token("ab", 1, 3);
    list.push_back(apostrophe);
    list.push_back(next);
    nox::make_split_token(list, "'ab", 1, 9, nullptr, apostrophe, next);
    EXPECT_EQ(apostrophe->end, 3u);
    EXPECT_EQ(next->begin, 3u);
    EXPECT_EQ(next->end, 3u);
    // These tokens are in a list of the test's own and in no document, so they are released here.
    nox::destroy_annotations(list);
}

// Break rules in which an apostrophe is a token of its own (status 513).
char const* const apostrophe_rules = R"(
$Letter = [\p{L}\p{M}];
$Space = [\p{Z}\t\r\n];
$Space+;
$Letter+;
[0-9]+ {100};
[\,\;\:] {500};
[\.\!\?] {501};
\" {503};
[\u2018\u2019\u0027] {513};
)";

// Runs the whole path from break rules through tokenizing to lookup. Nothing is marked by hand, so
// the flag, the split and the choice of chain all have to come from the code under test.
TEST(ApostropheLookup, TokenizedSentenceThroughTheApostropheChain)
{
    velmor_test::TempDir dir;
    auto data = std::make_shared<nox::LanguageModuleData>();
    data->token_map = nox::icu_detail::init_token_map();
    {
        // Takes up what is printed to the console while the cache is built; the block ends the
        // capture before the checks begin.
        velmor_test::CapturedStream console(std::cout);
        nox::create_tokenizer_cache_file(dir.write("apostrophe.rules", apostrophe_rules), "apostrophe", *data);
    }
    // Declared before the document and so destroyed after it, since the board is given the
    // tokenizer that comes from this module.
    nox::LanguageModule module;
    module.data = data;

    LookupDocument doc;
    doc.board().tokenizer = module.get_tokenizer();
    doc.board().apostrophes = nox::Regex("([a-z]+')[a-z]+");
    doc.chain({{"homme", {"homme+Nn"}}, {"walks", {"walk+V"}}});
    // Lists "l'" only. "homme" is asked here too, is not found, and has to go on to the general
    // chain.
    doc.property_chain("apostrophe", {{"l'", {"le+Det"}}});
    std::string const text = typographic + " walks.";
    doc.texts.push_back(std::make_unique<std::string>(text));
    doc.board().text = doc.texts.back()->c_str();
    doc.board().text_length = text.size();
    // In the annotation list before tokenizing starts, because the tokens are expected to land in
    // this sentence. Its 16 bytes are 9 for the first word, a space, 5 for "walks" and the stop.
    auto* const sentence = new nox::Sentence(0, static_cast<std::uint32_t>(text.size()));
    doc.board().annotations->push_back(sentence);
    ASSERT_TRUE(nox::tokenize(doc.board(), text.data(), text.data() + text.size()));
    // Without the flag the apostrophe step would do nothing, and the checks below would fail for a
    // reason harder to see.
    ASSERT_NE(sentence->flags & nox::sentence_flag::apostrophe, 0u);

    // The split happens inside this call; the test does not call fix_apostrophes itself.
    nox::add_dictionary_lookup_information(doc.board());
    std::vector<nox::Token*> const tokens = tokens_in(*sentence);
    EXPECT_EQ(parts(*sentence), (std::vector<Part>{{"l'", 0, 4}, {"homme", 4, 9}, {"walks", 10, 15}, {".", 15, 16}}));
    // Found under the literal "l'" with its ASCII apostrophe, although the document has the
    // typographic one.
    EXPECT_EQ(readings(tokens[0]), Strings{"Det:le"});
    EXPECT_EQ(properties(tokens[0]), Strings{"init-token"});
    EXPECT_EQ(readings(tokens[1]), Strings{"Nn:homme"});
    EXPECT_EQ(readings(tokens[2]), Strings{"V:walk"});
    // The stop has a reading although no chain lists it, and the log below shows that none was
    // asked for it.
    EXPECT_EQ(readings(tokens[3]), Strings{"Punct-Sent:."});
    // The order matters: both parts of the split go to the apostrophe chain first, "l'" is
    // answered there and asked no further, and "walks" goes straight to the general one.
    EXPECT_EQ(*doc.log, (Strings{"apostrophe:l'", "apostrophe:homme", "first:homme", "first:walks"}));
}

} // namespace
} // namespace velmor_test
