// The document's memento store: values remembered at positions and the
// value in force at a later position.

#include "functions/memento.hpp"

#include "support/captured_stream.hpp"
#include "support/collector_document.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using velmor_test::CollectorDocument;

namespace {

// One expected answer of the store: whether `value` counts at `position` under the key "colour",
// which check() fixes for the whole table.
struct Query {
    char const* value;
    unsigned position;
    bool expected;
};

// Runs a table of lookups against one store. EXPECT instead of ASSERT lets the remaining rows run
// after a mismatch, and the streamed value and position tell which row failed.
void check(nox::MementoStore const& store, std::vector<Query> const& queries)
{
    for (Query const& q : queries) {
        EXPECT_EQ(store.has("colour", q.value, q.position), q.expected) << q.value << " at " << q.position;
    }
}

} // namespace

// A lookup accepts two kinds of value: those set exactly at the position, and the one still in
// force from before it. With red at 10 and blue at 20, position 20 accepts both, while 25 accepts
// blue alone because blue has replaced red by then.
TEST(MementoStore, TheValueInForceAndTheValuesSetAtThePosition)
{
    nox::MementoStore store;
    // Has to run before the first add: it covers a key the store has never seen, which answers
    // false instead of failing.
    EXPECT_FALSE(store.has("colour", "red", 10)) << "no such key";
    store.add("colour", "red", 10);
    store.add("colour", "blue", 20);
    check(store, {{"red", 10, true},
                  {"red", 15, true},
                  {"red", 20, true},
                  {"blue", 20, true},
                  {"blue", 25, true},
                  {"red", 25, false},
                  {"blue", 15, false},
                  {"red", 5, false}}); // before every entry
    EXPECT_FALSE(store.has("size", "red", 10));
}

// Position 5 lies before the first entry at 30, so nothing is in force there. Grey is false at 30
// because a value set at 40 must not count at an earlier position.
TEST(MementoStore, EntriesOnlyAfterThePosition)
{
    nox::MementoStore store;
    store.add("colour", "green", 30);
    store.add("colour", "grey", 40);
    check(store, {{"green", 5, false}, {"green", 30, true}, {"grey", 30, false}, {"grey", 45, true}});
}

TEST(MementoStore, ListsStayOrderedNewestFirstAtOnePosition)
{
    nox::MementoStore store;
    store.add("colour", "blue", 20);
    // Added after the entry at 20 but with a smaller position, so the store has to insert by
    // position and cannot simply append.
    store.add("colour", "red", 10);
    // Repeats the newest value at position 10 and leaves no entry of its own, which is why six
    // adds give five entries.
    store.add("colour", "red", 10);
    store.add("colour", "green", 10);
    store.add("colour", "red", 10); // another value was set there in between
    store.add("colour", "white", 30);
    std::vector<std::pair<unsigned, std::string>> entries;
    for (auto const& entry : store.at("colour")) {
        entries.emplace_back(entry.position, entry.value);
    }
    // Positions ascend, but within position 10 the last add comes first: the second red, then
    // green, then the first red.
    EXPECT_EQ(entries, (std::vector<std::pair<unsigned, std::string>>{
                           {10, "red"}, {10, "green"}, {10, "red"}, {20, "blue"}, {30, "white"}}));
    EXPECT_TRUE(nox::sort_function({1, "b"}, {2, "a"}));
    // Both calls pass position 2 against position 1, so only the value can change the answer:
    // against "ab", "a" gives true and "b" gives false, as in string order.
    EXPECT_TRUE(nox::eqange_range_function({2, "a"}, {1, "ab"}));
    EXPECT_FALSE(nox::eqange_range_function({2, "b"}, {1, "ab"}));
}

// Two values share position 10. At 10 itself both count, but at 15 only green does, because it was
// set last.
TEST(MementoStore, OfSeveralValuesAtAnEarlierPositionTheLatestIsInForce)
{
    nox::MementoStore store;
    store.add("colour", "red", 10);
    store.add("colour", "green", 10);
    store.add("colour", "blue", 20);
    check(store, {{"green", 15, true},
                  {"red", 15, false},
                  {"red", 10, true}, // set at the position
                  {"green", 10, true},
                  {"blue", 25, true},
                  {"green", 25, false}});
    // Green was set in between, so this red is not a repeat of the newest value. It becomes the
    // newest entry at 10, and the answers at 15 swap.
    store.add("colour", "red", 10); // set again: the latest once more
    check(store, {{"red", 15, true}, {"green", 15, false}});
}

// Keys print in alphabetical order, colour before size although size was added first, and the
// entries of a key by ascending position, 2 before 10.
TEST(MementoStore, PrintsKeysAndEntries)
{
    nox::MementoStore store;
    store.add("size", "big", 3);
    store.add("colour", "red", 10);
    store.add("colour", "blue", 2);
    velmor_test::CapturedStream const out(std::cout);
    nox::print_memento_info(store);
    EXPECT_EQ(out.text(), "key:colour\nlocation:2 value:blue\nlocation:10 value:red\nkey:size\nlocation:3 value:big\n");
}

namespace {

// Renders each concept found as "begin-end:flags", for example "6-8:4" for offsets 6 to 8 and a
// flag value of 4, so that one comparison covers range and flags together.
std::vector<std::string> uris_at(CollectorDocument const& d, std::string const& uri)
{
    std::vector<std::string> found;
    for (nox::Concept const* concept_ : d.concepts(uri)) {
        found.push_back(std::to_string(concept_->begin) + "-" + std::to_string(concept_->end) + ":" +
                        std::to_string(concept_->flags.to_ulong()));
    }
    return found;
}

} // namespace

TEST(MementoFunctions, RememberedValuesAreTestedAtLaterPositions)
{
    struct Case {
        char const* name;
        char const* remember; // null: no qel::set_memento
        char const* test;
        // These are not character offsets, unlike the numbers in `added`: the range 1, 2 yields
        // 3-5 and 2, 4 yields 6-11. The memento is set on the range 1, 2 and so sits at offset 3.
        int first, last;
        std::vector<std::string> added;
    };
    std::vector<Case> const cases{
        {"no store yet", nullptr, "@concept=Hit", 2, 3, {}},
        {"only concept, with a store", "@size=big", "@concept=Hit", 2, 4, {"6-11:4"}},
        {"in force later", "@colour=red", "@concept=Hit;colour=red", 2, 3, {"6-8:4"}},
        {"another value", "@colour=red", "@concept=Hit;colour=blue", 2, 3, {}},
        {"before it was set", "@colour=red", "@concept=Hit;colour=red", 0, 1, {}},
        {"every value at the position",
         "@colour=red;colour=blue",
         "@concept=Hit;colour=red;colour=blue",
         1,
         2,
         {"3-5:4"}},
        {"later, the value set last", "@colour=red;colour=blue", "@concept=Hit;colour=blue", 3, 4, {"9-11:4"}},
        {"later, not the one set before it", "@colour=red;colour=blue", "@concept=Hit;colour=red", 3, 4, {}},
        {"every key", "@colour=red;size=big", "@concept=Hit;colour=red;size=small", 3, 4, {}},
        {"debug attributes are not remembered or tested",
         "@colour=red;_rule=\"1:2\";_domain=a",
         "@concept=Hit;colour=red;_rule=\"3:4\";_domain=b",
         2,
         3,
         {"6-8:4"}},
    };
    for (Case const& c : cases) {
        CollectorDocument d;
        if (c.remember != nullptr) {
            d.add(1, 2, "qel::set_memento", c.remember);
        }
        // Added after the memento because the test reads the store as it is at this moment; no
        // delayed step is run afterwards.
        nox::Concept* test = d.add(c.first, c.last, "qel::has_memento", c.test);
        ASSERT_NE(test, nullptr) << c.name;
        EXPECT_EQ(uris_at(d, "Hit"), c.added) << c.name;
        // The testing concept stays in the document whether or not it matched.
        EXPECT_FALSE(test->is_deleted()) << c.name;
    }
}

TEST(MementoFunctions, EveryAttributeIsRememberedAtTheBeginOffset)
{
    CollectorDocument d;
    nox::Concept remember("qel::set_memento", 6, 11);
    remember.add("size", "big", nox::ConceptAttributeStoreType::own);
    remember.add("colour", "red", nox::ConceptAttributeStoreType::own);
    remember.add("colour", "blue", nox::ConceptAttributeStoreType::own);
    // Shared attributes are remembered after the concept's own, so green becomes the newest colour
    // at offset 6 and prints before blue and red.
    remember.attributes.shared = std::make_shared<nox::Attributes>();
    remember.attributes.shared->add("colour", "green");
    nox::SetMementoHandler()(nox::runtime::Context(&d.document, nullptr, &remember, nullptr));
    ASSERT_NE(d.document.memento_store, nullptr);
    velmor_test::CapturedStream const out(std::cout);
    nox::print_memento_info(*d.document.memento_store);
    EXPECT_EQ(out.text(), "key:colour\nlocation:6 value:green\nlocation:6 value:blue\nlocation:6 value:red\n"
                          "key:size\nlocation:6 value:big\n")
        << "own entries first, the newest first at one position";
}

TEST(MementoFunctions, DebugAttributesOfRuleInfoDoNotStopTheTest)
{
    CollectorDocument d(nlohmann::json{{"dbg", "rule_info"}});
    d.domain();
    nox::Concept* remember = d.add(1, 2, "qel::set_memento", "@colour=red;_rule=\"1:2\"");
    // Makes sure the debug attribute really is on the concept; without it the checks below would
    // pass without having tested anything.
    ASSERT_TRUE(remember->has_attribute("_domain"));
    nox::Concept* test = d.add(2, 3, "qel::has_memento", "@concept=Hit;colour=red;_rule=\"3:4\"");
    ASSERT_TRUE(test->has_attribute("_domain"));
    EXPECT_EQ(uris_at(d, "Hit"), std::vector<std::string>{"6-8:4"});
    EXPECT_EQ(d.document.memento_store->count("_rule"), 0U);
    EXPECT_EQ(d.document.memento_store->count("_domain"), 0U);
}

// Red is in force at offset 6, so the values would match; the absent concept attribute alone stops
// the function, which then logs one error.
TEST(MementoFunctions, ATestWithoutAConceptAddsNothingAndSaysSo)
{
    CollectorDocument d;
    d.add(1, 2, "qel::set_memento", "@colour=red");
    velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::error);
    nox::Concept* test = d.add(2, 3, "qel::has_memento", "@colour=red");
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(log.texts(nox::wlog::error),
              std::vector<std::string>{"qel::has_memento function requires a concept attribute !"});
    for (nox::Concept const* concept_ : d.concepts("")) {
        EXPECT_FALSE(concept_->uri.empty()) << "no concept with an empty URI";
    }
}
