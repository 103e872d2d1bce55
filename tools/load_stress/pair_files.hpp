#pragma once
// Reads what the pair in a folder says: the domain file's build id and its
// companion's build record. The files are opened so that reading creates
// and locks nothing.

#include <optional>
#include <string>

namespace load_stress {

// A domain file's build id; none when it cannot be read.
std::optional<std::string> read_domain_id(std::string const& domain_file);

struct Record {
    std::string domain_for; // the domain id the record names
    std::string built_from; // a digest of its options and source stamps
};
// The build record of a companion file; none when it cannot be read.
std::optional<Record> read_record(std::string const& companion_file);

} // namespace load_stress
