#pragma once
// The short name of a rule source in rule attributes and test reports.

#include <string>

namespace nox::compiler {

// The last three components of the path (the whole path when it has fewer),
// bytes that are not UTF-8 replaced by U+FFFD.
std::string get_debug_id(std::string const& path);

} // namespace nox::compiler
