#pragma once
// The lexicon entry passes that run over each source before the result store
// collects it. The runtime matches a lexicon against one text stream of the
// document; the normalised streams are built without diacritics and in lower
// case, the component and head streams in lower case, so entries of such
// lexicons must be brought into the same form.
//
// `visit` computes that form and keeps it on the entry (`canonical`) beside
// the text as written, so the stem checks that run between the passes see
// both; `apply` then makes it the entry text. Raw entries (three double
// quotes on each side) are taken literally and never rewritten. Running the
// passes again over the same tree changes nothing further.
//
// Both passes take the tree as constant, as every pass does, yet rewrite the
// entries in place: the driver owns the trees as mutable objects.

#include "compiler/frontend/syntax_tree.hpp"
#include "foundation/stream_type.hpp"

#include <string>

namespace nox::compiler {

class Blackboard;

namespace input_stream {

// Types 2 and 3: the normalised streams.
bool to_normalize_casing(nox::text_stream_type const& type);
// Types 4 and 5: the component and head streams.
bool to_lower_casing(nox::text_stream_type const& type);

// Warning 128: "lexicon entry '<entry>' has been normalized to '<normalized>'".
void compiler_warning_different_normalization(std::string const& entry, std::string const& normalized, int line);

void visit(Blackboard& blackboard, ast::node::Root const& root);
void apply(Blackboard& blackboard, ast::node::Root const& root);

} // namespace input_stream
} // namespace nox::compiler
