// Domain lexicons over a document's text streams: which lexicon matches
// become concepts, where they go, the "nf-lex" mark, once per document, and
// the trace the debug words write.

#include "runtime/lexicon_lookup.hpp"

#include "analysis/profiler_interface.hpp"

#include "document/blackboard.hpp"
#include "lookup/lexicon_facade.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/lexicon_logger.hpp"
#include "runtime/stream_collection.hpp"
#include "support/captured_stream.hpp"
#include "support/domain_document.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using velmor_test::CapturedStream;
using velmor_test::CompiledFacade;
using velmor_test::DomainDocument;

namespace {

// Runs the lexicons of `facades` (in run order) over the document.
bool look_up(DomainDocument& doc, std::vector<std::shared_ptr<nox::DomainFacade>> const& facades)
{
    // The list is replaced rather than extended, so a second call on the same document runs
    // exactly the facades given to it.
    doc.document.domains.clear();
    for (auto const& facade : facades) {
        doc.document.domains.emplace_back(facade->get_sqlite_filename(), facade);
    }
    return nox::all_domains_lexicon_lookup(doc.document);
}

// Returns the first token with this literal among the document's top-level sentences, so "is" in
// "It is big. He is" means the one at 3. The document keeps ownership. A missing literal fails the
// test and gives null.
nox::Token* token_at(DomainDocument& doc, std::string const& literal)
{
    for (nox::Annotation* s = doc.document.annotations->head; s != nullptr; s = s->next) {
        // The type is checked before each cast, since both lists may hold annotations of other
        // kinds.
        if (s->type != nox::annotation_sentence) {
            continue;
        }
        for (nox::Annotation* a = static_cast<nox::Sentence*>(s)->annotations.head; a != nullptr; a = a->next) {
            if (a->type == nox::annotation_token && static_cast<nox::Token*>(a)->literal == literal) {
                return static_cast<nox::Token*>(a);
            }
        }
    }
    ADD_FAILURE() << "no token " << literal;
    return nullptr;
}

} // namespace

// One row of the table: lexicon source, document text, and the concepts expected as
// "Name[begin,end)", with the end exclusive and attributes after an @. The lists are compared
// whole, so their order counts.
struct LexiconCase {
    char const* name;
    char const* source;
    char const* text;
    std::vector<std::string> concepts;
};

class LexiconMatches : public testing::TestWithParam<LexiconCase> {};

TEST_P(LexiconMatches, BecomeConceptsOverWholeTokensOfOneSentence)
{
    LexiconCase const& c = GetParam();
    CompiledFacade const domain(c.source);
    DomainDocument doc(c.text);
    // The result is true also in the rows that expect no concept: it tells that a lexicon was run,
    // not that something matched.
    EXPECT_TRUE(look_up(doc, {domain.facade}));
    EXPECT_EQ(doc.concepts(), c.concepts);
}

// A match has to end where a token ends, so "York" is refused in "Yorkshire" and "New Yo" in "New
// York". It must also stay in one sentence, which rules out "big . He". A stem match covers the
// word in the text: "walk" gives [8,13), the five letters of "walks". The lambda turns each row's
// name into a test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LexiconMatches,
    testing::Values(
        LexiconCase{"MultiWord", "lexicon:{ New York } = City;\n", "He saw New York", {"City[7,15)"}},
        LexiconCase{"EntryAndLongerEntry",
                    "lexicon:{ New } = State;\nlexicon:{ New York } = City;\n",
                    "He saw New York",
                    {"City[7,15)", "State[7,10)"}},
        LexiconCase{"PrefixOfAWord", "lexicon:{ York } = City;\n", "He saw Yorkshire", {}},
        LexiconCase{"EndsInsideAToken", "lexicon:{ New Yo } = City;\n", "He saw New York", {}},
        LexiconCase{"RunsIntoTheNextSentence", "lexicon:{ big . He } = Odd;\n", "It is big. He is", {}},
        LexiconCase{"TwoOutputs",
                    "lexicon:{ John } = Person;\nlexicon:{ John } = Author;\n",
                    "I met John today",
                    {"Author[6,10)", "Person[6,10)"}},
        LexiconCase{"AttributeText",
                    "lexicon:{ Brussels } = City@(country=\"be\");\nlexicon:{ Paris } = City;\n",
                    "Brussels and Paris",
                    {"City[0,8)@country=be;", "City[13,18)"}},
        LexiconCase{"StemLexicon", "lexicon:(input=\"stem\"){ walk } = Motion;\n", "The dog walks", {"Motion[8,13)"}},
        LexiconCase{"TwoLexiconsOfOneStream",
                    "lexicon:(input=\"stem\"){ walk } = Motion;\nlexicon:(input=\"lemma\"){ dog } = Animal;\n",
                    "The dog walks",
                    {"Animal[4,7)", "Motion[8,13)"}}),
    [](testing::TestParamInfo<LexiconCase> const& info) { return std::string(info.param.name); });

// New at "New York" and "New": both concepts stand before New, the longer
// first; each ends at the end marker after its last token.
TEST(LexiconLookup, ConceptsStandBeforeTheirFirstToken)
{
    CompiledFacade const domain("lexicon:{ New } = State;\nlexicon:{ New York } = City;\n");
    DomainDocument doc("He saw New York");
    look_up(doc, {domain.facade});
    // Each "|" is an end marker: the one after New closes State, the one after York closes City.
    EXPECT_THAT(doc.layout(), testing::ElementsAre("He saw <City> <State> New | York |"));
}

// The pass calls the plain collector directly; a profiling one still sees
// every lexicon concept.
TEST(LexiconLookup, AProfiledDocumentReportsItsLexiconConcepts)
{
    CompiledFacade const domain("lexicon:{ New York } = City;\n");
    // The third argument switches the profiler on. The next assertion guards the pointer that
    // report() is called through.
    DomainDocument doc("He saw New York", json::object(), json{{"profiler", "true"}});
    ASSERT_NE(doc.document.profiler, nullptr);
    look_up(doc, {domain.facade});
    EXPECT_EQ(doc.concepts(), std::vector<std::string>{"City[7,15)"});
    std::string const report = doc.document.profiler->report();
    // Searched with its quotes, so the name must stand in the report as a complete string.
    EXPECT_NE(report.find("\"City\""), std::string::npos) << report;
}

// A function call of a lexicon statement is that statement's own: the same
// call of two statements at one span runs twice, as the same call of two
// rules does; statements alike in target and entries are one statement.
TEST(LexiconLookup, EachStatementsFunctionCallRuns)
{
    struct Case {
        char const* name;
        char const* text;
        char const* statements;
        // How many calls remain after alike statements are merged, both as metadata values and as
        // concepts in the document.
        std::size_t calls;
    };
    // In the second case "car" is hit by both statements and "red" by one, which makes 3. In the
    // third, "bus" does not occur, so 2 words give 2 calls. In the last, the entries differ only
    // in order, so the two count as one statement and each word calls once.
    std::vector<Case> const cases{
        {"two inputs", "The dog walks",
         R"(lexicon:{ walks } = qel::set_metadata@(a="1");
            lexicon:(input="stem"){ walk } = qel::set_metadata@(a="1");)",
         2},
        {"two statements of one input sharing a word", "The red car",
         R"(lexicon:{ car, bus } = qel::set_metadata@(a="1");
            lexicon:{ red, car } = qel::set_metadata@(a="1");)",
         3},
        {"one statement", "The red car", R"(lexicon:{ red, car, bus } = qel::set_metadata@(a="1");)", 2},
        {"the same statement twice", "The red car",
         R"(lexicon:{ red, car } = qel::set_metadata@(a="1");
            lexicon:{ car, red } = qel::set_metadata@(a="1");)",
         2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledFacade const domain(c.statements);
        DomainDocument doc(c.text);
        look_up(doc, {domain.facade});
        // Null metadata would mean that no call ran, and the next line dereferences it.
        ASSERT_NE(doc.document.metadata, nullptr);
        // Every call adds its value under the same key, so 3 calls give a list of three "1"
        // strings.
        EXPECT_EQ(*doc.document.metadata, json({{"a", std::vector<std::string>(c.calls, "1")}}))
            << "the call's own arguments, once per statement";
        std::size_t calls = 0;
        for (nox::Annotation* s = doc.document.annotations->head; s != nullptr; s = s->next) {
            if (s->type != nox::annotation_sentence) {
                continue;
            }
            for (nox::Annotation* a = static_cast<nox::Sentence*>(s)->annotations.head; a != nullptr; a = a->next) {
                // The calls also stand in the sentences as concepts with the function's name as
                // uri. Counting them checks the number a second way.
                if (a->type == nox::annotation_concept && static_cast<nox::Concept*>(a)->uri == "qel::set_metadata") {
                    ++calls;
                    auto const& attributes = static_cast<nox::Concept*>(a)->attributes;
                    // Attributes may lie in the concept's own list or in a shared one that can be
                    // null, so both are added up. The total is 1, for the argument "a".
                    EXPECT_EQ(attributes.own.size() + (attributes.shared ? attributes.shared->size() : 0), 1U)
                        << "its arguments only";
                }
            }
        }
        EXPECT_EQ(calls, c.calls);
    }
}

// No facade with a lexicon: false, no stream built or emptied.
TEST(LexiconLookup, NothingWithoutLexicons)
{
    CompiledFacade const rules("rule:{ <\"dog\"> } = Dog;\n");
    CompiledFacade const lexicon("lexicon:{ dog } = Dog;\n");
    // With this debug word the lookup writes its header even when there is nothing to look up,
    // which the last check relies on.
    DomainDocument doc("The dog walks", {{"dbg", "stream_lookup"}});
    {
        // This first run is there to fill the streams. Its output is caught in an inner block, so
        // the capture made later starts empty.
        CapturedStream const quiet(std::cerr);
        CapturedStream const dump(std::cout);
        EXPECT_TRUE(look_up(doc, {lexicon.facade}));
    }
    auto const streams = nox::get_stream_collection(doc.document);
    // Taken as a copy: a reference would follow the stream and could not show that it was rebuilt
    // or emptied. Each token in it is followed by a space, the last one too.
    std::string const literal = (*streams)[0].text;
    EXPECT_EQ(literal, "The dog walks ");
    CapturedStream const err(std::cerr);
    EXPECT_FALSE(look_up(doc, {rules.facade}));
    EXPECT_EQ((*streams)[0].text, literal);
    // The header alone: no lexicon means no record for any position.
    EXPECT_EQ(err.text(), "[Stream Lookup]\n");
}

// A token marked "nf" that no lexicon knows gets "nf-lex"; a later facade
// whose lexicon answers there takes it away, also when its only answer
// becomes no concept (it runs into the next sentence). The mark follows the
// last facade: "is", known to the first only, has it again.
TEST(LexiconLookup, NotFoundMarks)
{
    CompiledFacade const first("lexicon:{ is } = Verb;\n");
    CompiledFacade const second("lexicon:{ big . He } = Odd;\n");
    DomainDocument doc("It is big. He is");
    nox::Token* const big = token_at(doc, "big");
    // Only tokens already marked "nf" are candidates for "nf-lex", so the test is pointless
    // without this mark.
    ASSERT_TRUE(big->properties.contains("nf"));
    // After the first facade "big" has the mark and "is" does not. The second answers at "big" and
    // knows nothing at "is", which turns both round.
    look_up(doc, {first.facade, second.facade});
    EXPECT_FALSE(big->properties.contains("nf-lex"));
    EXPECT_TRUE(token_at(doc, "is")->properties.contains("nf-lex"));
    EXPECT_TRUE(token_at(doc, "It")->properties.contains("nf-lex"));
    // Both are from the first facade. The match "big . He" crosses a sentence end and adds
    // nothing.
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"Verb[3,5)", "Verb[14,16)"}));

    // The first facade alone shows the state that the second one changed above.
    DomainDocument other("It is big. He is");
    look_up(other, {first.facade});
    EXPECT_TRUE(token_at(other, "big")->properties.contains("nf-lex"));
    EXPECT_FALSE(token_at(other, "is")->properties.contains("nf-lex"));
}

// The same run list twice: the concepts once, "nf-lex" as the first run set it.
TEST(LexiconLookup, OncePerDocument)
{
    CompiledFacade const domain("lexicon:{ dog } = Animal;\n");
    DomainDocument doc("Zorp dog");
    look_up(doc, {domain.facade});
    auto const once = doc.layout();
    EXPECT_TRUE(token_at(doc, "Zorp")->properties.contains("nf-lex"));
    // The mark is removed by hand as a probe: if the second run did its work again, it would put
    // the mark back.
    token_at(doc, "Zorp")->properties.erase("nf-lex");
    look_up(doc, {domain.facade});
    EXPECT_EQ(doc.layout(), once);
    EXPECT_FALSE(token_at(doc, "Zorp")->properties.contains("nf-lex"));
}

// Every output at a stream position becomes a concept: 25 ever longer
// entries at one token, and 30 names of one word.
TEST(LexiconLookup, EveryOutputAtAPositionBecomesAConcept)
{
    std::string entries;
    std::string text;
    // The text grows by one "a" a round and every stage becomes an entry, from a single "a" up to
    // 25 of them. All 25 match at the first token.
    for (int n = 0; n < 25; ++n) {
        text += n == 0 ? "a" : " a";
        entries += (n == 0 ? "" : ", ") + text;
    }
    std::string names;
    // Thirty statements with one word give thirty different outputs at a single position.
    for (int n = 0; n < 30; ++n) {
        names += "lexicon:{ dog } = Name" + std::to_string(n) + ";\n";
    }
    CompiledFacade const domain("lexicon:{ " + entries + " } = Run;\n" + names);
    DomainDocument doc(text + " dog");
    look_up(doc, {domain.facade});
    auto const concepts = doc.concepts();
    // Counts by the start of the printed form, so a prefix can fix the name alone or the name and
    // where it begins.
    auto const starting = [&](std::string const& prefix) {
        return std::count_if(concepts.begin(), concepts.end(),
                             [&](std::string const& c) { return c.rfind(prefix, 0) == 0; });
    };
    // The begin offset is part of the prefix because shorter entries match again further on, such
    // as "a" at 2, and those are not to be counted.
    EXPECT_EQ(starting("Run[0,"), 25);
    EXPECT_EQ(starting("Name"), 30);
}

// Whole-word lookup: the literal, then its normalised form, then the stems.
TEST(LexiconLookup, WholeWord)
{
    CompiledFacade const domain("lexicon:{ dog } = Animal;\nlexicon:(input=\"stem\"){ walk } = Motion;\n");
    DomainDocument doc("DOG walks Zorp");
    // The domains are set directly and no stream pass is run: this lookup works from one token and
    // the document's domain list.
    doc.document.domains = {{"d", domain.facade}};
    // The entry is in small letters, so "DOG" is not found as written and is answered through its
    // normalised form.
    EXPECT_THAT(nox::lexicon_lookup(doc.document, token_at(doc, "DOG")), testing::ElementsAre("Animal"));
    // "walks" is no literal entry, so the answer comes from the stem lexicon, the last step tried.
    EXPECT_THAT(nox::lexicon_lookup(doc.document, token_at(doc, "walks")), testing::ElementsAre("Motion"));
    EXPECT_TRUE(nox::lexicon_lookup(doc.document, token_at(doc, "Zorp")).empty());
}

// The trace: "[Stream Lookup]", a lookup record per lexicon and token
// position, a result block per output.
TEST(LexiconLookupTrace, ExactRecords)
{
    CompiledFacade const domain("lexicon:{ Paris } = City;\n");
    DomainDocument doc("Paris is nice", {{"dbg", "stream_lookup"}});
    CapturedStream const out(std::cout);
    CapturedStream const err(std::cerr);
    look_up(doc, {domain.facade});
    // Each record prints the stream from the position being tried to its end, so the text gets
    // shorter token by token. The result block follows the record of the position where the match
    // began.
    EXPECT_EQ(err.text(), "[Stream Lookup]\n"
                          "[literal]:Paris is nice \n"
                          "[result]:\n"
                          " - length    :5\n"
                          " - uri       :City\n"
                          " - total     :5\n"
                          "[literal]:is nice \n"
                          "[literal]:nice \n");
    // This debug word also brings the stream dump, which goes to standard output, apart from the
    // records.
    EXPECT_EQ(out.text(), "Display Lexicon Streams\ninput= literal\n[Paris is nice ]\n");
}

// A stem lexicon's records name the stream "lemma".
TEST(LexiconLookupTrace, StemStream)
{
    CompiledFacade const domain("lexicon:(input=\"stem\"){ walk } = Motion;\n");
    DomainDocument doc("dog walks", {{"dbg", "stream_lookup"}});
    CapturedStream const out(std::cout);
    CapturedStream const err(std::cerr);
    look_up(doc, {domain.facade});
    // Lengths count characters of the stream, not of the document: "walk" is 4, though the word in
    // the text has 5. The total is where the match ends in the stream: it starts at 4, after "dog
    // ", and 4 + 4 = 8.
    EXPECT_EQ(err.text(), "[Stream Lookup]\n"
                          "[lemma]:dog walk \n"
                          "[lemma]:walk \n"
                          "[result]:\n"
                          " - length    :4\n"
                          " - uri       :Motion\n"
                          " - total     :8\n");
}

// A result record is written also for an output that becomes no concept.
TEST(LexiconLookupTrace, UnusedOutputs)
{
    CompiledFacade const domain("lexicon:{ Paris . Go } = Odd;\n");
    DomainDocument doc("Paris. Go", {{"dbg", "stream_lookup"}});
    CapturedStream const out(std::cout);
    CapturedStream const err(std::cerr);
    look_up(doc, {domain.facade});
    // The stream sets a space after each token, so "Paris . Go" is 5 + 1 + 1 + 1 + 2 = 10
    // characters, although the document has no space before the full stop.
    EXPECT_EQ(err.text(), "[Stream Lookup]\n"
                          "[literal]:Paris . Go \n"
                          "[result]:\n"
                          " - length    :10\n"
                          " - uri       :Odd\n"
                          " - total     :10\n"
                          "[literal]:. Go \n"
                          "[literal]:Go \n");
    // The match runs from the first sentence into the second, so it is traced but gives no
    // concept.
    EXPECT_TRUE(doc.concepts().empty());
}

// "streams" alone: the stream dump on standard output, nothing on standard
// error.
TEST(LexiconLookupTrace, StreamsAlone)
{
    CompiledFacade const domain("lexicon:{ Paris } = City;\n");
    DomainDocument doc("Paris is nice", {{"dbg", "streams"}});
    CapturedStream const out(std::cout);
    CapturedStream const err(std::cerr);
    look_up(doc, {domain.facade});
    EXPECT_EQ(out.text(), "Display Lexicon Streams\ninput= literal\n[Paris is nice ]\n");
    EXPECT_EQ(err.text(), "");
}

TEST(LexiconLookupTrace, RecordsByTheirKeys)
{
    CapturedStream const err(std::cerr);
    {
        // A record writes when it is destroyed, hence the inner blocks. This one has neither "msg"
        // nor "action" among its keys and leaves no output.
        nox::LexiconLogger record;
        record("word", std::string("w"))("total", 3UL);
    }
    EXPECT_EQ(err.text(), "");
    {
        nox::LexiconLogger record;
        // A message is written as it is, with nothing added. The next record therefore continues
        // on the same line.
        record("msg", std::string("no line end"));
    }
    {
        nox::LexiconLogger record;
        // With an action, each key gets a line of a space, the key, a colon and the value, sorted
        // by key and not by call order: a, action, b, c. The bool has no printed form, so "c:"
        // stays bare.
        record("action", std::string("other"))("b", 7)("a", static_cast<char const*>("x"))("c", true);
    }
    EXPECT_EQ(err.text(), "no line end a:x\n action:other\n b:7\n c:\n");
}

TEST(InlineLogger, PrintsByHeldType)
{
    using nox::log::inline_logger::print_variable;
    // The value is held as boost::any, so the type it was stored with decides how it is printed.
    struct Case {
        boost::any value;
        std::string text;
    };
    // Strings, C strings, int, unsigned int and unsigned long are printed. The bool, the empty
    // value and the double give nothing. 4000000000 is above the largest 32-bit int, 2147483647,
    // so it would come out wrong if read as signed.
    std::vector<Case> const cases{{std::string("text"), "text"},
                                  {static_cast<char const*>("c text"), "c text"},
                                  {-12, "-12"},
                                  {std::numeric_limits<unsigned long>::max(), "18446744073709551615"},
                                  {4000000000U, "4000000000"},
                                  {true, ""},
                                  {boost::any(), ""},
                                  {2.5, ""}};
    for (Case const& c : cases) {
        // A new stream for each case, so neither text nor error state carries over to the next.
        std::ostringstream out;
        print_variable(out, c.value);
        EXPECT_EQ(out.str(), c.text);
        // A type that is not printed is skipped quietly and leaves the stream usable.
        EXPECT_TRUE(out.good());
    }
    std::ostringstream out;
    // A null C string differs from an unprinted type: nothing is written, but the stream is left
    // in the bad state, and later output to it would fail until that is cleared.
    print_variable(out, static_cast<char const*>(nullptr));
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(out.str(), "");
}
