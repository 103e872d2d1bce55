#pragma once
// Standard-library expressions (ECMAScript) from rule-language patterns, for
// hosts that work with <regex>; kept apart so that the library's own
// expressions (foundation/regex.hpp) do not bring <regex> to their users.

#include <regex>
#include <string>

namespace nox::qel {

// The pattern converted with convert_range (foundation/regex.hpp) and
// compiled; not cached. Throws std::runtime_error from the conversion and
// std::regex_error from the compilation.
std::regex qel_regex(std::string const& pattern);
std::regex qel_regex_case_insenitive(std::string const& pattern);

} // namespace nox::qel
