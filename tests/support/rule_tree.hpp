#pragma once
// Hand-built syntax trees for the front-end and domain-builder tests:
//   rule("Person", {capture("Name", {token().stem("john")}),
//                   op(Type::skip), concept_ref("Title"),
//                   group({token().pos("Nn").property("nf")}, "*")},
//        {{"gender", "m"}})

#include "compiler/frontend/syntax_tree.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor_test::tree {

namespace node = nox::compiler::ast::node;

// A token test built part by part; converts to a RuleToken (and so to an
// element).
class TokenBuilder {
public:
    TokenBuilder& literal(std::string text);
    TokenBuilder& stem(std::string text);
    TokenBuilder& pos(std::string text);
    TokenBuilder& property(std::string text);
    TokenBuilder& pattern(std::string text);
    TokenBuilder& h_text(std::string text);
    TokenBuilder& closure(std::string text);
    TokenBuilder& length(std::int16_t minimum);
    TokenBuilder& length(std::int16_t minimum, std::int16_t maximum);

    node::RuleToken const& get() const { return token_; }
    operator node::RuleToken() const { return token_; }

private:
    node::RuleToken token_;
};

// "<>": a token with no part.
TokenBuilder token();

node::RuleElement op(node::RuleOperator::Type type);
node::RuleElement group(node::RuleElements elements, std::string closure = "");
node::RuleElement negation(node::RuleElements elements);
node::RuleElement capture(std::string uri, node::RuleElements elements, nox::AttributePairs attributes = {});
node::RuleElement concept_ref(std::string uri, nox::AttributePairs attributes = {}, node::RuleElements nested = {});

node::AssignCaptureGroup target(std::string uri, nox::AttributePairs attributes = {});
node::Rule rule(std::string uri, node::RuleElements elements, nox::AttributePairs attributes = {});

// A source's tree holding these statements.
node::Root root_of(node::Statements statements);

} // namespace velmor_test::tree
