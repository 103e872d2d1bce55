#pragma once
// The entry points of the rule-language grammars that the compile driver
// calls: variable collection from "define" statements, variable substitution
// and the parse of one source into its syntax tree. Each uses the grammar
// the calling thread built at its first parse and records its diagnostics
// through that thread's grammar context; syntax errors are never thrown.

#include "compiler/driver/results.hpp"
#include "compiler/frontend/syntax_tree.hpp"
#include "compiler/frontend/variable_definition.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace nox {
class IOptions;
}

namespace nox::compiler {

class Blackboard;

// What a parse gives back.
struct ParseResult {
    bool ok = false;        // no error recorded in the compilation after the parse
    results::Sinks sinks;   // a copy of every sink of the compilation after the parse
    ast::node::Root root;   // the statements read
    std::size_t pieces = 1; // the pieces read apart on threads and joined (1: one parse)
};

// Parses one source text (variables already substituted), then checks the
// function targets of its captures. Reading stops at the first faulty
// statement; the statements before it stay in the tree. `file_name` is not
// read: diagnostics go to the source name set on the Blackboard. Nothing is
// thrown for faults of the text.
ParseResult parse_velmor_source(Blackboard& blackboard, std::string const& source, std::string const& file_name,
                                std::shared_ptr<nox::IOptions> options);

// The define scan: the "define" statements of one source, wherever they
// stand (outside comments), as Variable statements. Drops every diagnostic
// recorded so far in the compilation before it reads. `file_name` is not read.
ParseResult parse_variable_data(Blackboard& blackboard, std::string const& source, std::string const& file_name);

// Whether the define scan reads a definition of `variable` in `source`.
// Records nothing; the calling thread's context is left pointing at the
// source and compilation it pointed at before.
bool defines_variable(std::string const& source, std::string const& variable);

// Adds the "define" statements of one source text to `variables`. Raises
// nox::Exception on a duplicate definition.
ParseResult parse_define_data(Blackboard& blackboard, std::string const& text, VariableMap& variables,
                              std::string name);

// Substitutes the variable references of `text`; bad references are recorded
// as diagnostics (ok false), never thrown. `source_size`: the bytes of all
// sources of the compilation, which the growth of the text is measured
// against (max_expansion_size); without it, the text's own size.
ast::node::ResolveLocationResult resolve_variables(std::string const& text, VariableMap const& variables,
                                                   std::size_t source_size);
ast::node::ResolveLocationResult resolve_variables(std::string const& text, VariableMap const& variables);

namespace unit_test {

// What a test parse gives back.
struct ParseDataResult {
    ast::node::Root root;
    std::vector<std::string> errors; // the formatted messages, when an error was recorded
    bool ok = false;                 // the start rule matched and no error was recorded
};

// Parses `source` in a compilation of its own (strict, recording under
// `file_name`), with the function-attribute check. For tests; a
// ParseException reaches the caller.
ParseDataResult parse_data(std::string const& source, std::string const& file_name);
ParseDataResult parse_data(std::string const& source);

} // namespace unit_test

} // namespace nox::compiler
