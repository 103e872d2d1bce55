#include "document/output_filter.hpp"

#include "foundation/string_utils.hpp"
#include "runtime/text_filter.hpp"

namespace nox {

void OutputFilter::add(std::string const& name)
{
    names_.insert(name);
}

void OutputFilter::build()
{
    filter_ = std::make_shared<RegexFilter>(string::join(names_, "|"));
}

bool OutputFilter::has(std::string const& name) const
{
    return !filter_ || (*filter_)(name);
}

} // namespace nox
