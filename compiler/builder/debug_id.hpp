#pragma once
// The names of a rule source in rule rows and test reports.

#include <string>
#include <vector>

namespace nox::compiler {

// The path with bytes that are not UTF-8 replaced by U+FFFD, for messages
// and reports (which must be UTF-8; a path is bytes).
std::string shown_name(std::string const& path);

// The last three components of the path (the whole path when it has fewer),
// bytes that are not UTF-8 replaced by U+FFFD.
std::string get_debug_id(std::string const& path);

// A source's prefix ("<index>_<file name>_") as rule ids spell it: every '%'
// as "%25" and every ':' as "%3A". A rule id's own parts (the rule text, a
// chain) begin with a ':' marker, so the first ':' after the source's place
// in the id is theirs and no file name can end its place early or late; with
// '%' spelt too, every name reads back from its id. Names with neither are
// spelt as they are.
std::string rule_id_prefix(std::string const& source_prefix);

// Every spelling of a source's prefix that rule ids of this and earlier
// builds hold, each once: rule_id_prefix's, the prefix as it is (builds
// before names were spelt) and with ':' alone spelt "%3A" (the builds that
// left '%' as it is).
std::vector<std::string> rule_id_prefix_spellings(std::string const& source_prefix);

} // namespace nox::compiler
