// The rule warnings are not part of this build yet. They only report, never
// change what is built, so leaving them out loses no data.

#include "compiler/driver/rule_warnings.hpp"

namespace nox::compiler::warnings {

void check_for_warning(ast::node::Rule const& /*rule*/, std::vector<std::string> const& /*namespaces*/) {}

} // namespace nox::compiler::warnings
