/*
 * Checks two things computed from a rule: a filter network of the token and concept labels a
 * sentence must hold to be a candidate, and the list of labels a match can begin with. The fixture
 * tests send a rule tree through compile(), which makes the full network, the first labels and the
 * filter from one prepared rule. They then read the filter as named paths, or walk it with a set
 * of present labels as the runtime does. The label helpers look ids up in the store, so they work
 * once compile() has registered the names.
 */
#include "compiler/builder/rule_filter.hpp"

#include "compiler/builder/network_visitors.hpp"
#include "compiler/builder/rule_network.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "core-afst/src/builder.hpp"

#include "rule_network_fixture.hpp"
#include "support/rule_tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using namespace velmor_test::tree;
using nox::afst::Builder;
using Type = node::RuleOperator::Type;
namespace labels = nox::compiler::labels;
using Paths = std::set<std::string>;
using Labels = std::set<std::uint32_t>;

class RuleFilterTest : public velmor_test::RuleNetworkFixture {
protected:
    // Shared pointers to the builders keep the networks reachable. A test therefore stores the
    // result in a local before it takes a reference to a network, while filter_paths() can use a
    // temporary because it returns a set of strings.
    struct Compiled {
        std::shared_ptr<Builder> network = std::make_shared<Builder>();
        std::shared_ptr<Builder> filter = std::make_shared<Builder>();
        std::vector<std::uint32_t> top_level;
    };

    // Builds both networks from the same prepared rule, so that equal labels in them mean the same
    // token or concept. The caller's tree stays as it was, since prepared() works on its own copy.
    Compiled compile(node::Rule const& statement)
    {
        // The member outlives this call, and FiltersAreSound prints its id when a check fails. The
        // next call overwrites it.
        rule_ = prepared(statement);
        Compiled compiled;
        auto& network = nox::compiler::detail::push_ast_rule(compiled.network, *result_store, rule_);
        // Turns the label texts into numbers. The first labels are read after this step, because
        // TopLevelLabels compares them with the numeric labels of tk() and cncpt().
        nox::compiler::replace_rule_ids(network);
        compiled.top_level = nox::compiler::toplevel_arcs_fst(network);
        nox::compiler::make_bitset_fst(compiled.filter, *result_store, rule_);
        // The filter needs its own rewrite, as is_candidate() compares its arcs with numeric
        // labels.
        nox::compiler::replace_rule_ids(*compiled.filter->current->network);
        return compiled;
    }

    // The filter's paths, named.
    Paths filter_paths(node::Rule const& statement) { return paths(*compile(statement).filter->current->network); }

    // Joins the kind bits of a token with its id in the store. The key has an l on either side, so
    // a is looked up as lal, the form that named paths show as TK:lal. at() throws for a literal
    // that no compiled rule has registered.
    std::uint32_t tk(std::string const& literal)
    {
        return labels::TK | static_cast<std::uint32_t>(result_store->token_ids.at("l" + literal + "l").id);
    }
    std::uint32_t cncpt(std::string const& name)
    {
        return labels::CNCPT | static_cast<std::uint32_t>(result_store->concept_ids.at(name).id);
    }

    node::Rule rule_;
};

// Returning a RuleElement lets a literal share a braced list in a range-for with
// node::RuleElement(token()), where the entries must have one type.
node::RuleElement lit(std::string const& text, std::string const& closure = "")
{
    return token().literal(text).closure(closure);
}

TEST_F(RuleFilterTest, FilterHoldsWhatEveryMatchNeeds)
{
    struct Case {
        char const* name;
        node::Rule rule;
        Paths expected;
    };
    // An empty path means that the start state is final and nothing is required. Repeats add
    // nothing: a b a needs a and b once each. A group of alternatives is dropped when each branch
    // is required elsewhere, so (a | b) a b leaves the one path a b. In (a | b) a the branch b is
    // not implied, so both branches stay and give a a and a b. Groups that stay come after the
    // single requirements: (a | b) c gives c a and c b.
    Case const cases[] = {
        {"token and concept, a chain",
         rule("R", {lit("a"), op(Type::skip), concept_ref("Person")}),
         {"TK:lal CNCPT:Person"}},
        {"all optional", rule("R", {lit("a", "?"), lit("b", "*"), lit("c", "0,2"), group({lit("d")}, "*")}), {""}},
        {"unconstrained only", rule("R", {token(), token().closure("+")}), {""}},
        {"repeated token required once", rule("R", {lit("a"), lit("b"), lit("a")}), {"TK:lal TK:lbl"}},
        {"closures required once",
         rule("R", {lit("a", "+"), lit("b", "2,3"), group({lit("c"), lit("d")}, "2,3")}),
         {"TK:lal TK:lbl TK:lcl TK:ldl"}},
        {"negation contributes nothing", rule("R", {lit("a"), node::RuleGroup{{lit("b")}, "+", true}}), {"TK:lal"}},
        {"captures: their elements",
         rule("R", {capture("C", {lit("a")}), concept_ref("P", {}, {lit("b")})}),
         {"TK:lal CNCPT:P TK:lbl"}},
        {"alternatives implied elsewhere vanish",
         rule("R", {group({lit("a"), op(Type::alternative), lit("b")}), lit("a"), lit("b")}),
         {"TK:lal TK:lbl"}},
        {"alternatives not all implied stay",
         rule("R", {group({lit("a"), op(Type::alternative), lit("b")}), lit("a")}),
         {"TK:lal TK:lal", "TK:lal TK:lbl"}},
        {"single requirements first",
         rule("R", {group({lit("a"), op(Type::alternative), lit("b")}), lit("c")}),
         {"TK:lcl TK:lal", "TK:lcl TK:lbl"}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(filter_paths(test.rule), test.expected);
    }
}

TEST_F(RuleFilterTest, RuleThatNeedsNothingIsACandidateEverywhere)
{
    auto const compiled = compile(rule("R", {lit("a", "?")}));
    auto const& filter = *compiled.filter->current->network;
    // A network without a start state is refused by is_candidate(), so it cannot stand for a rule
    // that needs nothing. The assertion ends the test before Final() is asked about a state that
    // does not exist.
    ASSERT_NE(filter.Start(), fst::kNoStateId);
    EXPECT_NE(filter.Final(filter.Start()), nox::afst::Arc::Weight::Zero());
    EXPECT_TRUE(velmor_test::is_candidate(filter, {}));
}

TEST_F(RuleFilterTest, UnorderedGroupsNeedTheirMembersOnly)
{
    for (auto const kind : {Type::unordered, Type::unordered_shortest, Type::unordered_longest}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto const compiled = compile(rule("R", {group({lit("a"), op(kind), lit("b")})}));
        auto const& filter = *compiled.filter->current->network;
        // No gap label: no sentence holds one. (Each member alone passes too:
        // the alternatives of the first step are both required later on.)
        EXPECT_TRUE(velmor_test::is_candidate(filter, {tk("a"), tk("b")}));
        EXPECT_FALSE(velmor_test::is_candidate(filter, {}));
        // Looks at every arc, because is_candidate() passes over an arc with an absent label and
        // can still succeed by another one.
        for (auto const& [state, arc] : velmor_test::flattened(filter)) {
            EXPECT_EQ(labels::kind_of(nox::afst::label_bits(arc.ilabel)), labels::TK);
        }
    }
}

TEST_F(RuleFilterTest, AnAlternativeThatNeedsNothingKeepsTheGroupOptional)
{
    // (a | b?) c and (a | <>) c match with c alone.
    for (auto const& alternative : {lit("b", "?"), node::RuleElement(token())}) {
        // The group can match without a, so the filter has to let c through alone. It refuses a
        // alone because c is still required.
        auto const compiled = compile(rule("R", {group({lit("a"), op(Type::alternative), alternative}), lit("c")}));
        EXPECT_TRUE(velmor_test::is_candidate(*compiled.filter->current->network, {tk("c")}));
        EXPECT_FALSE(velmor_test::is_candidate(*compiled.filter->current->network, {tk("a")}));
    }
}

// Every path of the rule network passes its filter with its own labels.
TEST_F(RuleFilterTest, FiltersAreSound)
{
    node::Rule const rules[] = {
        rule("R", {lit("a"), op(Type::skip), concept_ref("Person")}),
        rule("R", {group({lit("a"), op(Type::alternative), lit("b"), lit("c")}), lit("c", "+"), lit("d", "?")}),
        rule("R", {group({lit("a"), op(Type::alternative), group({lit("b")}, "?")}), lit("c")}),
        rule("R", {group({lit("x"), lit("c"), op(Type::alternative), lit("y")}), lit("c")}),
        rule("R", {group({lit("a"), op(Type::unordered_shortest), lit("b"), op(Type::unordered_shortest), lit("c")}),
                   concept_ref("P", {}, {lit("d")})}),
        rule("R", {node::RuleGroup{{lit("n")}, "", true},
                   capture("C", {group({lit("a"), op(Type::alternative), lit("b")})})}),
        rule("R", {group({lit("a"), lit("b")}, "1,2"), op(Type::any_tokens), token(), lit("e", "0,1")}),
    };
    for (auto const& statement : rules) {
        auto const compiled = compile(statement);
        auto const& filter = *compiled.filter->current->network;
        // required_sets() follows paths of up to 14 arcs, which ends the walk in networks with
        // loops, and leaves out negated labels. For (a | b c) c+ d? a path through b, c, c and d
        // gives the set {b, c, d}. If the filter refused it, a sentence that the rule matches
        // would be lost.
        for (auto const& needed : required_sets(*compiled.network->current->network)) {
            EXPECT_TRUE(velmor_test::is_candidate(filter, needed)) << nox::compiler::make_id(rule_);
        }
        // Only token and concept labels, no output labels.
        for (auto const& [state, arc] : velmor_test::flattened(filter)) {
            // The sets above hold just these two kinds, so an arc of another kind would be a dead
            // end for is_candidate().
            auto const kind = labels::kind_of(nox::afst::label_bits(arc.ilabel));
            EXPECT_TRUE(kind == labels::TK || kind == labels::CNCPT) << nox::afst::label_bits(arc.ilabel);
            EXPECT_EQ(arc.olabel, 0);
        }
    }
}

TEST_F(RuleFilterTest, TopLevelLabels)
{
    struct Case {
        char const* name;
        node::Rule rule;
        std::vector<std::string> expected; // token literals, "*" for ANYTK, "P" the concept
    };
    // In a? b both a and b can begin a match, while in a+ followed by a gap and b only a can.
    // Where a gap or an unconstrained token can come first, the result is ANYTK alone: a? with a
    // gap and b gives *, not a and *. The list is empty when a match may hold nothing, or when a
    // negation can come first.
    Case const cases[] = {
        {"first token", rule("R", {lit("a"), concept_ref("P")}), {"a"}},
        {"concept first", rule("R", {concept_ref("P"), lit("a")}), {"P"}},
        {"optional leading token joins the list", rule("R", {lit("a", "?"), lit("b")}), {"a", "b"}},
        {"optional group: its first labels and what follows",
         rule("R", {group({lit("a"), op(Type::alternative), lit("b")}, "*"), lit("c")}),
         {"a", "b", "c"}},
        {"unordered: every member may begin",
         rule("R", {group({lit("a"), op(Type::unordered_shortest), lit("b")}), lit("c")}),
         {"a", "b"}},
        {"leading negation: none", rule("R", {node::RuleGroup{{lit("a")}, "", true}, lit("b")}), {}},
        {"leading unconstrained token: any", rule("R", {token(), lit("b")}), {"*"}},
        {"a match may hold nothing: no filter", rule("R", {lit("a", "?")}), {}},
        {"leading gap: any", rule("R", {op(Type::skip), lit("b")}), {"*"}},
        {"gap after an optional token: any", rule("R", {lit("a", "?"), op(Type::skip), lit("b")}), {"*"}},
        {"shortest gap after an optional group: any",
         rule("R", {group({lit("a")}, "*"), op(Type::short_match), lit("b")}),
         {"*"}},
        {"any tokens inside a leading capture: any",
         rule("R", {capture("C", {lit("a", "?"), op(Type::any_tokens)}), lit("b")}),
         {"*"}},
        {"gap in one alternative: any",
         rule("R", {group({lit("a"), op(Type::alternative), op(Type::skip), lit("b")}), lit("c")}),
         {"*"}},
        {"gap after a required token: the token", rule("R", {lit("a", "+"), op(Type::skip), lit("b")}), {"a"}},
        {"optional member of an unordered group with gaps: any",
         rule("R", {group({lit("a"), op(Type::unordered_shortest), lit("b", "?")}), lit("c")}),
         {"*"}},
        {"optional member of an adjacent unordered group: the members",
         rule("R", {group({lit("a"), op(Type::unordered), lit("b", "?")}), lit("c")}),
         {"a", "b"}},
        {"nested concept pattern: its concept", rule("R", {concept_ref("P", {}, {lit("d")}), lit("e")}), {"P"}},
        {"negation after an optional token: none",
         rule("R", {lit("a", "?"), node::RuleGroup{{lit("n")}, "", true}, lit("b")}),
         {}},
        {"all optional: none", rule("R", {lit("a", "?"), lit("b", "*")}), {}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const compiled = compile(test.rule);
        std::set<std::uint32_t> expected;
        for (auto const& name : test.expected) {
            // Runs after compile(), which registers the names. P is the one name read as a
            // concept.
            expected.insert(name == "*" ? labels::ANYTK : name == "P" ? cncpt("P") : tk(name));
        }
        EXPECT_EQ(std::set<std::uint32_t>(compiled.top_level.begin(), compiled.top_level.end()), expected);
        // The comparison as sets ignores order but also hides repeats. A list a, a, b would equal
        // the set of a and b, yet it has three entries instead of two.
        EXPECT_EQ(compiled.top_level.size(), expected.size());
    }
}

// A closure is optional when its lower bound is zero, so 0,3 passes and 2,3 does not.
TEST(CanOptimizeClosure, OptionalClosures)
{
    using nox::compiler::detail::can_optimize_closure;
    for (auto const* text : {"*", "?", "0", "0,3"}) {
        EXPECT_TRUE(can_optimize_closure(text)) << text;
    }
    for (auto const* text : {"", "+", "1", "2,3"}) {
        EXPECT_FALSE(can_optimize_closure(text)) << text;
    }
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
