/*
 * Turns version texts into lists of numbers that can be compared and printed, and cuts such texts
 * out of file names. Validation and parsing match against one shared compiled pattern, and a
 * Version keeps what parsing returned: three parts, or none for a text that does not match.
 */
#include "foundation/version.hpp"

#include "foundation/regex_cache.hpp"
#include "foundation/regex_patterns.hpp"
#include "foundation/string_utils.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace nox::version {

namespace {

std::uint32_t to_part(std::string const& digits)
{
    if (digits.empty()) {
        return 0;
    }
    // strtoull sets errno only on failure, so an ERANGE left by an earlier call would turn a good
    // number into the largest value. "4294967296" fits the wider type but exceeds the limit,
    // giving 4294967295.
    errno = 0;
    unsigned long long const value = std::strtoull(digits.c_str(), nullptr, 10);
    constexpr auto largest = std::numeric_limits<std::uint32_t>::max();
    if (errno == ERANGE || value > largest) {
        return largest;
    }
    return static_cast<std::uint32_t>(value);
}

// Compiles the pattern while the library loads.
[[maybe_unused]] Regex const& load_time_pattern = version_regex_pattern();

} // namespace

Regex const& version_regex_pattern()
{
    static Regex const pattern = qel_regex(version_pattern);
    return pattern;
}

bool is_valid_version_format(std::string const& text)
{
    return version_regex_pattern().regex_match(text);
}

std::vector<std::uint32_t> parse_version_format(std::string const& text)
{
    SMatch match;
    if (!version_regex_pattern().regex_match(text, match)) {
        return {};
    }
    std::vector<std::uint32_t> parts;
    // An absent group counts as 0, so "1.2" gives 1, 2, 0.
    for (std::size_t group = 1; group <= 3; ++group) {
        parts.push_back(group < match.size() ? to_part(match[group].str) : 0);
    }
    return parts;
}

Version::Version(std::string const& text) : parts_(parse_version_format(text)) {}

bool Version::operator<(Version const& other) const
{
    std::size_t const common = std::min(parts_.size(), other.parts_.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (parts_[i] != other.parts_[i]) {
            return parts_[i] < other.parts_[i];
        }
    }
    // Sizes differ only when one side has no parts, so a text that is no version sorts below even
    // 0.0.0.
    return other.parts_.size() > parts_.size();
}

bool Version::operator>(Version const& other) const
{
    std::size_t const common = std::min(parts_.size(), other.parts_.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (parts_[i] != other.parts_[i]) {
            return parts_[i] > other.parts_[i];
        }
    }
    return other.parts_.size() <= parts_.size();
}

std::ostream& operator<<(std::ostream& out, Version const& version)
{
    char const* separator = "";
    for (std::uint32_t part : version.parts()) {
        out << separator << part;
        separator = ".";
    }
    return out;
}

std::string extract_version(std::string const& file_name, std::string const& extension)
{
    std::size_t const at = file_name.find('@');
    if (at == std::string::npos) {
        return {};
    }
    std::size_t const end =
        nox::string::ends_with(file_name, extension) ? file_name.size() - extension.size() : file_name.size();
    // An extension reaching back over the '@' leaves no version.
    if (end <= at) {
        return {};
    }
    // The check above keeps this unsigned length from wrapping around.
    return file_name.substr(at + 1, end - at - 1);
}

} // namespace nox::version
