#pragma once
// The known name a misspelt one most likely meant, for messages that
// suggest what to write instead.

#include <string>
#include <string_view>
#include <vector>

namespace nox::compiler {

// The number of single-byte insertions, deletions and replacements that
// turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b);

// Of `known`, one that differs from `name` only in ASCII case, else the
// first with the fewest edits from `name` in ASCII lower case; empty when
// `known` is empty.
std::string nearest_name(std::string_view name, std::vector<std::string_view> const& known);

} // namespace nox::compiler
