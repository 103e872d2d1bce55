/*
 * Checks the syntax tree as plain data, without running the parser: the index of the alternatives
 * in three variants, the numeric operator codes, the state of freshly built nodes, and the
 * independence of copies. The index tests go through one helper that stores a node in its variant
 * and asks which slot it took. The copy tests build a nested tree, change the copy through
 * references, and then read the original again. The numbers are written out by hand, so reordering
 * alternatives or codes fails here.
 */
#include "compiler/frontend/syntax_tree.hpp"
#include "compiler/frontend/visitor.hpp"

// Every pass includes the tree: it must not pull in the parser library.
#ifdef BOOST_SPIRIT_DOMAIN_JANUARY_29_2007_0954AM
#error "the syntax tree headers include Spirit Qi"
#endif

#include "support/rule_tree.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace nox::compiler::ast::node;
using namespace velmor_test::tree;

namespace {

// Later passes switch on these indices (the header pins them at compile
// time too).
template <typename Variant, typename T>
int index_of(T value)
{
    // The type of the value alone picks the slot, so a default-built node is enough. which()
    // counts from zero in declaration order: an alternative inserted in the middle shifts the
    // index of those after it.
    return Variant(std::move(value)).which();
}

} // namespace

TEST(SyntaxTree, StatementAlternativesKeepTheirIndex)
{
    EXPECT_EQ(index_of<Statement>(Lexicon{}), 0);
    EXPECT_EQ(index_of<Statement>(Rule{}), 1);
    EXPECT_EQ(index_of<Statement>(Namespace{}), 2);
    EXPECT_EQ(index_of<Statement>(Instance{}), 3);
    EXPECT_EQ(index_of<Statement>(PriorityGroup{}), 4);
    EXPECT_EQ(index_of<Statement>(Variable{}), 5);
    EXPECT_EQ(index_of<Statement>(AnnotationDefinition{}), 6);
    EXPECT_EQ(index_of<Statement>(StatementDecorator{}), 7);
}

TEST(SyntaxTree, RuleElementAlternativesKeepTheirIndex)
{
    EXPECT_EQ(index_of<RuleElement>(RuleCapture{}), 0);
    EXPECT_EQ(index_of<RuleElement>(RuleToken{}), 1);
    EXPECT_EQ(index_of<RuleElement>(RuleConcept{}), 2);
    EXPECT_EQ(index_of<RuleElement>(RuleGroup{}), 3);
    EXPECT_EQ(index_of<RuleElement>(RuleOperator{}), 4);
}

TEST(SyntaxTree, AttributeValueAlternativesKeepTheirIndex)
{
    EXPECT_EQ(index_of<AttributeValue>(std::string{}), 0);
    EXPECT_EQ(index_of<AttributeValue>(AssignCaptureGroup{}), 1);
    EXPECT_EQ(index_of<AttributeValue>(std::vector<AssignCaptureGroup>{}), 2);
    EXPECT_EQ(index_of<AttributeValue>(nox::AttributePairs{}), 3);
}

TEST(SyntaxTree, OperatorCodesAreFixed)
{
    EXPECT_EQ(RuleOperator::adjacent, 0u);
    EXPECT_EQ(RuleOperator::skip, 1u);
    EXPECT_EQ(RuleOperator::alternative, 2u);
    EXPECT_EQ(RuleOperator::unordered, 3u);
    EXPECT_EQ(RuleOperator::unordered_shortest, 4u);
    EXPECT_EQ(RuleOperator::unordered_longest, 5u);
    EXPECT_EQ(RuleOperator::short_match, 6u);
    EXPECT_EQ(RuleOperator::any_tokens, 7u);
    // The width is pinned along with the values, so the stored type of a code cannot change
    // unnoticed.
    EXPECT_EQ(sizeof(RuleOperator::Type), 4u);
}

TEST(SyntaxTree, DefaultNodesAreEmpty)
{
    RuleToken token;
    // An unset optional converts to false, so the disjunction is true as soon as one of the fields
    // starts out set.
    EXPECT_FALSE(token.literal || token.stem || token.pos || token.h_text || token.length);
    EXPECT_TRUE(token.properties.empty() && token.character_patterns.empty() && token.closure.empty());
    EXPECT_EQ(token.id, 0u);

    RuleConcept concept_node;
    EXPECT_FALSE(concept_node.begin_anchor || concept_node.end_anchor);
    EXPECT_TRUE(concept_node.elements.empty() && concept_node.uri.empty());

    Rule rule_node;
    EXPECT_TRUE(rule_node.capture.assignment.uri().empty());
    EXPECT_EQ(rule_node.capture.id, 0u);
    EXPECT_EQ(rule_node.line, 0);

    RuleGroup group_node;
    EXPECT_FALSE(group_node.negated);
    // A default operator is not a neutral state: it holds code 0, which means adjacent.
    EXPECT_EQ(RuleOperator{}.type, RuleOperator::adjacent);

    ResolveLocationResult resolved;
    EXPECT_FALSE(resolved.ok);
    EXPECT_EQ(resolved.count, 0);
    EXPECT_TRUE(Root{}.statements.empty());
    EXPECT_FALSE(LexiconEntry{}.canonical);
}

TEST(SyntaxTree, CopyIsIndependentOfTheOriginal)
{
    // Outer holds Inner; Inner holds a token at index 0 and a starred group at index 1; the group
    // holds Deep. Copying must reach through these levels, since sharing at one of them would let
    // the edits below show up in the original.
    Rule original =
        rule("Outer", {capture("Inner", {token().stem("a"), group({capture("Deep", {token().pos("Nn")})}, "*")})});
    Rule copy = original;

    // Bound by reference so that the edit lands in the copy's own node. boost::get throws when the
    // slot holds another type, which also checks the shape of the tree.
    auto& inner = boost::get<RuleCapture>(copy.capture.elements[0]);
    inner.assignment.uri_ = "Changed";
    auto& nested_group = boost::get<RuleGroup>(inner.elements[1]);
    boost::get<RuleCapture>(nested_group.elements[0]).assignment.uri_ = "AlsoChanged";

    auto const& original_inner = boost::get<RuleCapture>(original.capture.elements[0]);
    EXPECT_EQ(original_inner.assignment.uri(), "Inner");
    auto const& original_group = boost::get<RuleGroup>(original_inner.elements[1]);
    EXPECT_EQ(boost::get<RuleCapture>(original_group.elements[0]).assignment.uri(), "Deep");
}

TEST(SyntaxTree, StatementsNestThroughNamespacesAndChains)
{
    // Built from the inside out, because push_back stores a copy: a change to chain after it went
    // into space would not reach the tree.
    PriorityGroup chain;
    chain.statements.push_back(rule("A", {token()}));
    Namespace space;
    space.name = "ns";
    space.statements.push_back(chain);
    Root root;
    root.statements.push_back(space);

    Root copy = root;
    auto& copied_space = boost::get<Namespace>(copy.statements[0]);
    // Clearing the innermost list of the copy is the strongest probe: the original must still hold
    // its one rule there.
    boost::get<PriorityGroup>(copied_space.statements[0]).statements.clear();

    auto const& space_node = boost::get<Namespace>(root.statements[0]);
    EXPECT_EQ(space_node.name, "ns");
    EXPECT_EQ(boost::get<PriorityGroup>(space_node.statements[0]).statements.size(), 1u);
}
