// The filter and delete functions, called as rules call them: the function
// concept is inserted through the document's collector over concepts laid out
// in the sentence.

#include "functions/filter.hpp"

#include "functions/conjecture.hpp"
#include "support/captured_stream.hpp"
#include "support/collector_document.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

using velmor_test::CollectorDocument;

namespace {

// A concept laid out over tokens [first, last] (inclusive).
struct FilterTarget {
    int first;
    int last;
    char const* uri;
    int parent = -1; // index of an earlier target that is its capture
    std::vector<std::pair<char const*, char const*>> attributes = {};
    bool deleted = false;
};

// Targets are laid out in the order given (longer first at one begin).
std::vector<nox::Concept*> lay_out_targets(CollectorDocument& d, std::vector<FilterTarget> const& targets)
{
    std::vector<nox::Concept*> placed;
    for (FilterTarget const& t : targets) {
        nox::Concept* made = velmor_test::mark_concept(*d.sentence, d.tokens[t.first], d.tokens[t.last], t.uri);
        if (t.parent >= 0) {
            // The parent is looked up among the concepts placed so far, so it must stand earlier
            // in the list; a later index would run past the end.
            nox::add_parent(made, placed[t.parent]);
        }
        for (auto const& [key, value] : t.attributes) {
            // The own store keeps the values on this one concept, and it is the store that
            // values_of() reads back.
            made->add(key, value, nox::ConceptAttributeStoreType::own);
        }
        if (t.deleted) {
            // Sets the bit directly, without the filter function, which leaves the flags at 1;
            // concepts that the function deletes read 9 instead.
            made->flags.set(nox::concept_deleted);
        }
        placed.push_back(made);
    }
    return placed;
}

// Reads the own store and leaves shared attributes out. A key without values gives an empty list,
// which is how the tests see that the last value is gone.
std::vector<std::string> values_of(nox::Concept const* concept_, std::string const& key)
{
    std::vector<std::string> values;
    auto const [first, last] = concept_->attributes.own.values(key);
    for (auto at = first; at != last; ++at) {
        values.push_back(nox::to_string(at->second));
    }
    return values;
}

} // namespace

TEST(FilterFunction, DeletesTheNamedConceptsInItsSpan)
{
    struct Case {
        char const* name;
        char const* function;
        char const* attributes;
        std::vector<FilterTarget> targets;
        // The whole flag set as a number: 1 is concept_deleted alone, 9 is that bit plus bit 3 (1
        // + 8), and 0 means untouched.
        std::vector<unsigned long> flags; // per target, after the call
        unsigned long function_flags;
    };
    // The call covers tokens 1 to 3. In the first row Person at 1 and at 2-3 get 9, Given goes
    // along with its capture, City has another URI and Person at 4 lies outside. No target spans
    // exactly 1-3, so the function concept gets 9 as well. In the next two rows a Person does span
    // 1-3, and the function concept gets just 1.
    std::vector<Case> const cases{
        {"no concept at the span: the function concept is the target",
         "qel::filter",
         "@concept=Person",
         {{1, 1, "Person"}, {1, 1, "Given", 0}, {2, 3, "Person"}, {3, 3, "City"}, {4, 4, "Person"}},
         {9, 9, 9, 0, 0},
         9},
        {"a concept at the span is the target",
         "qel::filter",
         "@concept=Person",
         {{1, 3, "Person"}, {2, 2, "Person"}, {3, 3, "City"}},
         {9, 9, 0},
         1},
        {"qel::delete is the same function",
         "qel::delete",
         "@concept=Person",
         {{1, 3, "Person"}, {2, 2, "Person"}},
         {9, 9},
         1},
        {"a pattern between slashes matches whole URIs",
         "qel::filter",
         "@concept=\"/Person.*/\"",
         {{1, 1, "Person"}, {2, 2, "PersonName"}, {3, 3, "APerson"}},
         {9, 9, 0},
         9},
        {"debug attributes keep delete mode",
         "qel::filter",
         "@concept=Person;_rule=r;_domain=d",
         {{2, 2, "Person"}},
         {9},
         9},
        {"\"_rule\" alone keeps delete mode", "qel::filter", "@concept=Person;_rule=r", {{2, 2, "Person"}}, {9}, 9},
        {"a deleted concept is never selected",
         "qel::filter",
         "@concept=Person",
         {{2, 2, "Person", -1, {}, true}, {3, 3, "Person"}},
         {1, 9},
         9},
        {"no concept argument: nothing happens", "qel::filter", "@role=chef", {{2, 2, "Person"}}, {0}, 0},
    };
    for (Case const& c : cases) {
        CollectorDocument d;
        std::vector<nox::Concept*> const targets = lay_out_targets(d, c.targets);
        // Inserting the concept runs the function, so the targets must be laid out before this
        // line and their flags can be checked right after it. The 4 is an exclusive end.
        nox::Concept* function = d.add(1, 4, c.function, c.attributes);
        ASSERT_NE(function, nullptr) << c.name;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(targets[i]->flags.to_ulong(), c.flags[i]) << c.name << ": " << targets[i]->uri << " #" << i;
        }
        EXPECT_EQ(function->flags.to_ulong(), c.function_flags) << c.name;
    }
}

TEST(FilterFunction, TheSentencesHeadIsNeverDeleted)
{
    // Both forms of selection are tried, a plain URI and a pattern, as each of them matches the
    // head's URI.
    for (char const* selection : {"Sentence", "\"/Sent.*/\""}) {
        CollectorDocument d;
        nox::Annotation* const head = d.sentence->annotations.head;
        ASSERT_EQ(head->type, nox::annotation_concept);
        ASSERT_EQ(static_cast<nox::Concept*>(head)->uri, "Sentence");
        // Deleting a capture also deletes the concepts under it, as with Given in the test above,
        // so this Person would reveal a deletion passed down from the head.
        nox::Concept* person = d.add(1, 3, "Person");
        nox::Concept* function = d.add(0, 5, "qel::delete", std::string("@concept=") + selection);
        ASSERT_NE(function, nullptr) << selection;
        EXPECT_EQ(static_cast<nox::Concept*>(head)->flags.to_ulong(), 0u) << selection;
        EXPECT_EQ(person->flags.to_ulong(), 0u) << selection << ": the sentence's concepts stay";
        // Sparing the head does not cancel the call: the function concept is still marked deleted.
        EXPECT_TRUE(function->is_deleted()) << selection;
    }
}

TEST(FilterFunction, AttributeModeRemovesMatchingValues)
{
    struct Case {
        char const* attributes;
        std::vector<std::string> roles; // left on the Person concepts
        std::vector<std::string> names;
    };
    // An argument besides concept and the debug ones switches from deleting concepts to removing
    // attribute values. With "role=chef;name=Ann" each pair acts on its own key, so "chef" and
    // "Ann" go and "cook" stays; "baker" matches no value and changes nothing.
    std::vector<Case> const cases{
        {"@concept=Person;role=chef", {"cook"}, {"Ann"}},
        {"@concept=Person;role=\"/c.*/\"", {}, {"Ann"}},
        {"@concept=Person;role=chef;name=Ann", {"cook"}, {}},
        {"@concept=Person;role=baker", {"chef", "cook"}, {"Ann"}},
    };
    for (Case const& c : cases) {
        CollectorDocument d;
        // Two values under role make it possible to tell the removal of one value from the removal
        // of the whole key.
        std::vector<std::pair<char const*, char const*>> const values{
            {"role", "chef"}, {"role", "cook"}, {"name", "Ann"}};
        std::vector<nox::Concept*> const targets = lay_out_targets(d, {{1, 1, "Person", -1, values},
                                                                       {2, 2, "Person", -1, values},
                                                                       {3, 3, "City", -1, values},
                                                                       {4, 4, "Person", -1, values}});
        nox::Concept* function = d.add(1, 3, "qel::filter", c.attributes);
        ASSERT_NE(function, nullptr) << c.attributes;
        // The function concept is deleted in this mode too, but with bit 0 alone, while the Person
        // concepts checked below stay at 0 and lose only values.
        EXPECT_EQ(function->flags.to_ulong(), 1UL) << c.attributes;
        for (int i : {0, 1}) {
            EXPECT_EQ(targets[i]->flags.to_ulong(), 0UL) << c.attributes;
            EXPECT_EQ(values_of(targets[i], "role"), c.roles) << c.attributes;
            EXPECT_EQ(values_of(targets[i], "name"), c.names) << c.attributes;
        }
        for (int i : {2, 3}) {
            EXPECT_EQ(values_of(targets[i], "role"), (std::vector<std::string>{"chef", "cook"}))
                << c.attributes << ": another URI, or outside the span";
        }
    }
}

TEST(FilterFunction, ABadPatternWarnsAndChangesNothing)
{
    CollectorDocument d;
    std::vector<nox::Concept*> const targets = lay_out_targets(d, {{2, 2, "Person"}});
    // The capture has to start before d.add, since the warning is written while the function
    // concept is being inserted.
    velmor_test::CapturedStream const errors(std::cerr);
    nox::Concept* function = d.add(1, 3, "qel::filter", "@concept=\"/(/\"");
    ASSERT_NE(function, nullptr);
    std::string const text = errors.text();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("Could not parse regular expression. ", 0), 0U) << text;
    // The last five characters are the colon, the pattern with its two slashes and the newline.
    EXPECT_EQ(text.substr(text.size() - 5), ":/(/\n") << text;
    EXPECT_EQ(targets[0]->flags.to_ulong(), 0UL);
    // After a refused pattern even the function concept keeps its flags at 0, unlike after the
    // successful calls above.
    EXPECT_EQ(function->flags.to_ulong(), 0UL);
}

TEST(FilterFunction, FiltersFromAttributeTexts)
{
    struct Case {
        char const* text;
        bool regex;
        char const* filter_text;
        char const* passes;
        char const* fails;
    };
    // Slashes at both ends make a pattern only if something stands between them, so "/" and "//"
    // remain literal texts. text() gives a pattern without its slashes. A pattern has to match the
    // whole value: "APerson" fails "Per.*".
    std::vector<Case> const cases{
        {"Person", false, "Person", "Person", "Persons"},
        {"/Per.*/", true, "Per.*", "Person", "APerson"},
        {"/[a-c]x/", true, "[a-c]x", "bx", "dx"},
        {"/", false, "/", "/", ""},
        {"//", false, "//", "//", ""},
    };
    for (Case const& c : cases) {
        auto const filter = nox::get_filter(c.text);
        ASSERT_NE(filter, nullptr) << c.text;
        // The filter comes back through its base type, so the cast is what tells a pattern from a
        // literal text.
        EXPECT_EQ(dynamic_cast<nox::RegexFilter*>(filter.get()) != nullptr, c.regex) << c.text;
        EXPECT_EQ(filter->text(), c.filter_text) << c.text;
        EXPECT_TRUE((*filter)(std::string(c.passes))) << c.text;
        EXPECT_FALSE((*filter)(std::string(c.fails))) << c.text;
    }
    velmor_test::CapturedStream const errors(std::cerr);
    // A refused pattern gives a null filter, which a caller has to test for before applying it;
    // the warning repeats the text with its slashes.
    EXPECT_EQ(nox::get_filter("/a]/"), nullptr);
    EXPECT_NE(errors.text().find(":/a]/\n"), std::string::npos) << errors.text();
}

TEST(FilterFunction, CountsAttributesWithoutDebugOnes)
{
    struct Case {
        std::vector<std::pair<char const*, char const*>> own;
        std::vector<std::pair<char const*, char const*>> shared;
        unsigned count;
    };
    // In these rows the count is the number of values less "_rule" and "_domain", but at least 1
    // unless the list is empty: the two debug attributes alone still give 1. Repeated keys count
    // once per value and shared values are included, so one own concept and two shared "a" values
    // make 3.
    std::vector<Case> const cases{
        {{}, {}, 0},
        {{{"_rule", "r"}}, {}, 1},
        {{{"concept", "P"}}, {}, 1},
        {{{"concept", "P"}, {"_rule", "r"}}, {}, 1},
        {{{"concept", "P"}, {"_domain", "d"}}, {}, 1},
        {{{"concept", "P"}, {"_rule", "r"}, {"_domain", "d"}}, {}, 1},
        {{{"_rule", "r"}, {"_domain", "d"}}, {}, 1},
        {{{"concept", "P"}, {"a", "1"}, {"_rule", "r"}}, {}, 2},
        {{{"concept", "P"}}, {{"a", "1"}, {"a", "2"}}, 3},
        {{{"concept", "P"}, {"concept", "Q"}}, {}, 2},
    };
    for (Case const& c : cases) {
        nox::ConceptAttributes attributes;
        for (auto const& [key, value] : c.own) {
            attributes.add(key, value, nox::ConceptAttributeStoreType::own);
        }
        // The shared block stays null for rows that have none, so the count is checked with a
        // missing block as well as with a filled one.
        if (!c.shared.empty()) {
            attributes.shared = std::make_shared<nox::Attributes>();
            for (auto const& [key, value] : c.shared) {
                attributes.shared->add(key, value);
            }
        }
        EXPECT_EQ(nox::count_valid_attributes(attributes), c.count) << attributes.own.size();
    }
}

TEST(FilterFunction, AlignsToTheNamedConceptAtItsSpan)
{
    CollectorDocument d;
    // City, Person and Place lie in this order on the same span, token 2. Longer ends there too
    // but begins at token 1, so it does not share the span.
    std::vector<nox::Concept*> const targets =
        lay_out_targets(d, {{1, 2, "Longer"}, {2, 2, "City"}, {2, 2, "Person"}, {2, 2, "Place"}});
    auto const person = nox::get_filter("Person");
    auto const place = nox::get_filter("Place");
    auto const city = nox::get_filter("City");
    auto const longer = nox::get_filter("Longer");
    EXPECT_EQ(nox::algin_to_top_sibling(person, targets[1]), targets[2]) << "forward";
    EXPECT_EQ(nox::algin_to_top_sibling(city, targets[3]), targets[1]) << "backward";
    EXPECT_EQ(nox::algin_to_top_sibling(place, targets[3]), targets[3]) << "itself";
    // With no match at the same span the starting concept comes back, just as when it matches
    // itself. The result alone does not tell a caller which of the two happened.
    EXPECT_EQ(nox::algin_to_top_sibling(longer, targets[2]), targets[2]) << "another span: none";
    EXPECT_EQ(nox::algin_to_top_sibling(person, nullptr), nullptr);
}

TEST(FilterFunction, DeletingTheConceptAtItsSpanWithdrawsItsConjecture)
{
    CollectorDocument d;
    // The collector must be in place before the two concepts are made, because they are inserted
    // through it and not by lay_out_targets(); that is what gives them entries.
    d.document.conjecture_collector = nox::create_conjecture_collector(d.document);
    nox::conjecture::Conjector& conjector = *d.document.conjecture_collector;
    // The end is the annotation after the last token, so Person covers tokens 1 and 2, exactly the
    // span of the d.add(1, 3, ...) calls below.
    nox::Concept* person = conjector(d.tokens[1], d.tokens[2]->next, "Person", "", nullptr, "1:1");
    nox::Concept* place = conjector(d.tokens[3], d.tokens[3]->next, "Place", "", nullptr, "1:2");
    ASSERT_NE(person, nullptr);
    ASSERT_NE(place, nullptr);
    // Without this check the loop at the end would pass on an empty map without comparing
    // anything.
    ASSERT_EQ(conjector.entries.size(), 2U);

    // Place is deleted inside the span, but only the concept at the span is
    // withdrawn from the lexicon.
    d.add(1, 3, "qel::filter", "@concept=Place");
    // The Person selected here sits at the function's own span, which is the condition for
    // withdrawing its entry along with the concept.
    d.add(1, 3, "qel::filter", "@concept=Person");
    EXPECT_EQ(person->flags.to_ulong(), 9UL);
    // Withdrawal marks an entry and does not erase it, so both are still visited. The comparison
    // works both ways: Person's entry must be deleted and Place's must not be.
    for (auto const& [text, entry] : conjector.entries) {
        EXPECT_EQ(entry->deleted, entry->uri == "Person") << text;
    }
}
