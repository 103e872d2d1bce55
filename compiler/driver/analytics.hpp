#pragma once
// Checks of the lexicon entries of one source, run in the build pass only.

#include "compiler/frontend/syntax_tree.hpp"

namespace nox::compiler {

class Blackboard;

namespace analytics {

void visit(Blackboard& blackboard, ast::node::Root const& root);

} // namespace analytics
} // namespace nox::compiler
