// The conjecture lexicon: entries recorded from conjecture matches, their
// variants and withdrawal, and the concepts the lexicon marks at the texts'
// other occurrences.

#include "functions/conjecture.hpp"

#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "support/document_fixture.hpp"
#include "support/mention_document.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using velmor_test::MentionDocument;

namespace {

// A mention document with a conjecture collector installed. entries() and keys() dereference the
// collector, so it has to be set in the constructor, before a test can ask for them.
struct ConjectureDocument : MentionDocument {
    explicit ConjectureDocument(std::vector<std::string> const& texts) : MentionDocument(texts)
    {
        document.conjecture_collector = nox::create_conjecture_collector(document);
    }

    // A match of the conjecture cluster over tokens [first, last) of sentence s.
    nox::Concept* record(std::size_t s, int first, int last, std::string const& uri, std::string const& attributes = "")
    {
        return add(s, first, last, uri, attributes, document.conjecture_collector.get());
    }

    decltype(nox::conjecture::Conjector::entries) const& entries() const
    {
        return document.conjecture_collector->entries;
    }

    std::vector<std::string> keys() const
    {
        // Each entry reads text=URI, with " (deleted)" appended once it is withdrawn, so a
        // withdrawn entry stays visible. The tests compare whole lists and thus also rely on the
        // entries iterating in text order.
        std::vector<std::string> found;
        for (auto const& [key, entry] : entries()) {
            found.push_back(key + "=" + entry->uri + (entry->deleted ? " (deleted)" : ""));
        }
        return found;
    }

    // "<sentence>:<first token>-<last token>" of every concept `uri`, in
    // document order.
    std::vector<std::string> marked(std::string const& uri) const
    {
        std::vector<std::string> found;
        for (std::size_t s = 0; s < sentences.size(); ++s) {
            for (nox::Concept* concept_ : concepts(s, uri)) {
                // Both start at 0, so a concept whose begin or end meets no token border reads as
                // token 0. The last token is inclusive here, while record() takes an exclusive
                // end: record(0, 1, 3, ...) comes back as "0:1-2".
                std::size_t first = 0;
                std::size_t last = 0;
                for (std::size_t t = 0; t < tokens[s].size(); ++t) {
                    if (tokens[s][t]->begin == concept_->begin) {
                        first = t;
                    }
                    if (tokens[s][t]->end == concept_->end) {
                        last = t;
                    }
                }
                found.push_back(std::to_string(s) + ":" + std::to_string(first) + "-" + std::to_string(last));
            }
        }
        return found;
    }
};

using Strings = std::vector<std::string>;

} // namespace

TEST(Conjecture, RecordedTextsAreFoundAtTheirOtherOccurrences)
{
    ConjectureDocument doc({"Mrs Jane Doe came", "Jane Doe left", "Doerr and Doe", "so did Jane Doe"});
    nox::Concept* source = doc.record(0, 1, 3, "Person", "@gender=female;_private=x");
    EXPECT_EQ(doc.keys(), Strings{"Jane Doe=Person"});
    EXPECT_EQ(nox::get_value(source->attributes.own, "_private"), "x") << "'_' keys stay the concept's";
    ASSERT_NE(source->attributes.shared, nullptr);
    // The entry and the concept must point to the same block, not to equal copies, or values added
    // later would not be seen by both.
    EXPECT_EQ(source->attributes.shared, doc.entries().begin()->second->attributes.shared);

    nox::apply_conjecture(doc.document);
    EXPECT_EQ(doc.marked("Person"), (Strings{"0:1-2", "1:0-1", "3:2-3"})) << "not inside Doerr";
    nox::Concept* later = doc.concepts(3, "Person").front();
    EXPECT_EQ(later->attributes.shared, source->attributes.shared) << "one block";
    // An automatic value goes into the shared block, so adding age to the concept in sentence 3
    // makes it readable from the one in sentence 1.
    later->add("age", "40", nox::ConceptAttributeStoreType::automatic);
    EXPECT_EQ(doc.concepts(1, "Person").front()->get_attribute("age"), "40");
    EXPECT_EQ(source->get_attribute("gender"), "female");

    nox::apply_conjecture(doc.document);
    EXPECT_EQ(doc.marked("Person"), (Strings{"0:1-2", "1:0-1", "3:2-3"})) << "a second domain adds nothing twice";
}

TEST(Conjecture, TextsOfOneToFourWordsAreFoundWhereTheyStart)
{
    // Texts nested in one another, starting at the same word or inside; the
    // last sentence also holds the first three words of the longest text
    // followed by another word.
    ConjectureDocument doc({"Mary Ann Lee Smith came", "Ann Lee went", "Lee said",
                            "then Mary Ann Lee Smith and Ann Lee and Lee and Mary Ann Lee Jones"});
    // The ends are exclusive: the three records are "Mary Ann Lee Smith", "Ann Lee" and "Lee", so
    // each shorter text also occurs inside the longer ones.
    doc.record(0, 0, 4, "Person");
    doc.record(1, 0, 2, "Pair");
    doc.record(2, 0, 1, "Name");
    nox::apply_conjecture(doc.document);
    EXPECT_EQ(doc.marked("Person"), (Strings{"0:0-3", "3:1-4"}));
    // From token 11 sentence 3 reads "Mary Ann Lee Jones": the four-word text fails at its last
    // word, but "Ann Lee" at 12-13 and "Lee" at 13 must still be found.
    EXPECT_EQ(doc.marked("Pair"), (Strings{"0:1-2", "1:0-1", "3:2-3", "3:6-7", "3:12-13"}));
    EXPECT_EQ(doc.marked("Name"), (Strings{"0:2-2", "1:1-1", "2:0-0", "3:3-3", "3:7-7", "3:9-9", "3:13-13"}));
}

TEST(Conjecture, TextsOfCodePointsBeyondAsciiAreFoundWhole)
{
    // "Café" and "Cafè" share the first byte of their last code point; the
    // texts nest and share beginnings within a word and across words.
    ConjectureDocument doc({"Café Noir opened", "Cafè Noir closed", "Émile came",
                            "then Café Noir and Cafè Noir and Café and Cafè Émile and Caf Émil"});
    // Bar is "Café Noir" and Word below is "Café" alone, both starting at token 0 of sentence 0. A
    // search that kept one text per starting place would lose one of them.
    doc.record(0, 0, 2, "Bar");
    doc.record(1, 0, 2, "Pub");
    doc.record(0, 0, 1, "Word");
    doc.record(2, 0, 1, "Person");
    nox::apply_conjecture(doc.document);
    EXPECT_EQ(doc.marked("Bar"), (Strings{"0:0-1", "3:1-2"}));
    EXPECT_EQ(doc.marked("Pub"), (Strings{"1:0-1", "3:4-5"}));
    EXPECT_EQ(doc.marked("Word"), (Strings{"0:0-0", "3:1-1", "3:7-7"}));
    // "Cafè Émile" at tokens 9 and 10 yields only the Person at 10, as "Cafè" alone was not
    // recorded. "Caf" and "Émil" at the end are mere beginnings of recorded texts and match
    // nothing.
    EXPECT_EQ(doc.marked("Person"), (Strings{"2:0-0", "3:10-10"}));
}

TEST(Conjecture, AtMostTwentyOneTextsAreFoundAtOnePlace)
{
    // Texts of 1 to 25 words "a", each recorded under its own URI in a
    // sentence of its own; the last sentence holds 25 words "a".
    std::vector<std::string> texts;
    std::string words = "a";
    for (int n = 1; n <= 25; ++n) {
        texts.push_back(words);
        words += " a";
    }
    // After the loop words already holds 26 words, so the last stored text is copied instead; it
    // becomes sentence 25.
    texts.push_back(texts.back());
    ConjectureDocument doc(texts);
    for (int n = 1; n <= 25; ++n) {
        // The text of n words fills sentence n - 1: n = 3 records tokens [0, 3) of sentence 2 as
        // L3.
        doc.record(static_cast<std::size_t>(n - 1), 0, n, "L" + std::to_string(n));
    }
    nox::apply_conjecture(doc.document);
    for (int n = 1; n <= 25; ++n) {
        Strings const marked = doc.marked("L" + std::to_string(n));
        // Shorter texts also turn up at later tokens, so only the place starting at token 0 is
        // looked for; for n = 21 that is "25:0-20".
        bool const at_start = std::find(marked.begin(), marked.end(), "25:0-" + std::to_string(n - 1)) != marked.end();
        // Of the 25 texts that start at token 0, the 21 shortest are kept: L21 is marked there,
        // L22 to L25 are not.
        EXPECT_EQ(at_start, n <= 21) << "the text of " << n << " words";
    }
}

TEST(Conjecture, TextsThatAreNoUtf8StayOutOfTheLexicon)
{
    // The variant "Acme\xC3" cuts a code point short: it can never occur,
    // and the texts it shares a beginning with are still found.
    ConjectureDocument doc({"Acme sold", "Acme bought", "Acme"});
    // The ending appends the byte 0xC3, which in UTF-8 opens a two-byte character, so the variant
    // stops in the middle of one.
    doc.record(0, 0, 1, "Company", "@_ending=\xC3");
    // The collector still lists the broken variant as an entry. It has to be left out when
    // apply_conjecture builds the lexicon, and without an exception.
    EXPECT_EQ(doc.keys(), (Strings{"Acme=Company", "Acme\xC3=Company"}));
    EXPECT_NO_THROW(nox::apply_conjecture(doc.document));
    EXPECT_EQ(doc.marked("Company"), (Strings{"0:0-0", "1:0-0", "2:0-0"}));
}

TEST(Conjecture, EveryMatchIsInsertedRecordedOrNot)
{
    ConjectureDocument doc({"Acme sold", "Acme bought", "Acme"});
    nox::Concept* first = doc.record(0, 0, 1, "Company", "@size=big");
    // A URI starting with "$" or "::" gets its concept but no entry, so neither this match nor the
    // next shows up in the keys.
    EXPECT_NE(doc.record(0, 0, 1, "$Intermediate"), nullptr);
    EXPECT_NE(doc.record(0, 1, 2, "::p::m::f"), nullptr);
    // "Acme" already belongs to the first concept's entry. Both another URI and the same URI on
    // another concept are turned down, so neither "_ending=s" produces an "Acmes" entry.
    nox::Concept* other_uri = doc.record(1, 0, 1, "Person", "@_ending=s");
    nox::Concept* other_concept = doc.record(2, 0, 1, "Company", "@size=small;_ending=s");
    EXPECT_NE(other_uri, nullptr);
    EXPECT_NE(other_concept, nullptr);
    EXPECT_EQ(doc.keys(), Strings{"Acme=Company"}) << "refused merges record no variants";
    EXPECT_EQ(first->get_attribute("size"), "big");
    // Without an entry no shared block is attached, so size=small stays with this concept and
    // cannot overwrite size=big in the entry.
    EXPECT_EQ(other_concept->attributes.shared, nullptr);

    // The same concept again merges its attributes into the entry.
    doc.record(0, 0, 1, "Company", "@founded=1900");
    EXPECT_EQ(doc.entries().begin()->second->attributes.get_attribute("founded"), "1900");
}

TEST(Conjecture, VariantsByEndingAndReplacement)
{
    struct Case {
        char const* attributes;
        Strings keys;
    };
    // The expected keys hold the recorded text together with its variants. "/y$/ies/" carries a
    // pattern and its replacement between slashes and turns "company" into "companies"; "a/b"
    // lacks the outer slashes and gives no variant.
    Case const cases[] = {
        {"@_ending=s", {"company=Org", "companys=Org"}},
        {"@_ending=s;_ending=es", {"company=Org", "companyes=Org", "companys=Org"}},
        {"@_replace=/y$/ies/", {"companies=Org", "company=Org"}},
        {"@_replace=a/b", {"company=Org"}},
        {"@_replace=/o/0/", {"c0mpany=Org", "company=Org"}},
        {"@_ending=.", {"company=Org", "company.=Org"}}, // variants keep special characters
    };
    for (Case const& c : cases) {
        // A new document for each case keeps the entries of earlier attribute lists out of the
        // comparison.
        ConjectureDocument doc({"the company"});
        doc.record(0, 1, 2, "Org", c.attributes);
        EXPECT_EQ(doc.keys(), c.keys) << c.attributes;
    }

    ConjectureDocument bad({"the company"});
    try {
        // The parenthesis is not closed, so the pattern cannot compile. The exception has to come
        // out of record() itself, with the pattern quoted in its message.
        bad.record(0, 1, 2, "Org", "@_replace=/(/x/");
        ADD_FAILURE() << "an invalid pattern";
    } catch (nox::Exception const& error) {
        EXPECT_NE(std::string(error.what()).find("\"(\""), std::string::npos) << error.what();
    }
}

TEST(Conjecture, SpecialCharactersAreRemovedFromRecordedTexts)
{
    ConjectureDocument doc({"U.S. Steel grew", "US Steel fell", "U.S. Steel rose", "Smith left", "Smith. came"});
    doc.record(0, 0, 2, "Company");
    doc.record(3, 0, 1, "Person", "@_ending=.");
    // A match is stored under its stripped text, a variant as it was built: "U.S. Steel" becomes
    // "US Steel", while "Smith" with the ending "." stays "Smith.".
    EXPECT_EQ(doc.keys(), (Strings{"Smith=Person", "Smith.=Person", "US Steel=Company"}));
    nox::apply_conjecture(doc.document);
    // Sentence 0 keeps the mark of its own match and sentence 1 matches the stripped key. Sentence
    // 2 spells "U.S. Steel" and stays unmarked, because the document is searched as written.
    EXPECT_EQ(doc.marked("Company"), (Strings{"0:0-1", "1:0-1"})) << "the written form U.S. is not US";
    EXPECT_EQ(doc.marked("Person"), (Strings{"3:0-0"})) << "a variant with special characters yields nothing";
}

TEST(Conjecture, DeletedConceptsWithdrawTheirEntries)
{
    ConjectureDocument doc({"U.S. Steel grew", "US Steel fell", "Acme rose", "Acme fell"});
    nox::Concept* steel = doc.record(0, 0, 2, "Company");
    nox::Concept* acme = doc.record(2, 0, 1, "Company");
    nox::delete_conjecture(doc.document, acme, "Person");
    EXPECT_EQ(doc.keys(), (Strings{"Acme=Company", "US Steel=Company"})) << "another URI withdraws nothing";
    // The concept covers "U.S. Steel" but its key is "US Steel", so withdrawal has to strip the
    // text just as recording did, or it would miss the entry.
    nox::delete_conjecture(doc.document, steel, "Company");
    nox::delete_conjecture(doc.document, acme, "Company");
    EXPECT_EQ(doc.keys(), (Strings{"Acme=Company (deleted)", "US Steel=Company (deleted)"}))
        << "the written form finds the stripped text";

    // A withdrawn entry stays in place and blocks its text: recording "Acme" again inserts the
    // concept but does not revive the entry.
    EXPECT_EQ(doc.record(3, 0, 1, "Company")->uri, "Company") << "inserted";
    EXPECT_EQ(doc.keys(), (Strings{"Acme=Company (deleted)", "US Steel=Company (deleted)"})) << "never again";
    nox::apply_conjecture(doc.document);
    // Sentence 1 reads "US Steel" and still gets no mark; the three places listed are the concepts
    // that record() inserted.
    EXPECT_EQ(doc.marked("Company"), (Strings{"0:0-1", "2:0-0", "3:0-0"})) << "only the matches themselves";
    EXPECT_EQ(doc.document.extensions.count("asi"), 0u) << "no live entry: no lexicon, no stream";

    MentionDocument bare({"Acme"});
    EXPECT_NO_THROW(nox::delete_conjecture(bare.document, bare.add(0, 0, 1, "Company"), "Company"));
    EXPECT_NO_THROW(nox::apply_conjecture(bare.document)) << "no collector yet";
}

TEST(Conjecture, VariantsWithSpecialCharactersStayOutOfTheLexicon)
{
    // The variant "A.B" strips to the text "AB" that a Company recorded: in
    // the lexicon both would read "AB" and answer two ways.
    ConjectureDocument doc({"A sold", "AB bought", "AB"});
    doc.record(0, 0, 1, "Person", "@_ending=.B");
    doc.record(1, 0, 1, "Company");
    // All three remain entries of the collector; the variant is kept out only when the lexicon is
    // built from them.
    EXPECT_EQ(doc.keys(), (Strings{"A=Person", "A.B=Person", "AB=Company"}));
    nox::apply_conjecture(doc.document);
    // Sentences 1 and 2 both read "AB" and must answer with Company alone, although the Person
    // variant "A.B" would strip to the same text.
    EXPECT_EQ(doc.marked("Company"), (Strings{"1:0-0", "2:0-0"}));
    EXPECT_EQ(doc.marked("Person"), (Strings{"0:0-0"}));
}

TEST(Conjecture, OccurrencesStayInsideOneSentence)
{
    // Without closing dots the literal stream runs "I like New York today
    // New York rocks": the first "New York" spans two sentences.
    velmor_test::AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    std::string const text = "I like New York today New York rocks";
    auto* first = velmor_test::lay_out_sentence(*document.annotations, "I like New", 0, &document.sentence_index);
    velmor_test::lay_out_sentence(*document.annotations, "York today", 11, &document.sentence_index);
    auto* third = velmor_test::lay_out_sentence(*document.annotations, "New York rocks", 22, &document.sentence_index);
    // The sentences were laid out at offsets 0, 11 and 22 of this string, so token positions and
    // document text agree.
    document.text = text.c_str();
    document.text_length = text.size();
    document.conjecture_collector = nox::create_conjecture_collector(document);
    // The match runs from tokens[0] up to but not including tokens[2], which is "New York" at
    // offsets 22 to 30.
    auto const tokens = velmor_test::tokens_in(*third);
    (*document.conjecture_collector)(static_cast<nox::Annotation const*>(tokens[0]),
                                     static_cast<nox::Annotation const*>(tokens[2]), "City", "", nullptr, "r");
    nox::apply_conjecture(document);
    int cities = 0;
    for (nox::Annotation* at : first->annotations) {
        // The type is tested first because static_cast does no check of its own; the resulting
        // bool then adds 0 or 1.
        cities += at->type == nox::annotation_concept && static_cast<nox::Concept*>(at)->uri == "City";
    }
    EXPECT_EQ(cities, 0) << "not cut at the sentence's end";
    // The string is destroyed before analysed, which was declared earlier, so the document must
    // let go of the pointer first.
    document.text = nullptr;
}

TEST(Conjecture, AttributeListsAsText)
{
    nox::Attributes attributes;
    attributes.add("b", "2");
    attributes.add("a", "1");
    std::ostringstream out;
    nox::add_to_stream(out, attributes);
    // Keys come out sorted although "b" was added first, with each value in quotes, "@" in front
    // and ";" between the pairs.
    EXPECT_EQ(out.str(), "@a=\"1\";b=\"2\"");
}
