#pragma once
// Token tests that ask for a property no token or reading ever carries
// ("+Init-cap", "+foo"): such a test never matches. Each is warned about
// (code 8192) at the property, naming the nearest known property; in a
// strict compilation it is an error. Known are the properties the analysis
// gives (the tokenizer, the sentence and dictionary steps, the English
// data's readings, the domain lexicons) and those that a qel::rewrite of the
// domain's rules writes.

#include "compiler/frontend/syntax_tree.hpp"

#include <set>
#include <string>
#include <vector>

namespace nox::compiler::analytics {

// The properties the analysis gives.
std::set<std::string> const& analysis_properties();

// The known property nearest to `name` (see nearest_name).
std::string nearest_property(std::string const& name, std::set<std::string> const& known);

// Adds to `written` the properties the qel::rewrite calls of `root`'s rules
// set (the "properties" of the elements of their "_tokens").
void collect_rewritten_properties(ast::node::Root const& root, std::set<std::string>& written);

// Reports each property of `root`'s token tests that is neither an analysis
// property nor in `written`. `source` is the text the tree's positions
// point into.
void check_properties(ast::node::Root const& root, std::string const& source, std::set<std::string> const& written);

} // namespace nox::compiler::analytics
