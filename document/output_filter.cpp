/*
 * Joins the collected names into one alternation, so A and B become A|B, and matches asked names
 * against it; until a build succeeds, has() answers true.
 */
#include "document/output_filter.hpp"

#include "foundation/string_utils.hpp"
#include "runtime/text_filter.hpp"

#include <utility>

namespace nox {

void OutputFilter::add(std::string const& name)
{
    names_.insert(name);
}

void OutputFilter::build()
{
    auto filter = std::make_shared<RegexFilter>(string::join(names_, "|"));
    regex_ = filter->regex();
    filter_ = std::move(filter);
}

void OutputFilter::build_uncached()
{
    std::string pattern = strip_filter_slashes(string::join(names_, "|"));
    // Compiled into a local before either member is assigned, so a throw here cannot leave filter_
    // and regex_ disagreeing.
    Regex regex(qel::convert_range(pattern));
    filter_ = std::make_shared<RegexFilter>(std::move(pattern), regex);
    regex_ = std::move(regex);
}

bool OutputFilter::has(std::string const& name) const
{
    return !filter_ || (*filter_)(name);
}

bool OutputFilter::has(std::string_view name, MatchMemory& memory) const
{
    return !filter_ || regex_.regex_match(name, memory);
}

} // namespace nox
