#pragma once
// Version numbers written in language and domain file names after an '@'
// ("english@1.2.language"): "latest", "dev" or one to three dot-separated
// numbers.

#include "foundation/regex.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace nox::version {

// The compiled version pattern (from the process-wide cache). Built on first
// use and at load time; callable from other units' static initialisers.
Regex const& version_regex_pattern();

// The whole text is a version text.
bool is_valid_version_format(std::string const& text);
// Major, minor and patch (missing ones 0; "latest" and "dev" give 0, 0, 0),
// or no parts when the text is no version. A number too large for 32 bits
// counts as the largest 32-bit value.
std::vector<std::uint32_t> parse_version_format(std::string const& text);

class Version {
public:
    explicit Version(std::string const& text);

    // Part by part; when the shorter one's parts are all equal, the one with
    // more parts is greater.
    bool operator<(Version const& other) const;
    // Not the strict opposite of <: equal versions compare greater, so a file
    // search that replaces its best candidate on > keeps the one met last.
    bool operator>(Version const& other) const;

    std::vector<std::uint32_t> const& parts() const { return parts_; }

private:
    std::vector<std::uint32_t> parts_;
};

// The parts joined by '.'; nothing for a version without parts.
std::ostream& operator<<(std::ostream& out, Version const& version);

// The text between the first '@' and `extension` (when the name ends with
// it) or the end of the name; empty without an '@'.
std::string extract_version(std::string const& file_name, std::string const& extension);

} // namespace nox::version
