#include "document/lookup_cache.hpp"

namespace nox {

core::LookupResults const* LookupCache::lookup(std::string const& text) const
{
    auto const found = entries_.find(text);
    return found == entries_.end() ? nullptr : &found->second;
}

void LookupCache::add(std::string const& text, core::LookupResults const& results)
{
    entries_.try_emplace(text, results);
}

void LookupCache::clear()
{
    entries_.clear();
}

} // namespace nox
