#pragma once
// The passes over one rule statement before it is stored: multi-token
// expansion (a literal or stem of several words becomes one token per word),
// id collection (registers every element with the result store, pre-order)
// and id assignment (writes the registered ids into the rule). collect_ids,
// assign_ids and expand_multi_tokens are declared with the result store.

#include "compiler/frontend/syntax_tree.hpp"

#include <cstdint>

namespace nox::compiler::detail {

// Expands every token of `elements` and of the lists nested in it.
void visit(ast::node::RuleElements& elements);

// Splits the token at `position` of `elements` when its literal (else its
// stem) holds a space: the token keeps the first word and copies holding the
// other words follow it, inserted at once. A literal or stem of spaces only
// is recorded as an error at the token's line and the token stays whole.
// Throws boost::bad_get when the element there is no token.
void expand_multi_token(ast::node::RuleElements& elements, std::int32_t position);

} // namespace nox::compiler::detail
