/*
 * Converts a rule-language pattern, then compiles it anew on each call; the two functions differ
 * only in icase.
 */
#include "foundation/std_regex.hpp"

#include "foundation/regex.hpp"

namespace nox::qel {

std::regex qel_regex(std::string const& pattern)
{
    return std::regex(convert_range(pattern), std::regex::ECMAScript);
}

std::regex qel_regex_case_insenitive(std::string const& pattern)
{
    return std::regex(convert_range(pattern), std::regex::ECMAScript | std::regex::icase);
}

} // namespace nox::qel
