#pragma once
// The lexicon entry passes that run over each source before the result store
// collects it: `visit` computes the normalised form of every entry for its
// input stream, `apply` writes it back into the entry.

#include "compiler/frontend/syntax_tree.hpp"

namespace nox::compiler {

class Blackboard;

namespace input_stream {

void visit(Blackboard& blackboard, ast::node::Root const& root);
void apply(Blackboard& blackboard, ast::node::Root const& root);

} // namespace input_stream
} // namespace nox::compiler
