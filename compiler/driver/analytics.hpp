#pragma once
// The lexicon stem checks of one source, run in the build pass only, between
// the entry normalisation (input_stream::visit) and its application: the
// entries still hold their text as written beside the normalised one.
//
// With a compile analyzer (the option "language"), every stem the source
// writes is judged by it: the entries of "stem"/"lemma" lexicons, those of
// "normalized_stem"/"normalized_lemma" lexicons and the quoted stems of rule
// tokens. A decorator "@stem: on" or "@stem: <anything else>" switches the
// checks on or off for the rest of the source; each source starts with them
// on. Findings are diagnostics (see lexicon_checkers.hpp); the tree is not
// changed. Besides, whatever the switch, every lexicon entry and token
// literal that the tokenizer cuts into several tokens is warned about (see
// token_split_check.hpp).

#include "compiler/frontend/syntax_tree.hpp"

namespace nox::compiler {

class Blackboard;

namespace analytics {

void visit(Blackboard& blackboard, ast::node::Root const& root);

} // namespace analytics
} // namespace nox::compiler
