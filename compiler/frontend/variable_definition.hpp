#pragma once
// A variable defined by a "define" statement, as the compilation keeps it in
// its variable map (name -> definition) for substitution into every source.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace nox::compiler::ast::node {

struct VariableDefinition {
    std::uint64_t position = 0; // always 0
    std::uint64_t length = 0;   // bytes of `value`
    std::string name;           // the map key
    std::string value;          // references resolved, line breaks removed, trailing blanks trimmed
    std::string source;         // the source that defined it
};

} // namespace nox::compiler::ast::node

namespace nox::compiler {

// Ordered byte-wise by name.
using VariableMap = std::map<std::string, ast::node::VariableDefinition>;

// The name of a source after the one being read that defines a variable, or
// "" when none does. Asked only for a definition that uses a variable not
// defined before it.
using LaterDefinition = std::function<std::string(std::string const& variable)>;

} // namespace nox::compiler
