/*
 * Checks how rules collected from a syntax tree end up as database rows: the text of their ids,
 * their attributes, their networks and their token bitsets. A test builds a tree in memory, hands
 * it to result_store->collect, then reads the rows back by key pattern or loads a network by its
 * row key. Expected keys are composed from the file name, the line and a tail computed from the
 * same statement. The chain counter outlives a test, so tests compare it with the value read at
 * their start.
 */
#include "compiler/builder/rule_storage.hpp"

#include "compiler/builder/debug_id.hpp"
#include "compiler/builder/rule_labels.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"

#include "rule_network_fixture.hpp"
#include "support/rule_tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using namespace velmor_test::tree;
namespace ser = nox::afst::serialization;
using Type = node::RuleOperator::Type;
namespace labels = nox::compiler::labels;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

node::Rule at_line(node::Rule rule, int line)
{
    rule.line = line;
    return rule;
}

node::RuleElement lit(std::string const& text, std::string const& closure = "")
{
    return token().literal(text).closure(closure);
}

class RuleStorageTest : public velmor_test::RuleNetworkFixture {
protected:
    // Rows "rule_..." and "bitset_..." by key, with their attribute texts.
    std::map<std::string, std::string> rows(std::string const& pattern = "%rule:%")
    {
        // The map sorts by key and emplace keeps the first of two equal keys, so a size checked by
        // a test counts distinct keys.
        std::map<std::string, std::string> found;
        ser::foreach_rule(
            blackboard.database->main_db,
            [&](ser::RuleRow const& row) {
                found.emplace(std::get<0>(row), std::get<1>(row));
                return true;
            },
            pattern);
        return found;
    }

    // The tail from "rule:" on does not depend on the line: IdTextParts computes it once and finds
    // it behind l1234, l005 and l003.
    std::string id_tail(node::Rule const& rule) { return nox::compiler::make_id(prepared(rule)); }
};

TEST_F(RuleStorageTest, IdTextAndRows)
{
    auto const statement = at_line(rule("R", {lit("a")}), 7);
    auto const tail = id_tail(statement);
    EXPECT_THAT(tail, StartsWith("rule:"));
    result_store->collect(root_of({statement}));
    auto const id = "$MCF:0_test.qel__l007_" + tail;
    auto const found = rows();
    ASSERT_EQ(found.size(), 2u);
    auto const token_id = result_store->token_ids.at("lal").id;
    auto const rule_id = result_store->concept_ids.at("R").id;
    EXPECT_EQ(found.at("rule_" + id), "captures=" + std::to_string(rule_id) + ";groups=;;debug_info=" +
                                          nox::compiler::get_debug_id("/rules/test.qel") + ":7;rt=2");
    // The bitset row is JSON and holds the token's id with the bit 0x10000000 added, in decimal:
    // id 1 would be stored as 268435457.
    EXPECT_EQ(found.at("bitset_" + id), "{\"tlb\":[" + std::to_string(0x10000000u | token_id) + "]}");
}

TEST_F(RuleStorageTest, IdTextParts)
{
    auto const statement = rule("R", {lit("a")});
    auto const tail = id_tail(statement);
    result_store->collect(root_of({at_line(statement, 1234),
                                   node::Namespace{"outer", {node::Namespace{"inner", {at_line(statement, 5)}}}},
                                   node::Namespace{"entities", {at_line(statement, 6)}}}));
    auto const found = rows("rule_%");
    EXPECT_EQ(found.count("rule_$MCF:0_test.qel__l1234_" + tail), 1u);
    EXPECT_EQ(found.count("rule_outer_inner_$MCF:0_test.qel__l005_" + tail), 1u);
    // The runtime finds a cluster's rules by this pattern.
    EXPECT_EQ(rows("rule_entities_%rule:%").size(), 1u);
    // A ':' of the file name is spelt "%3A": the first ':' after "$MCF:" is
    // the rule text's. Other characters stay as they are.
    nox::compiler::RuleMakeID const named{"2_x_l1_rule:Zed{y};: .qel_", "", nullptr, 3};
    // The name already contains "_l1_rule:", which looks like a line and a rule text; with its
    // colons escaped, it cannot be mistaken for the real ones.
    EXPECT_EQ(nox::compiler::make_rule_id_text(named, statement), "$MCF:2_x_l1_rule%3AZed{y};%3A .qel__l003_" + tail);
    // A '%' is spelt "%25", so that every name reads back from its id.
    nox::compiler::RuleMakeID const percent{"3_q%3A:r%.qel_", "", nullptr, 3};
    // The "%3A" already in the name turns into "%253A", while its real ':' turns into "%3A", so
    // the two stay apart.
    EXPECT_EQ(nox::compiler::make_rule_id_text(percent, statement), "$MCF:3_q%253A%3Ar%25.qel__l003_" + tail);
}

TEST_F(RuleStorageTest, ChainCounterNumbersEveryChainedRule)
{
    auto const statement = at_line(rule("R", {lit("a")}), 3);
    auto const first = nox::compiler::rule_chain_counter.load();
    // Identical rules on one line: stored once outside a chain, every time
    // inside one; the same text on another line is another rule.
    result_store->collect(
        root_of({statement, statement, node::PriorityGroup{{statement, statement}}, at_line(statement, 4)}));
    // The two rules inside the priority group take a number each; the three outside it take none.
    EXPECT_EQ(nox::compiler::rule_chain_counter.load(), first + 2);
    std::vector<std::string> chained;
    for (auto const& [key, attributes] : rows("rule_%")) {
        if (key.find("$GRUUID:") != std::string::npos) {
            chained.push_back(key);
        }
    }
    ASSERT_EQ(chained.size(), 2u);
    EXPECT_EQ(result_store->rule_ids.size(), 4u);
    for (auto const& key : chained) {
        EXPECT_THAT(key, HasSubstr("_l003_$GRUUID:"));
    }
    EXPECT_THAT(chained, ::testing::Contains(HasSubstr("-" + std::to_string(first) + "_rule:")));
    EXPECT_THAT(chained, ::testing::Contains(HasSubstr("-" + std::to_string(first + 1) + "_rule:")));
    EXPECT_EQ(rows("rule_%").size(), 4u);
}

TEST_F(RuleStorageTest, ChainCounterIsSharedByThreads)
{
    auto const first = nox::compiler::rule_chain_counter.load();
    nox::compiler::RuleMakeID const context{"0_a.qel_", "G", nullptr, 1};
    auto const statement = rule("R", {});
    std::vector<std::thread> threads;
    // All four vectors exist before the first thread starts, so the references held by the threads
    // stay valid and no two threads write to the same vector.
    std::vector<std::vector<std::string>> made(4);
    for (auto& texts : made) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                texts.push_back(nox::compiler::make_rule_id_text(context, statement));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::string> distinct;
    for (auto const& texts : made) {
        distinct.insert(texts.begin(), texts.end());
    }
    // 4 threads of 250 ids: a number drawn twice would make two equal texts and leave fewer than
    // 1000 in the set.
    EXPECT_EQ(distinct.size(), 1000u);
    EXPECT_EQ(nox::compiler::rule_chain_counter.load(), first + 1000);
}

TEST_F(RuleStorageTest, StoredNetworksCarryNumericLabels)
{
    result_store->collect(
        root_of({at_line(rule("R",
                              {capture("C", {lit("a"), op(Type::short_match), token().literal("b").property("Nn")}),
                               concept_ref("P", {{"x", "1"}}), group({lit("c"), op(Type::alternative), lit("d")})},
                              {{"k", "v"}}),
                         2)}));
    auto const found = rows("rule_%");
    ASSERT_EQ(found.size(), 1u);
    // The alternative makes the network branch, and the rule is stored with rt=1; the straight
    // chains of the next test have rt=2.
    EXPECT_THAT(found.begin()->second, HasSubstr(";rt=1"));
    auto const network = ser::get_fsm(blackboard.database->main_db, found.begin()->first);
    ASSERT_TRUE(network);
    bool ends_with_capture = false;
    for (auto const& [state, arc] : velmor_test::flattened(*network)) {
        EXPECT_EQ(arc.olabel, 0);
        auto const bits = nox::afst::label_bits(arc.ilabel);
        auto const kind = labels::kind_of(bits);
        if (kind == labels::ATT || kind == labels::PROP || kind == labels::LABLE) {
            auto const text = network->InputSymbols()->Find(labels::index_of(bits));
            EXPECT_THAT(text, StartsWith(kind == labels::ATT    ? "0x50000000@"
                                         : kind == labels::PROP ? "0xa0000000+"
                                                                : "@"));
        }
        // In OpenFst a final weight of Zero means the state is not final, so this looks at the
        // arcs that enter a final state.
        if (network->Final(arc.nextstate) != nox::afst::Arc::Weight::Zero()) {
            ends_with_capture = ends_with_capture || kind == labels::CAPEND ||
                                network->InputSymbols()->Find(arc.ilabel).compare(0, 1, "@") == 0;
        }
    }
    EXPECT_TRUE(ends_with_capture);
    // The two strings differ only in the token taken from the alternative, lcl or ldl. The
    // shortest match appears as an attribute behind the end of the capture that holds it.
    EXPECT_EQ(paths(*network),
              (std::set<std::string>{"CAPBEG:R CAPBEG:C TK:lal SHRT TK:lbl,Nn PROP:+Nn CAPEND:C @match=\"shortest\" "
                                     "CNCPT:P ATT:@x=1 TK:lcl CAPEND:R @k=v",
                                     "CAPBEG:R CAPBEG:C TK:lal SHRT TK:lbl,Nn PROP:+Nn CAPEND:C @match=\"shortest\" "
                                     "CNCPT:P ATT:@x=1 TK:ldl CAPEND:R @k=v"}));
}

TEST_F(RuleStorageTest, ForwardRulesAreChainsInWalkOrder)
{
    node::Rule const forward[] = {
        rule("R", {lit("a"), lit("b"), op(Type::skip), concept_ref("P", {{"x", "1"}}), lit("c")}, {{"k", "v"}}),
        rule("R", {capture("C", {lit("a"), lit("b")}), lit("c"), capture("D", {concept_ref("P")})}),
        rule("R", {token().literal("a").property("Nn").property("Sg"), op(Type::skip), lit("b"), op(Type::skip),
                   lit("c"), lit("d"), lit("e")}),
    };
    node::Statements statements;
    for (auto const& statement : forward) {
        statements.push_back(at_line(statement, 10 + static_cast<int>(statements.size())));
    }
    result_store->collect(root_of(statements));
    auto const found = rows("rule_%");
    ASSERT_EQ(found.size(), 3u);
    for (auto const& [key, attributes] : found) {
        EXPECT_THAT(attributes, HasSubstr(";rt=2")) << key;
        auto const network = ser::get_fsm(blackboard.database->main_db, key);
        ASSERT_TRUE(network);
        EXPECT_TRUE(velmor_test::is_chain_in_order(*network)) << key;
    }
}

TEST_F(RuleStorageTest, NetworkFailuresAreErrorsOfTheirRule)
{
    std::string wide;
    node::RuleElements eight;
    // Letters a to h with an operator between neighbours: eight members, one more than an
    // unordered group may hold.
    for (char c = 'a'; c < 'i'; ++c) {
        if (!eight.empty()) {
            eight.push_back(op(Type::unordered));
        }
        eight.push_back(lit(std::string(1, c)));
    }
    // Nested repetitions multiply: 5000 times 5000 asks for 25000000 copies, refused with the same
    // message as a plain 20000. The valid rule comes last to show that the failures before it do
    // not stop the collect.
    result_store->collect(root_of({
        at_line(rule("R", {lit("a", "20000")}), 2),
        at_line(rule("R", {group({group({lit("a")}, "5000")}, "5000")}), 3),
        at_line(rule("R", {group(eight)}), 4),
        at_line(rule("R", {lit("ok")}), 5),
    }));
    EXPECT_THAT(errors(),
                ElementsAre("2:ERROR: Invalid iterator type or range", "3:ERROR: Invalid iterator type or range",
                            "4:ERROR: An unordered group holds more than 7 members"));
    auto const found = rows("rule_%");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_THAT(found.begin()->first, HasSubstr("_l005_"));
}

TEST_F(RuleStorageTest, RulesOfOneBuildShareAStateBudget)
{
    result_store->collect(root_of({at_line(rule("R", {group({lit("a")}, "50")}), 2)}));
    auto const one = result_store->rule_states;
    ASSERT_GT(one, 50);
    // Room for one more rule of that size, not two; a rule is refused whole.
    auto const budget = 2 * one + one / 2;
    result_store->max_rule_states = budget;
    result_store->collect(root_of({
        at_line(rule("R", {group({lit("b")}, "50")}), 3),
        at_line(rule("R", {group({lit("c")}, "50")}), 4),
        at_line(rule("R", {lit("d")}), 5),
    }));
    EXPECT_THAT(errors(), ElementsAre("4:The rules of this build would hold more than " + std::to_string(budget) +
                                      " network states; this rule is not built."));
    // A smaller rule still fits (a collect replaces the source's rows).
    EXPECT_EQ(rows("rule_%").size(), 2u);
}

TEST_F(RuleStorageTest, TreesAtTheNestingLimit)
{
    node::RuleElements elements{lit("a")};
    for (int depth = 0; depth < 100; ++depth) {
        // The right side is built from the old elements before it replaces them, so a pass adds
        // one level around the tree. Depth 0 gives a group, 1 a capture, 2 a concept reference,
        // and then the cycle repeats.
        elements = {depth % 3 == 0   ? group(elements, depth % 2 ? "" : "?")
                    : depth % 3 == 1 ? capture("C" + std::to_string(depth), elements)
                                     : concept_ref("P", {}, elements)};
    }
    result_store->collect(root_of({at_line(rule("R", elements), 1)}));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(rows("rule_%").size(), 1u);
    EXPECT_EQ(rows("bitset_%").size(), 1u);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
