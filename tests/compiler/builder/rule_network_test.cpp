/*
 * Checks how a rule tree turns into a labelled network, and which matching form a rule gets. Tests
 * that use network_paths() prepare the rule with ids from the store, build it with push_ast_rule()
 * and compare its paths, as named labels, with the expected set. The paths are read before and
 * after the numeric rewrite, so these tests cover replace_rule_ids() too. The test of the refused
 * operator sets an id by hand and goes straight to the builder. The specialization tests work on
 * bare trees, with neither a store nor a network.
 */
#include "compiler/builder/rule_network.hpp"

#include "compiler/builder/network_visitors.hpp"
#include "compiler/builder/rule_specialization.hpp"
#include "core-afst/src/builder.hpp"
#include "foundation/exception.hpp"

#include "rule_network_fixture.hpp"
#include "support/rule_tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using namespace velmor_test::tree;
using nox::afst::Builder;
using Type = node::RuleOperator::Type;
namespace labels = nox::compiler::labels;
using Paths = std::set<std::string>;

class RuleNetworkTest : public velmor_test::RuleNetworkFixture {
protected:
    // The rule's network, built, with its label texts (before the rewrite)
    // and after the numeric rewrite: both must read the same.
    Paths network_paths(node::Rule const& statement, std::size_t max_arcs = 14)
    {
        auto const rule = prepared(statement);
        auto builder = std::make_shared<Builder>();
        auto& network = nox::compiler::detail::push_ast_rule(builder, *result_store, rule);
        // Has to be read before the next call, which rewrites the labels of this same network.
        auto const before = paths(network, max_arcs);
        nox::compiler::replace_rule_ids(network);
        // This expectation does not stop the test: a difference is recorded, and the caller still
        // gets the paths to compare with its own list.
        EXPECT_EQ(paths(*builder->current->network, max_arcs), before) << "the rewrite changed the network";
        return before;
    }
};

TEST_F(RuleNetworkTest, ElementsBecomeLabelledArcs)
{
    struct Case {
        char const* name;
        node::Rule rule;
        Paths expected;
        std::size_t max_arcs = 14; // for the networks with loops
    };
    // The arc limit decides how many rounds of a loop appear, and a path of exactly that length
    // still counts. For a+ with two properties one round takes three arcs, so three rounds with
    // CAPBEG and CAPEND make 3 * 3 + 2 = 11, and a fourth would need 14. Raising a limit can
    // therefore add paths to the expected set. Properties are listed in ascending order whatever
    // their order in the rule, and a negated group loses its closure, so its content appears once.
    Case const cases[] = {
        {"empty rule", rule("R", {}, {{"k", "v"}}), {"CAPBEG:R CAPEND:R @k=v"}},
        {"token, gap, concept",
         rule("R", {token().literal("a"), op(Type::skip), concept_ref("Person")}, {{"k", "v"}}),
         {"CAPBEG:R TK:lal SHRT CNCPT:Person CAPEND:R @k=v"}},
        {"properties in ascending order, one group repeated",
         rule("R", {token().literal("a").property("Sg").property("Nn").closure("+")}),
         {"CAPBEG:R TK:lal,Nn;Sg PROP:+Nn PROP:+Sg CAPEND:R",
          "CAPBEG:R TK:lal,Nn;Sg PROP:+Nn PROP:+Sg TK:lal,Nn;Sg PROP:+Nn PROP:+Sg CAPEND:R",
          "CAPBEG:R TK:lal,Nn;Sg PROP:+Nn PROP:+Sg TK:lal,Nn;Sg PROP:+Nn PROP:+Sg TK:lal,Nn;Sg PROP:+Nn PROP:+Sg "
          "CAPEND:R"},
         11},
        {"unconstrained token",
         rule("R", {token().closure("*")}),
         {"CAPBEG:R CAPEND:R", "CAPBEG:R ANY CAPEND:R", "CAPBEG:R ANY ANY CAPEND:R", "CAPBEG:R ANY ANY ANY CAPEND:R"},
         5},
        {"concept attributes",
         rule("R", {concept_ref("Person", {{"a", "1"}, {"b", "2"}})}),
         {"CAPBEG:R CNCPT:Person ATT:@a=1;b=2 CAPEND:R"}},
        {"nested concept, no anchors",
         rule("R", {concept_ref("P", {}, {token().literal("a")})}),
         {"CAPBEG:R CNCPT_BEG:P TK:lal CNCPT_END:P CAPEND:R", "CAPBEG:R CNCPT_BEG:P ANY TK:lal CNCPT_END:P CAPEND:R",
          "CAPBEG:R CNCPT_BEG:P TK:lal ANY CNCPT_END:P CAPEND:R"},
         6},
        {"alternatives",
         rule("R", {group({token().literal("a"), op(Type::alternative), token().literal("b")})}),
         {"CAPBEG:R TK:lal CAPEND:R", "CAPBEG:R TK:lbl CAPEND:R"}},
        {"unordered, adjacent",
         rule("R", {group({token().literal("a"), op(Type::unordered), token().literal("b")})}),
         {"CAPBEG:R TK:lal TK:lbl CAPEND:R", "CAPBEG:R TK:lbl TK:lal CAPEND:R"}},
        {"any tokens",
         rule("R", {token().literal("a"), op(Type::any_tokens), token().literal("b")}),
         {"CAPBEG:R TK:lal TK:lbl CAPEND:R", "CAPBEG:R TK:lal ANY TK:lbl CAPEND:R",
          "CAPBEG:R TK:lal ANY ANY TK:lbl CAPEND:R"},
         6},
        {"negation without its closure",
         rule("R", {token().literal("a"), node::RuleGroup{{token().literal("b")}, "+", true}}),
         {"CAPBEG:R TK:lal NEG NEG_BEG TK:lbl NEG_END CAPEND:R", "CAPBEG:R TK:lal NEG NEG_ALT CAPEND:R"}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(network_paths(test.rule, test.max_arcs), test.expected);
    }
}

TEST_F(RuleNetworkTest, NestedConceptWithBothAnchorsHasNoLoops)
{
    // Without anchors a nested concept gets ANY loops before and after its elements, as the nested
    // case in the table above shows. With both set, the single path within 14 arcs proves that
    // neither loop is there.
    node::RuleConcept anchored;
    anchored.uri = "P";
    anchored.begin_anchor = std::string("*");
    anchored.end_anchor = std::string("*");
    anchored.elements = {token().literal("a")};
    EXPECT_EQ(network_paths(rule("R", {anchored})), (Paths{"CAPBEG:R CNCPT_BEG:P TK:lal CNCPT_END:P CAPEND:R"}));
}

TEST_F(RuleNetworkTest, ShortMatchMarksItsOwnCaptureOnce)
{
    // ".?" inside the capture marks the capture; twice at one level, once.
    auto const inner =
        network_paths(rule("R", {capture("C", {token().literal("a"), op(Type::short_match), token().literal("b"),
                                               op(Type::short_match), token().literal("c")})}));
    // Has to stop the test on failure, since the next lines dereference begin(), which is not
    // allowed on an empty set.
    ASSERT_EQ(inner.size(), 1u);
    // The mark sits between the end of C and the end of R, so it belongs to the inner capture. Two
    // short matches in C still leave one pair.
    EXPECT_THAT(*inner.begin(), ::testing::HasSubstr("CAPEND:C @match=\"shortest\" CAPEND:R"));
    // Nothing follows the end of the rule, so the mark has not spread to the rule's own level.
    EXPECT_THAT(*inner.begin(), ::testing::EndsWith("CAPEND:R"));
    // At the rule's level it joins the target's own pairs, after them.
    EXPECT_EQ(network_paths(rule("R", {token().literal("a"), op(Type::short_match), token().literal("b")},
                                 {{"match", "longest"}})),
              (Paths{"CAPBEG:R TK:lal SHRT TK:lbl CAPEND:R @match=longest;match=\"shortest\""}));
}

TEST_F(RuleNetworkTest, InvalidOperatorIsRefused)
{
    // The cast makes an operator code that the builder does not accept, to reach its error branch.
    auto const statement = rule("R", {token().literal("a"), op(static_cast<Type>(8))});
    auto builder = std::make_shared<Builder>();
    // make_id refuses the code too: build the ids by hand.
    auto tree = statement;
    // prepared() is not used here, so the token gets its id directly. boost::get returns a
    // reference into the tree, and it would throw if the first element were not a token.
    boost::get<node::RuleToken>(tree.capture.elements[0]).id = 1;
    try {
        nox::compiler::detail::push_ast_rule(builder, *result_store, tree);
        // Reached only when nothing was thrown. Without this line the test would pass if the
        // builder accepted the operator.
        ADD_FAILURE() << "operator 8 was built";
    } catch (nox::Exception const& error) {
        // The refused code stands in brackets at the end of the message. EXPECT_STREQ compares the
        // characters, not the pointers.
        EXPECT_STREQ(error.what(), "Velmorian Parser: invalid operator.[8]");
    }
}

TEST_F(RuleNetworkTest, RuleUuidJoinsPrefixAndIdText)
{
    // The two texts are joined as they are, with no separator added, so the underscore has to be
    // part of the prefix.
    EXPECT_EQ(nox::compiler::detail::get_rule_uuid("bitset_", "$MCF:x", rule("R", {})), "bitset_$MCF:x");
}

// --- the matching form ---------------------------------------------------

TEST(RuleSpecialization, FormFollowsTheElements)
{
    namespace shape = nox::compiler::rule::specialization;
    struct Case {
        char const* name;
        node::Rule rule;
        unsigned long form;
    };
    // FWRD is kept for plain sequences of tokens, gaps, simple concepts and captures. Closures,
    // groups, nested concepts and the other operators lead to FSM. So does a capture that comes
    // right after a gap, even when the gap is the last element of the capture before it, as with C
    // and D. One token between the gap and the capture is enough to return to FWRD.
    Case const cases[] = {
        {"no elements", rule("R", {}), shape::FWRD},
        {"token gap concept", rule("R", {token().literal("a"), op(Type::skip), concept_ref("P")}), shape::FWRD},
        {"capture after a token after a gap", rule("R", {token(), op(Type::skip), token(), capture("C", {token()})}),
         shape::FWRD},
        {"capture right after a gap", rule("R", {token(), op(Type::skip), capture("C", {token()})}), shape::FSM},
        {"gap closing a capture, capture after it",
         rule("R", {capture("C", {token(), op(Type::skip)}), capture("D", {token()})}), shape::FSM},
        {"closure", rule("R", {token().closure("?")}), shape::FSM},
        {"group", rule("R", {group({token()})}), shape::FSM},
        {"nested concept", rule("R", {concept_ref("P", {}, {token()})}), shape::FSM},
        {"alternative", rule("R", {group({token()}), op(Type::alternative)}), shape::FSM},
        {"unordered", rule("R", {token(), op(Type::unordered_longest), token()}), shape::FSM},
        {"short match", rule("R", {token(), op(Type::short_match), token()}), shape::FSM},
        {"any tokens", rule("R", {token(), op(Type::any_tokens), token()}), shape::FSM},
    };
    for (auto const& test : cases) {
        EXPECT_EQ(shape::rule_specialization_type(test.rule), test.form) << test.name;
    }
    EXPECT_EQ(shape::specialization_type_name(1), "FSM");
    EXPECT_EQ(shape::specialization_type_name(2), "FWRD");
    // Numbers outside the two known forms give an empty name instead of an error, checked on both
    // sides of the range.
    EXPECT_EQ(shape::specialization_type_name(0), "");
    EXPECT_EQ(shape::specialization_type_name(3), "");
}

TEST(RuleSpecialization, IdsInVisitingOrder)
{
    namespace shape = nox::compiler::rule::specialization;
    // The ids are set by hand to distinct values, out of numeric order, so that a sorted result
    // would not pass.
    auto tree = rule("R", {token(), op(Type::skip), concept_ref("P", {}, {token()}), op(Type::alternative)});
    boost::get<node::RuleToken>(tree.capture.elements[0]).id = 3;
    // It must be a reference, or the ids would be set on a copy. From here on the name hides the
    // concept_ref() helper used to build the tree.
    auto& concept_ref = boost::get<node::RuleConcept>(tree.capture.elements[2]);
    concept_ref.id = 9;
    boost::get<node::RuleToken>(concept_ref.elements[0]).id = 4;
    // The gap yields the fixed value 0x80000000, the concept's id 9 comes before the 4 of the
    // token nested in it, and the closing alternative operator adds no entry.
    EXPECT_THAT(shape::collect_ids(tree), ::testing::ElementsAre(3u, 0x80000000u, 9u, 4u));
    EXPECT_TRUE(shape::collect_ids(rule("R", {})).empty());
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
