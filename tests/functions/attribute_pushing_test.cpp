// qel::push_att and qel::inherit, queued by the document's collector and run
// with the delayed calls.

#include "functions/attribute_pushing.hpp"

#include "functions/rule_functions.hpp"
#include "support/collector_document.hpp"
#include "support/log_capture.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using velmor_test::CollectorDocument;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The concept's own entries, then its shared ones.
Pairs pairs_of(nox::Concept const* concept_)
{
    // The result joins both lists, so it cannot tell which of them held a pair; tests that care
    // where a pair landed read own and shared directly. Comparisons are ordered and count repeats,
    // so a pair stored twice fails them too.
    Pairs pairs;
    for (auto const& entry : concept_->attributes.own) {
        pairs.emplace_back(entry.first, nox::to_string(entry.second));
    }
    if (concept_->attributes.shared) {
        for (auto const& entry : *concept_->attributes.shared) {
            pairs.emplace_back(entry.first, nox::to_string(entry.second));
        }
    }
    return pairs;
}

// A concept over tokens [first, last] (inclusive) with own attributes.
nox::Concept* place(CollectorDocument& d, int first, int last, std::string const& uri, Pairs const& attributes = {})
{
    // Both token indexes are inclusive here, while the document's add takes an end one past the
    // last token: place(d, 1, 1, ...) and d.add(1, 2, ...) cover the same span. Mixing the two up
    // moves a concept out of the span a test is about.
    nox::Concept* made = velmor_test::mark_concept(*d.sentence, d.tokens[first], d.tokens[last], uri);
    for (auto const& [key, value] : attributes) {
        made->add(key, value, nox::ConceptAttributeStoreType::own);
    }
    return made;
}

// Listed in key order, as the attribute lists yield them. The keys are chosen so that a filter can
// tell them apart: one starts with an underscore, and just one contains an "o".
Pairs const person_values{{"_id", "7"}, {"name", "Ann"}, {"role", "chef"}};

} // namespace

// With a capture, receivers are looked for across the capture's tokens 0 to 3, not at the source's
// span: the call and the Person sit on token 1, yet the Employees on token 0 and on tokens 2 to 3
// receive as well.
TEST(PushAttFunction, PushesOntoTheNamedConceptsInTheCapture)
{
    struct Case {
        char const* attributes;
        Pairs received;
    };
    std::vector<Case> const cases{
        {"@from=Person;to=Employee", person_values},
        {"@from=Person;to=\"/Emp.*/\"", person_values},
        {"@from=\"/Pers.*/\";to=Employee", person_values},
        {"@from=Person;to=Employee;attributes=name", {{"name", "Ann"}}},
        {"@from=Person;to=Employee;attributes=\"/.*o.*/\"", {{"role", "chef"}}},
        {"@from=Person;to=Employee;attributes=\"/_.*/\"", {{"_id", "7"}}},
        {"@from=Person;to=Employee;attributes=\"/(/\"", {}},
    };
    for (Case const& c : cases) {
        CollectorDocument d;
        nox::Concept* capture = place(d, 0, 3, "Match");
        nox::Concept* first = place(d, 0, 0, "Employee");
        nox::Concept* person = place(d, 1, 1, "Person", person_values);
        nox::Concept* inside = place(d, 2, 3, "Employee");
        nox::Concept* deleted = place(d, 3, 3, "Employee");
        // Setting the flag leaves the concept in place with a matching name and a span inside the
        // capture, so the flag alone must keep it from receiving.
        deleted->flags.set(nox::concept_deleted);
        // Token 4 is just past the capture's last token, so this Employee has the right name but
        // the wrong place.
        nox::Concept* outside = place(d, 4, 4, "Employee");
        capture->uri = "Employee"; // the capture itself takes part
        nox::Concept* function = d.add(1, 2, "qel::push_att", c.attributes, capture);
        ASSERT_NE(function, nullptr) << c.attributes;
        EXPECT_TRUE(pairs_of(first).empty()) << "queued, not run yet";
        nox::apply_delayed_functions(d.document);
        for (nox::Concept* receiver : {capture, first, inside}) {
            EXPECT_EQ(pairs_of(receiver), c.received) << c.attributes << ": " << receiver->begin;
        }
        EXPECT_TRUE(pairs_of(deleted).empty()) << c.attributes;
        EXPECT_TRUE(pairs_of(outside).empty()) << c.attributes;
        // Pushing copies: the source keeps its pairs.
        EXPECT_EQ(pairs_of(person), person_values) << c.attributes;
        EXPECT_FALSE(function->is_deleted()) << c.attributes;
    }
}

// With no capture to search, the receiver must share the source's span; the Employee on token 2
// has the right name and still gets nothing.
TEST(PushAttFunction, WithoutACaptureTheConceptAtTheSourcesSpanReceives)
{
    CollectorDocument d;
    nox::Concept* person = place(d, 1, 1, "Person", person_values);
    nox::Concept* at_span = place(d, 1, 1, "Employee");
    nox::Concept* elsewhere = place(d, 2, 2, "Employee");
    d.add(1, 2, "qel::push_att", "@from=Person;to=Employee");
    nox::apply_delayed_functions(d.document);
    EXPECT_EQ(pairs_of(at_span), person_values);
    EXPECT_TRUE(pairs_of(elsewhere).empty());
    EXPECT_EQ(pairs_of(person), person_values);

    // No concept named "from" at the span: the function concept is the
    // source, its own arguments included.
    CollectorDocument other;
    nox::Concept* employee = place(other, 2, 2, "Employee");
    nox::Concept* function = other.add(2, 3, "qel::push_att", "@from=Nobody;to=Employee;x=1");
    nox::apply_delayed_functions(other.document);
    EXPECT_EQ(pairs_of(employee), pairs_of(function));
    EXPECT_EQ(pairs_of(employee), (Pairs{{"from", "Nobody"}, {"to", "Employee"}, {"x", "1"}}));
}

// One push splits over two lists. The Employee already holds name=Ann, so that pair is skipped;
// _id goes to the own list because of its leading underscore; role goes into the shared block,
// where every concept holding that block would see it.
TEST(PushAttFunction, SharedBlocksAndPairsAlreadyHeld)
{
    CollectorDocument d;
    place(d, 1, 1, "Person", person_values);
    nox::Concept* employee = place(d, 1, 1, "Employee", {{"name", "Ann"}});
    employee->attributes.shared = std::make_shared<nox::Attributes>();
    d.add(1, 2, "qel::push_att", "@from=Person;to=Employee");
    nox::apply_delayed_functions(d.document);
    EXPECT_EQ(nox::get_value(employee->attributes.own, "_id"), "7") << "private keys stay own";
    EXPECT_FALSE(nox::has(*employee->attributes.shared, "_id"));
    EXPECT_EQ(nox::get_value(*employee->attributes.shared, "role"), "chef");
    // The range spans all entries under the key, so a distance of 1 shows that name=Ann was not
    // added a second time.
    auto const [first, last] = employee->attributes.own.values("name");
    EXPECT_EQ(std::distance(first, last), 1);

    // Pushing twice adds nothing the second time.
    nox::Concept* again = place(d, 3, 3, "Employee");
    // Token 3 keeps this pair apart from the Person and Employee on token 1, whose span the first
    // call used.
    nox::Concept* source = place(d, 3, 3, "Person", person_values);
    for (int round = 0; round < 2; ++round) {
        d.add(3, 4, "qel::push_att", "@from=Person;to=Employee");
        nox::apply_delayed_functions(d.document);
    }
    EXPECT_EQ(pairs_of(again), pairs_of(source));
}

TEST(PushAttFunction, ArgumentsOfTheCallComeBeforeTheConceptsAttributes)
{
    CollectorDocument d;
    place(d, 1, 1, "Person", person_values);
    nox::Concept* employee = place(d, 1, 1, "Employee");
    nox::Concept* function = place(d, 1, 1, "qel::push_att", {{"from", "Nobody"}, {"to", "Nobody"}});
    nox::runtime::Context context(&d.document, nullptr, function, nullptr);
    // Three sources of names compete. The call's arguments beat the function concept's Nobody, and
    // the first from beats the later one. Reading Other would find no such concept at the span,
    // and the function concept's own pairs would arrive instead of the Person's.
    context.arguments = nox::AttributePairs{{"from", "Person"}, {"to", "Employee"}, {"from", "Other"}};
    // The handler is called directly, so nothing is queued and the effect is there at once.
    nox::PushAttHandler()(context);
    EXPECT_EQ(pairs_of(employee), person_values);
}

TEST(PushAttFunction, MissingArgumentsAreLoggedAndChangeNothing)
{
    struct Case {
        char const* name;
        char const* attributes;
        char const* logged; // empty: nothing at error level
    };
    // The push_att message ends with the function concept's attributes in key order, the inherit
    // message with nothing after the mark. In the last two cases both arguments are present but
    // one pattern is unreadable: no error is logged and nothing is pushed. An unreadable from thus
    // differs from an unmatched plain name, which falls back to the function concept.
    std::vector<Case> const cases{
        {"qel::push_att", "@from=Person", "qel::push_att function requires a 'from' and 'to' attribute !from=Person;"},
        {"qel::push_att", "@to=Employee;attributes=name",
         "qel::push_att function requires a 'from' and 'to' attribute !attributes=name;to=Employee;"},
        {"qel::inherit", "@from=Person", "qel::inherit function requires a from and to attributes !"},
        {"qel::inherit", "@to=Employee", "qel::inherit function requires a from and to attributes !"},
        {"qel::push_att", "@from=\"/(/\";to=Employee", ""},
        {"qel::push_att", "@from=Person;to=\"/(/\"", ""},
    };
    for (Case const& c : cases) {
        CollectorDocument d;
        place(d, 1, 1, "Person", person_values);
        nox::Concept* employee = place(d, 1, 1, "Employee");
        // The log must be captured before the delayed calls run, because that is when a missing
        // argument is reported.
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::error);
        nox::Concept* function = d.add(1, 2, c.name, c.attributes);
        nox::apply_delayed_functions(d.document);
        // An exact list is compared, so a message logged twice fails as well.
        std::vector<std::string> const expected =
            *c.logged == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.logged};
        EXPECT_EQ(log.texts(nox::wlog::error), expected) << c.attributes;
        EXPECT_TRUE(pairs_of(employee).empty()) << c.attributes;
        EXPECT_FALSE(function->is_deleted()) << c.attributes;
    }
}

// Unlike push_att, inherit serves one source and one receiver: the Employee on token 2 lies inside
// the function's span of tokens 1 to 2 but stays empty, because the one on token 1 comes first.
TEST(InheritFunction, CopiesFromTheFirstSourceToTheFirstReceiver)
{
    CollectorDocument d;
    nox::Concept* gone = place(d, 1, 3, "Employee");
    gone->flags.set(nox::concept_deleted);
    nox::Concept* receiver = place(d, 1, 1, "Employee");
    nox::Concept* source = place(d, 1, 1, "Person", person_values);
    nox::Concept* second_receiver = place(d, 2, 2, "Employee");
    nox::Concept* second_source = place(d, 2, 2, "Person", {{"name", "Bob"}});
    nox::Concept* before = place(d, 0, 0, "Person", {{"name", "Cy"}});
    nox::Concept* function = d.add(1, 3, "qel::inherit", "@from=Person;to=Employee;attributes=name");
    // Concepts of the function's span added after it stand before it.
    nox::Concept* same_span = d.add(1, 3, "Person", "@name=Dee");
    nox::apply_delayed_functions(d.document);
    // The search has to step back to the first concept sharing the function's span. Starting at
    // the function itself it would miss Dee and take Ann from token 1.
    EXPECT_EQ(pairs_of(receiver), (Pairs{{"name", "Dee"}})) << "the first Person is the one at the span";
    EXPECT_TRUE(pairs_of(gone).empty());
    EXPECT_TRUE(pairs_of(second_receiver).empty());
    EXPECT_EQ(pairs_of(source), person_values);
    EXPECT_EQ(pairs_of(second_source), (Pairs{{"name", "Bob"}}));
    EXPECT_EQ(pairs_of(before), (Pairs{{"name", "Cy"}}));
    EXPECT_EQ(pairs_of(same_span), (Pairs{{"name", "Dee"}}));
    EXPECT_FALSE(function->is_deleted());

    // Names are compared as they are written.
    CollectorDocument plain;
    nox::Concept* employee = place(plain, 1, 1, "Employee");
    place(plain, 1, 1, "Person", person_values);
    // The slashes are part of the name here, so this finds no Person. The next call has no source
    // either, and inherit does not fall back on the function concept as push_att does.
    plain.add(1, 2, "qel::inherit", "@from=\"/Pers.*/\";to=Employee");
    plain.add(1, 2, "qel::inherit", "@from=Nobody;to=Employee");
    nox::apply_delayed_functions(plain.document);
    EXPECT_TRUE(pairs_of(employee).empty());
    plain.add(1, 3, "qel::inherit", "@from=Person;to=Employee"); // another span: a call of its own
    nox::apply_delayed_functions(plain.document);
    EXPECT_EQ(pairs_of(employee), person_values);
}

// From the anchor on tokens 1 to 2 the search steps back to the X with the same span, but not to
// the longer one, then goes forward through the span: the X on token 2 is found, the one on token
// 3 lies past the end, and the deleted one is skipped. Starting from the longer X brings in all
// four live ones.
TEST(InheritFunction, FindsConceptsFromTheFirstSharingTheSpan)
{
    CollectorDocument d;
    nox::Concept* longer = place(d, 1, 3, "X");
    nox::Concept* first = place(d, 1, 2, "X");
    nox::Concept* anchor = place(d, 1, 2, "Y");
    nox::Concept* nested = place(d, 2, 2, "X");
    nox::Concept* after = place(d, 3, 3, "X");
    nox::Concept* deleted = place(d, 2, 2, "X");
    deleted->flags.set(nox::concept_deleted);
    EXPECT_EQ(nox::find_concepts(anchor, "X"), (std::vector<nox::Concept*>{first, nested}));
    EXPECT_EQ(nox::find_concepts(longer, "X"), (std::vector<nox::Concept*>{longer, first, nested, after}));
    EXPECT_TRUE(nox::find_concepts(anchor, "Z").empty());
    // A concept over the whole sentence: the walk back reaches the list's
    // head, and the search starts at the concept itself.
    nox::Concept* whole = place(d, 0, 4, "W");
    EXPECT_EQ(nox::find_concepts(whole, "Sentence"), std::vector<nox::Concept*>{});
    // The starting concept is itself part of the result when its name matches.
    EXPECT_EQ(nox::find_concepts(whole, "W"), std::vector<nox::Concept*>{whole});
}
