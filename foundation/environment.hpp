#pragma once
// Process environment access, and the numeric limits read once at load time.

#include <string>

namespace nox::system {

// The variable converted base 10 (leading blanks and a sign accepted, stops at
// the first non-digit; a text that is no number gives 0; a number beyond the
// int range gives the nearest bound), or `default_value` when unset.
int get_environment_int(std::string const& name, int default_value);

} // namespace nox::system
