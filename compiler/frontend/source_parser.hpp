#pragma once
// The entry points of the rule-language grammars that the compile driver
// calls: variable collection from "define" statements, variable substitution
// and the parse of one source into its syntax tree. Each builds its grammar
// on the calling thread and records its diagnostics through that thread's
// grammar context; syntax errors are never thrown.

#include "compiler/driver/results.hpp"
#include "compiler/frontend/syntax_tree.hpp"
#include "compiler/frontend/variable_definition.hpp"

#include <memory>
#include <string>

namespace nox {
class IOptions;
}

namespace nox::compiler {

class Blackboard;

// What a parse gives back.
struct ParseResult {
    bool ok = false;      // no error recorded in the compilation after the parse
    results::Sinks sinks; // a copy of every sink of the compilation after the parse
    ast::node::Root root; // the statements read
};

// Parses one source text (variables already substituted). `file_name` is not
// read: diagnostics go to the source name set on the Blackboard.
ParseResult parse_velmor_source(Blackboard& blackboard, std::string const& source, std::string const& file_name,
                                std::shared_ptr<nox::IOptions> options);

// Adds the "define" statements of one source text to `variables`. Raises
// nox::Exception on a duplicate definition.
ParseResult parse_define_data(Blackboard& blackboard, std::string const& text, VariableMap& variables,
                              std::string name);

// Substitutes the variable references of `text`; bad references are recorded
// as diagnostics (ok false), never thrown.
ast::node::ResolveLocationResult resolve_variables(std::string const& text, VariableMap const& variables);

} // namespace nox::compiler
