/*
 * Pins the exact text of the debug and export printers. The raw printer walks a document, or a
 * single annotation, and writes a line for each concept, token and marker it meets; the attribute
 * printers write a concept's own and shared attributes in a plain, a verbose and a JSON form. The
 * expected strings are compared byte for byte, so a changed space or tab fails here.
 */
#include "document/printers.hpp"

#include "support/sentence_layout.hpp"
#include "support/streamed.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>

namespace {

using velmor_test::lay_out_sentence;
using velmor_test::streamed;
using velmor_test::tokens_in;

// Prints a single annotation with a fresh printer, so no state is carried from one call to the
// next.
std::string dump(nox::Annotation const* a)
{
    std::ostringstream out;
    nox::RawAnnotationPrinter printer(out);
    printer.visit(a);
    return out.str();
}

// Adds the pairs in the given order and repeats keys as they come; the JSON tests depend on both.
nox::Attributes list_of(std::vector<std::pair<std::string, std::string>> const& pairs)
{
    nox::Attributes attributes;
    for (auto const& [key, value] : pairs) {
        attributes.add(key, value);
    }
    return attributes;
}

TEST(RawAnnotationPrinter, ConceptLine)
{
    nox::Concept person("Person", 0, 5);
    person.lid = 7;
    // The deleted flag puts an "x" in the first column, where a live concept has a space. Own
    // attributes are marked "l:" and shared ones "s:".
    person.flags.set(nox::concept_deleted);
    person.add("gender", "male", nox::ConceptAttributeStoreType::own);
    EXPECT_EQ(dump(&person), "x c(0,5), lid=7::Person { l:gender:male;\n");

    nox::Concept place("Place", 3, 9);
    place.did = "Q1";
    place.attributes.shared = std::make_shared<nox::Attributes>(list_of({{"k", "v"}}));
    EXPECT_EQ(dump(&place), " c(3,9), did=Q1::Place { s:k:v;\n");
}

TEST(RawAnnotationPrinter, TokenLines)
{
    nox::Token unknown("Zorp", 4, 8);
    EXPECT_EQ(dump(&unknown), "  t(4,8) Zorp\n\t{not-found}\n");

    // Offsets count bytes: "Häuser" has six letters, but its ä takes two bytes in UTF-8, so it
    // ends at 7.
    nox::Token token("Häuser", 0, 7);
    token.morph_data.emplace_back("Nn-Pl", "Haus", 1.0);
    token.morph_data.edit()[0].properties = {"Sg", "Nom"};
    token.morph_data.edit()[0].pos_id = 12;
    // A component is printed one tab deeper than its reading, with single instead of triple
    // parentheses around its properties.
    token.morph_data.edit()[0].components = {{"Nn", "Hau", 0.5}};
    token.morph_data.edit()[0].components[0].properties = {"X"};
    token.morph_data.edit()[0].components[0].pos_id = 3;
    // Inserted as cap, alpha but printed as alpha, cap, because the token keeps its properties
    // sorted.
    token.properties.insert("cap");
    token.properties.insert("alpha");
    EXPECT_EQ(dump(&token),
              "  t(0,7) Häuser\n\tHaus:Nn-Pl(12),r=1 ((( Sg, Nom )))\n\t\tHau:Nn(3),r=0.5 ( X ) @(alpha, cap, )\n");
}

TEST(RawAnnotationPrinter, UnknownTypeCodesPrintNothing)
{
    for (std::uint32_t const code : {0u, 6u, 99u}) {
        nox::Token token("word", 0, 4);
        // The object stays a real token and just its type code changes, which shows that the
        // printer chooses by the code.
        token.type = code;
        EXPECT_EQ(dump(&token), "") << code;
    }
}

TEST(RawAnnotationPrinter, WholeDocumentDump)
{
    auto document = nox::make_annotation_collection();
    nox::Sentence* const s = lay_out_sentence(*document, "New York");
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    for (nox::Token* token : tokens) {
        token->morph_data.emplace_back("Prop", token->literal, 1.0);
        token->morph_data.edit()[0].pos_id = 1;
    }
    // The concept covers the whole sentence. It must open after the sentence and close before it,
    // and both closings share the one "e(8,8)" line.
    velmor_test::mark_concept(*s, tokens[0], tokens[1], "City");
    std::ostringstream out;
    nox::RawAnnotationPrinter printer(out);
    printer.visit(*document);
    EXPECT_EQ(out.str(), "Sentence:(0,8)\n"
                         " c(0,8):Sentence { \n"
                         " c(0,8):City { \n"
                         "  t(0,3) New\n\tNew:Prop(1),r=1\n"
                         "  t(4,8) York\n\tYork:Prop(1),r=1\n"
                         " e(8,8): }:City }:Sentence\n"
                         " eos(8,8):\n");
}

TEST(RawAnnotationPrinter, RangeOfAConceptGoesToStandardOutput)
{
    auto document = nox::make_annotation_collection();
    nox::Sentence* const s = lay_out_sentence(*document, "a b c");
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    nox::Concept* const pair = velmor_test::mark_concept(*s, tokens[0], tokens[1], "Pair");
    std::ostringstream captured;
    // The function under test writes to std::cout, so its buffer is swapped for the call. It is
    // put back before the checks, so that failure messages reach the real output.
    std::streambuf* const previous = std::cout.rdbuf(captured.rdbuf());
    nox::Annotation* const answer = nox::print_annotaion_range(pair);
    std::cout.rdbuf(previous);
    // The walk stops at the concept's end marker and returns it: neither the closing nor the token
    // "c" behind it is printed.
    EXPECT_EQ(answer, pair->end_marker);
    EXPECT_EQ(captured.str(), " c(0,3):Pair { \n  t(0,1) a\n\t{not-found}\n  t(2,3) b\n\t{not-found}\n");
}

TEST(AttributePrinters, PlainAndVerboseForms)
{
    nox::ConceptAttributes attributes;
    EXPECT_EQ(streamed(attributes), "");
    attributes.own = list_of({{"a", "1"}, {"b", "2"}});
    attributes.shared = std::make_shared<nox::Attributes>(list_of({{"c", "3"}}));
    EXPECT_EQ(streamed(attributes.own), "a=1;b=2;");
    EXPECT_EQ(streamed(attributes), "a=1;b=2;c=3;");
    EXPECT_EQ(streamed(nox::print_verbose{&attributes}), "l:a:1;l:b:2;s:c:3;");
}

// The predicate receives a key and decides whether that key is written; the default lets all the
// keys in these tests through.
std::string json_of(nox::ConceptAttributes const& attributes,
                    std::function<bool(std::string const&)> const& accept = nox::ConceptAttributes::CAFT_None)
{
    std::ostringstream out;
    nox::to_json(out, attributes, accept);
    return out.str();
}

TEST(AttributePrinters, Json)
{
    nox::ConceptAttributes attributes;
    EXPECT_EQ(json_of(attributes), "{}");
    // Values with the same key are gathered in one array, in the order they were added.
    attributes.own = list_of({{"a", "1"}, {"a", "2"}, {"b", "3"}});
    EXPECT_EQ(json_of(attributes), R"({"a":["1","2"],"b":["3"]})");
    EXPECT_EQ(json_of(attributes, [](std::string const&) { return false; }), "{}");
    EXPECT_EQ(json_of(attributes, [](std::string const& key) { return key == "b"; }), R"({"b":["3"]})");

    // A key in both lists is one member: the own values, then the shared
    // ones the own list does not hold.
    attributes.shared = std::make_shared<nox::Attributes>(list_of({{"b", "4"}, {"q\"", "x\ny"}}));
    EXPECT_EQ(json_of(attributes), R"({"a":["1","2"],"b":["3","4"],"q\"":["x\ny"]})");
    attributes.shared = std::make_shared<nox::Attributes>(list_of({{"a", "5"}}));
    EXPECT_EQ(json_of(attributes), R"({"a":["1","2","5"],"b":["3"]})");
    // Own keys come first, then the keys found in the shared list alone. The shared "a":"2" is
    // already among the own values and is dropped, while "6" is appended, which gives "1","2","6".
    attributes.shared = std::make_shared<nox::Attributes>(list_of({{"0", "z"}, {"a", "2"}, {"a", "6"}, {"c", "7"}}));
    EXPECT_EQ(json_of(attributes), R"({"a":["1","2","6"],"b":["3"],"0":["z"],"c":["7"]})");
    EXPECT_EQ(json_of(attributes, [](std::string const& key) { return key != "a"; }),
              R"({"b":["3"],"0":["z"],"c":["7"]})");

    // Calling an empty std::function throws. Without attributes there is no key to ask about, so
    // the next line gets by with the same null predicate.
    EXPECT_THROW(json_of(attributes, nullptr), std::bad_function_call);
    EXPECT_EQ(json_of(nox::ConceptAttributes(), nullptr), "{}");
}

TEST(AttributePrinters, JsonStaysValidForAnEmptyKey)
{
    nox::ConceptAttributes attributes;
    attributes.own = list_of({{"", "lonely"}, {"a", "1"}});
    // An empty key is still written as a quoted member name, since leaving it out would break the
    // JSON.
    EXPECT_EQ(json_of(attributes), R"({"":["lonely"],"a":["1"]})");
}

} // namespace
