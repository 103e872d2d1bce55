/*
 * Checks the walk that visit makes over a rule tree, using two small passes. Recorder logs the
 * nodes it is offered, so a test can compare the whole order with an expected list, and the answer
 * of its enter decides whether the walker goes below a node. Renamer takes over Rule through a
 * visit method of its own and edits captures in place through non-const references. sample_rule
 * supplies the tree for the tests that only read.
 */
#include "compiler/frontend/visitor.hpp"

#include "support/rule_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler::ast;
using namespace nox::compiler::ast::node;
using namespace velmor_test::tree;

namespace {

// Records what it sees; enters everything except concepts (no enter for
// them: they count as entered) and groups (refused when `skip_groups`).
struct Recorder {
    std::vector<std::string> log;
    bool skip_groups = false;

    bool enter(Rule const& rule)
    {
        log.push_back("rule@" + std::to_string(rule.line));
        return true;
    }
    bool enter(RuleCapture const& capture)
    {
        log.push_back("capture " + capture.assignment.uri());
        return true;
    }
    void leave(RuleCapture const& capture) { log.push_back("/capture " + capture.assignment.uri()); }
    bool enter(RuleToken const& token)
    {
        log.push_back("token " + token.stem.value_or(""));
        return true;
    }
    bool enter(RuleGroup const&)
    {
        log.push_back("group");
        // The entry is logged before the answer is given, so a refused group still shows up as
        // "group", but with no "/group" after it.
        return !skip_groups;
    }
    void leave(RuleGroup const&) { log.push_back("/group"); }
    void leave(RuleConcept const& concept_node) { log.push_back("/concept " + concept_node.uri); }
    bool enter(Namespace const& space)
    {
        log.push_back("namespace " + space.name);
        return true;
    }
};

Rule sample_rule()
{
    // The elements cover a nested capture, a repeated group and a concept with elements of its
    // own. The skip operator leaves no trace in the log because Recorder has no enter for it.
    Rule result = rule("R", {capture("C", {token().stem("a"), op(RuleOperator::skip)}), group({token().stem("b")}, "*"),
                             concept_ref("K", {}, {token().stem("c")})});
    result.line = 7;
    return result;
}

} // namespace

TEST(Visitor, WalksDepthFirstInListOrder)
{
    Recorder recorder;
    visit(recorder, sample_rule());
    std::vector<std::string> const expected = {
        "rule@7",  "capture R", "capture C", "token a",    "/capture C", "group",
        "token b", "/group",    "token c",   "/concept K", "/capture R",
    };
    EXPECT_EQ(recorder.log, expected);
}

TEST(Visitor, RefusedNodeSkipsChildrenAndLeave)
{
    Recorder recorder;
    recorder.skip_groups = true;
    visit(recorder, sample_rule());
    std::vector<std::string> const expected = {
        "rule@7", "capture R", "capture C", "token a", "/capture C", "group", "token c", "/concept K", "/capture R",
    };
    EXPECT_EQ(recorder.log, expected);
}

TEST(Visitor, StatementsAtAnyDepth)
{
    Namespace inner;
    inner.name = "inner";
    inner.statements.push_back(sample_rule());
    PriorityGroup chain;
    chain.statements.push_back(inner);
    Root root;
    // Recorder has no method for Lexicon or PriorityGroup, so neither adds an entry; the walk must
    // still pass through the chain to reach the namespace.
    root.statements.push_back(Lexicon{});
    root.statements.push_back(chain);

    Recorder recorder;
    visit(recorder, root);
    ASSERT_GE(recorder.log.size(), 2u);
    EXPECT_EQ(recorder.log[0], "namespace inner");
    EXPECT_EQ(recorder.log[1], "rule@7");
    // One entry for the namespace plus the eleven that sample_rule gives.
    EXPECT_EQ(recorder.log.size(), 12u);
}

namespace {

// Takes over rules (visits only their capture's elements, itself) and
// renames unnamed captures in place.
struct Renamer {
    int rules = 0;

    template <typename Visitor>
    void visit(Rule& rule, Visitor& visitor)
    {
        ++rules;
        // Handing only the elements back to the walker passes by the rule's own capture; without
        // this call nothing below the rule would be visited.
        visitor(rule.capture.elements);
    }
    bool enter(RuleCapture& capture)
    {
        if (capture.assignment.uri().empty()) {
            capture.assignment.uri_ = "named";
        }
        return true;
    }
};

} // namespace

TEST(Visitor, PassMayTakeOverANodeTypeAndChangeTheTree)
{
    // Two unnamed captures sit one inside the other, so the inner one is renamed only if the walk
    // goes on below a node that was just changed.
    Rule tree = rule("", {capture("", {capture("", {})}), group({capture("kept", {})})});
    Renamer renamer;
    visit(renamer, tree);

    EXPECT_EQ(renamer.rules, 1);
    EXPECT_TRUE(tree.capture.assignment.uri().empty()) << "the rule's own capture is not entered";
    auto const& outer = boost::get<RuleCapture>(tree.capture.elements[0]);
    EXPECT_EQ(outer.assignment.uri(), "named");
    EXPECT_EQ(boost::get<RuleCapture>(outer.elements[0]).assignment.uri(), "named");
    auto const& grouped = boost::get<RuleGroup>(tree.capture.elements[1]);
    EXPECT_EQ(boost::get<RuleCapture>(grouped.elements[0]).assignment.uri(), "kept");
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
