#pragma once
// Warnings about one rule, reported while the rule is stored.

#include "compiler/frontend/syntax_tree.hpp"

#include <string>
#include <vector>

namespace nox::compiler::warnings {

// Records the rule's warnings as diagnostics of the current source: the
// advice of an "on" statement at the rule's line, that of folding the plain
// words of an or into one token at the or's "(". `namespaces` are the
// enclosing namespaces, outermost first.
void check_for_warning(ast::node::Rule const& rule, std::vector<std::string> const& namespaces);

} // namespace nox::compiler::warnings
