#pragma once
// The network of one rule: its elements as labelled arcs of the stack-machine
// builder, between the begin and end labels of the rule's own capture, so
// that a match of the rule is itself a capture. Labels are written as texts
// (rule_labels.hpp) and rewritten into numbers after the build
// (replace_rule_ids).

#include "compiler/frontend/syntax_tree.hpp"
#include "core-afst/src/network_fwd.hpp"

#include <memory>
#include <string>

namespace nox::afst {
class Builder;
}

namespace nox::compiler {

class ResultStore;

namespace detail {

// Opens a rule in `builder`, writes the rule's arcs, closes the rule and
// builds it optimised; answers the builder's own network. An operator code
// above 7 raises nox::Exception "Velmorian Parser: invalid operator.[<code>]";
// builder and network-library failures pass through (the builder then holds a
// partial network).
//
// ".?" directly inside a capture (or the rule) gives that capture's attribute
// arc the pair match="shortest" in addition to the target's own pairs; the
// tree itself is left as it is.
nox::afst::Network& push_ast_rule(std::shared_ptr<nox::afst::Builder>& builder, ResultStore& store,
                                  ast::node::Rule const& rule);
// The arcs only, into the builder's open rule.
void push_ast_node(std::shared_ptr<nox::afst::Builder>& builder, ResultStore& store, ast::node::Rule const& rule);

// The key of a rule row: `prefix` ("rule_" or "bitset_") and the id text.
std::string get_rule_uuid(std::string const& prefix, std::string const& id_text, ast::node::Rule const& rule);

} // namespace detail

} // namespace nox::compiler
