/*
 * Builds syntax tree nodes from plain arguments, so that a test can write an expected tree as one
 * nested expression. The token builder fills one token through chained calls, and the free
 * functions wrap elements into groups, captures, concepts, rules and a root. Arguments are taken
 * by value and moved into the nodes.
 */
#include "support/rule_tree.hpp"

#include <utility>

namespace velmor_test::tree {

// Sets a single value, so a second call replaces the first. Like the other setters, it returns the
// builder itself to allow chaining.
TokenBuilder& TokenBuilder::literal(std::string text)
{
    token_.literal = std::move(text);
    return *this;
}

TokenBuilder& TokenBuilder::stem(std::string text)
{
    token_.stem = std::move(text);
    return *this;
}

TokenBuilder& TokenBuilder::pos(std::string text)
{
    token_.pos = std::move(text);
    return *this;
}

// Inserts into a collection, so calls with different texts add up instead of replacing each other;
// pattern works the same way.
TokenBuilder& TokenBuilder::property(std::string text)
{
    token_.properties.insert(std::move(text));
    return *this;
}

TokenBuilder& TokenBuilder::pattern(std::string text)
{
    token_.character_patterns.insert(std::move(text));
    return *this;
}

TokenBuilder& TokenBuilder::h_text(std::string text)
{
    token_.h_text = std::move(text);
    return *this;
}

TokenBuilder& TokenBuilder::closure(std::string text)
{
    token_.closure = std::move(text);
    return *this;
}

// Leaves the maximum at its default-initialised value; the overload below sets both bounds and
// does not compare them.
TokenBuilder& TokenBuilder::length(std::int16_t minimum)
{
    token_.length = node::TokenLength{minimum, {}};
    return *this;
}

TokenBuilder& TokenBuilder::length(std::int16_t minimum, std::int16_t maximum)
{
    token_.length = node::TokenLength{minimum, maximum};
    return *this;
}

TokenBuilder token()
{
    return {};
}

node::RuleElement op(node::RuleOperator::Type type)
{
    return node::RuleOperator{type};
}

node::RuleElement group(node::RuleElements elements, std::string closure)
{
    return node::RuleGroup{std::move(elements), std::move(closure), false};
}

// The same node type as group, told apart by the last field, and built without a closure.
node::RuleElement negation(node::RuleElements elements)
{
    return node::RuleGroup{std::move(elements), {}, true};
}

node::AssignCaptureGroup target(std::string uri, nox::AttributePairs attributes)
{
    node::AssignCaptureGroup result;
    result.uri_ = std::move(uri);
    result.attributes_ = std::move(attributes);
    return result;
}

// Filled by position, so the order of the values must follow the member order of RuleCapture.
node::RuleElement capture(std::string uri, node::RuleElements elements, nox::AttributePairs attributes)
{
    return node::RuleCapture{std::move(elements), target(std::move(uri), std::move(attributes)), 0};
}

// Takes the attributes before the nested elements, the reverse of capture and rule.
node::RuleElement concept_ref(std::string uri, nox::AttributePairs attributes, node::RuleElements nested)
{
    node::RuleConcept result;
    result.uri = std::move(uri);
    result.attributes = std::move(attributes);
    result.elements = std::move(nested);
    return result;
}

// A rule keeps its body and its target in its own capture member, with the target built as for a
// nested capture.
node::Rule rule(std::string uri, node::RuleElements elements, nox::AttributePairs attributes)
{
    node::Rule result;
    result.capture.elements = std::move(elements);
    result.capture.assignment = target(std::move(uri), std::move(attributes));
    return result;
}

node::Root root_of(node::Statements statements)
{
    node::Root root;
    root.statements = std::move(statements);
    return root;
}

} // namespace velmor_test::tree
