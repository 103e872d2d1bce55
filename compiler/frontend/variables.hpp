#pragma once
// Variables of the rule language: "define: NAME = value;" in any source of a
// compilation, referred to as ${NAME} anywhere in any source. The compile
// driver first collects the definitions of every source into the
// compilation's variable map (parse_define_data, in source_parser.hpp), then
// substitutes the references of each source (resolve_variables) before
// parsing it.

#include "compiler/frontend/source_parser.hpp"
#include "compiler/frontend/syntax_tree.hpp"
#include "compiler/frontend/variable_definition.hpp"

#include <boost/variant.hpp>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace nox::compiler {

class Blackboard;

// The largest text a substitution may build in a compilation whose sources
// hold `source_size` bytes together: the larger of 16 MiB and 16 times that.
// Past it the substitution records "Variable expansion too large: ..."
// (naming the variable and the limit, and what to do instead) at the
// reference's line and fails.
std::size_t max_expansion_size(std::size_t source_size);
// The largest value a definition may reach: the same as a text. Past it the
// same message names the variable being defined, at the line of its
// "define".
std::size_t max_definition_size(std::size_t source_size);

// Whether ${name} refers to a variable of that name: a letter or digit
// followed by at least one letter, digit or underscore. A variable of any
// other name can be defined but never used.
bool is_reference_name(std::string_view name);

// Collects the definitions of one source into `variables` (the work of
// parse_define_data). A definition's value is resolved against the
// variables defined before it (at most 10 passes), its line breaks removed
// and trailing blanks trimmed. A value whose substitution fails (too large,
// an undefined reference) is recorded as an error at its "define" and not
// defined at all, and the source's later definitions are not read; for a
// variable that only a later source defines, the Blackboard's
// later_definition (when set) names that source in the message. Throws
// nox::Exception when a name is defined a second time; the map keeps the
// first definition. An empty text reads nothing (ok false).
ParseResult get_define_variables(Blackboard& blackboard, std::string const& text, VariableMap& variables,
                                 std::string const& name);

// Defines the Variable statements of a tree, walking into namespaces and
// chains, under the name of the source being read. `source_size`: the bytes
// of all sources of the compilation, which values are measured against;
// `later`: who defines a variable in a later source, for the message of a
// value that uses one.
class CollectVariables {
public:
    CollectVariables(VariableMap& variables, std::string source, std::size_t source_size = 0,
                     LaterDefinition later = nullptr)
        : variables_(variables), source_(std::move(source)), source_size_(source_size), later_(std::move(later))
    {}

    void collect(ast::node::Root const& root);
    // Defines one variable; nothing once a definition failed.
    void define(ast::node::Variable const& variable);

private:
    VariableMap& variables_;
    std::string source_;
    std::size_t source_size_;
    LaterDefinition later_;
    bool failed_ = false;
};

// The int in decimal or the text as is.
std::ostream& operator<<(std::ostream& out, boost::variant<int, std::string> const& value);
// Every entry in name order as "name: (value);".
std::ostream& operator<<(std::ostream& out, VariableMap const& variables);

} // namespace nox::compiler
