#pragma once
// The names of a rule source in rule rows and test reports.

#include <string>

namespace nox::compiler {

// The last three components of the path (the whole path when it has fewer),
// bytes that are not UTF-8 replaced by U+FFFD.
std::string get_debug_id(std::string const& path);

// A source's prefix ("<index>_<file name>_") as rule ids spell it: every ':'
// as "%3A". A rule id's own parts (the rule text, a chain) begin with a ':'
// marker, so the first ':' after the source's place in the id is theirs and
// no file name can end its place early or late. Names without ':' are spelt
// as they are. Earlier builds spelt every name as it is.
std::string rule_id_prefix(std::string const& source_prefix);

} // namespace nox::compiler
