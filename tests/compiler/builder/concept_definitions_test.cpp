/*
 * Tests how "on" annotations become concept definitions in the result store, first in memory and
 * then in the database. Each test builds an annotation with on() and hands it to
 * add_concept_definition(), which splits the names, merges attributes per name and reports
 * problems with the annotation's line. finalize() then gives ids to the captures that the
 * attributes mention and writes the id tables and definitions, which the last test reads back as
 * database rows. The store, the blackboard and the collected errors come from the shared fixture.
 */
#include "compiler/builder/result_store.hpp"

#include "core-afst/src/object_rows.hpp"

#include "store_fixture.hpp"
#include "support/rule_tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace ser = nox::afst::serialization;
namespace node = nox::compiler::ast::node;
using namespace nox::compiler;
using ::testing::ElementsAre;
using velmor_test::tree::target;

namespace {

node::AttributeValue text(char const* value)
{
    return node::AttributeValue(std::string(value));
}

// The line number matters only for errors, where it becomes the prefix of the message, such as
// "4:".
node::AnnotationDefinition on(std::string names, AttributeList attributes, int line = 1)
{
    return node::AnnotationDefinition{std::move(names), {attributes.begin(), attributes.end()}, line};
}

using ConceptDefinitionsTest = velmor_test::StoreFixture;

TEST_F(ConceptDefinitionsTest, NamesAreSplitTrimmedAndEachGetsACopy)
{
    auto s = store();
    AttributeList const scope{{"scope", text("Sentence")}};
    // The tab and spaces around names are dropped, and so are the empty pieces after "Bb", without
    // an error.
    s->add_concept_definition(on(" Aa,\tBb ,, ", scope));
    EXPECT_THAT(s->concept_definitions, ElementsAre(::testing::Pair("Aa", scope), ::testing::Pair("Bb", scope)));
    EXPECT_TRUE(errors().empty());

    // Two words without a comma, and a one-letter name: reported, still merged.
    s->add_concept_definition(on("Big Thing, C, Dd", scope, 4));
    EXPECT_EQ(s->concept_definitions.count("Big Thing"), 1U);
    EXPECT_EQ(s->concept_definitions.count("C"), 1U);
    // Compared word for word, so any change to the message text must be made here too. It appears
    // twice, for "Big Thing" and for "C"; "Dd" is valid and adds none.
    auto const invalid = "4:Invalid annotation name, spaces are not allowed in the uri name or should be bigger then 1 "
                         "in the on statement. Did you forgot a ',' ? ";
    EXPECT_THAT(errors(), ElementsAre(invalid, invalid));
}

// An attribute is dropped as a duplicate only if key, kind and content all match. Otherwise it is
// appended after the earlier ones, so one key can occur several times; "scope" is the exception
// and keeps its first value.
TEST_F(ConceptDefinitionsTest, RedefinitionsMergeByKeyKindAndContent)
{
    struct Case {
        AttributeList second;
        AttributeList merged;
        std::vector<std::string> errors;
    };
    AttributeList const first{{"scope", text("Sentence")}, {"action", text("qel::filter")}};
    std::vector<Case> const cases = {
        {first, first, {}},
        {{{"color", text("red")}}, {first[0], first[1], {"color", text("red")}}, {}},
        {{{"action", text("qel::delete")}}, {first[0], first[1], {"action", text("qel::delete")}}, {}},
        // Same content, another kind: a different value.
        {{{"action", node::AttributeValue(target("qel::filter"))}},
         {first[0], first[1], {"action", node::AttributeValue(target("qel::filter"))}},
         {}},
        // Another scope is an error; that definition goes, the rest merges.
        {{{"scope", text("Paragraph")}, {"color", text("red")}},
         {first[0], first[1], {"color", text("red")}},
         {"7:The  'on Aa {scope= ...} statement has multiple different scope definitions."}},
    };
    for (auto const& test : cases) {
        auto s = store();
        // The blackboard outlives each store, so errors of the previous case would otherwise count
        // against this one.
        blackboard.results->sinks().clear();
        s->add_concept_definition(on("Aa", first, 3));
        s->add_concept_definition(on("Aa", test.second, 7));
        EXPECT_EQ(s->concept_definitions.at("Aa"), test.merged);
        EXPECT_EQ(errors(), test.errors);
    }
}

TEST_F(ConceptDefinitionsTest, FinalizeRegistersTheNamedCapturesAndStoresDefinitions)
{
    {
        // The inner block destroys this store before the database is read and before a second
        // store is opened on it.
        auto s = store();
        s->add_capture("Existing");
        s->add_concept_definition(
            on("Person", {{"scope", text("Sentence")},
                          {"action", text("qel::filter")},
                          {"group", node::AttributeValue(target("Name", {{"k", "v"}}))},
                          {"groups", node::AttributeValue(
                                         std::vector<node::AssignCaptureGroup>{target("First"), target("Existing")})},
                          {"empty", node::AttributeValue(std::vector<node::AssignCaptureGroup>{})},
                          {"pairs", node::AttributeValue(nox::AttributePairs{{"x", "Pair"}})}}));
        s->finalize();
    }
    auto const concepts = ser::get_object<Id2Info>(blackboard.database->main_db, "uniq_concept_map");
    auto const captures = ser::get_object<Id2Info>(blackboard.database->main_db, "uniq_capture_map");
    // Ids follow first use: "Existing" was added by hand and has 1, then the scope gives 2, the
    // group 3 and the list 4. "Existing" in the list keeps its 1. The function name, the concept
    // name "Person" and the "Pair" value get no id.
    EXPECT_EQ(captures, (Id2Info{{"Existing", {1}}, {"Sentence", {2}}, {"Name", {3}}, {"First", {4}}}));
    EXPECT_EQ(concepts, captures);

    // Read back: a list of groups comes back as one definition per group, an
    // empty list as none. (A later build takes the definitions from its
    // sources, not from this row.)
    auto const stored =
        ser::get_object<AttributeCollectionMap>(blackboard.database->main_db, "uniq_concept_definitions");
    auto s = store(false);
    // The "groups" list of two becomes two entries under the same key, in list order, and "empty"
    // vanishes, so the stored form is not identical to what was added.
    AttributeList const expected{{"scope", text("Sentence")},
                                 {"action", text("qel::filter")},
                                 {"group", node::AttributeValue(target("Name", {{"k", "v"}}))},
                                 {"groups", node::AttributeValue(target("First"))},
                                 {"groups", node::AttributeValue(target("Existing"))},
                                 {"pairs", node::AttributeValue(nox::AttributePairs{{"x", "Pair"}})}};
    EXPECT_EQ(stored.at("Person"), expected);
    EXPECT_TRUE(s->concept_definitions.empty());
    // Ids 1 to 4 were reloaded from the database, so numbering goes on at 5 although the
    // definitions themselves were not reloaded.
    EXPECT_EQ(s->add_capture("Later"), 5U);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
