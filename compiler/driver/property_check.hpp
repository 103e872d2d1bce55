#pragma once
// Token tests that ask for a property no token or reading is given
// ("+Init-cap", "+foo"). Known are the properties the library gives whatever
// the language (the tokenizer, the sentence, dictionary and measure steps, the
// lookup kinds), those the language gives (its tokenizer rules' statuses and
// "tokenizer_mapper", its chains' "properties", its lexicons' readings, its
// name) and those a qel::rewrite of the domain's lexicons writes, which the
// domain's rules see. Any other property is warned about (code 8192) at the
// property, naming the nearest known one; never refused, also when strict
// (strict refuses upper-case names in the grammar): a domain run earlier may
// write it, which the compiler cannot see.

#include "compiler/frontend/syntax_tree.hpp"

#include <set>
#include <string>

namespace nox {
class LanguageModule;
} // namespace nox

namespace nox::compiler {
class Blackboard;
} // namespace nox::compiler

namespace nox::compiler::analytics {

// The properties the library gives in every language.
std::set<std::string> const& library_properties();

// Adds the properties the loaded language `module` gives.
void add_language_properties(nox::LanguageModule const& module, std::set<std::string>& known);

// The properties known to the compilation: the library's and those of its
// language (the option "language", which the compilation loads anyway), or,
// when it names none, of every language of its data folders, any of which
// the domain may be applied in; those are read from the parts of their files
// that name properties, without loading them.
std::set<std::string> compilation_properties(Blackboard const& blackboard);

// Whether a token test of `root` asks for a property that is neither the
// library's nor one of `seen`: only such a test needs the language's.
bool tests_other_properties(ast::node::Root const& root, std::set<std::string> const& seen);

// The known property nearest to `name` (see nearest_name).
std::string nearest_property(std::string const& name, std::set<std::string> const& known);

// The properties that the qel::rewrite calls of `root` set (the "properties"
// of the elements of their "_tokens"): a lexicon's into `seen`, which the
// domain's rules see, a rule's into `unseen`, which only later domains see.
void collect_rewritten_properties(ast::node::Root const& root, std::set<std::string>& seen,
                                  std::set<std::string>& unseen);

// Warns about each property of `root`'s token tests that is neither in
// `known` nor in `seen`. `unseen` names the properties the domain's rules
// write, for the message. `source` is the text the tree's positions point
// into.
void check_properties(ast::node::Root const& root, std::string const& source, std::set<std::string> const& known,
                      std::set<std::string> const& seen, std::set<std::string> const& unseen);

} // namespace nox::compiler::analytics
