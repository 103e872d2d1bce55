#include "foundation/regex_cache.hpp"

#include "foundation/static_init.hpp"

#include <mutex>

namespace nox {

// Constant-initialised: other units compile their patterns through the cache
// from their own static initialisers.
VELMOR_CONSTINIT std::shared_ptr<RegexFactory> gfactory;
VELMOR_CONSTINIT std::shared_mutex regex_factory_mutex;

RegexFactory::RegexFactory()
{
    for (Map& map : maps_) {
        map.rehash(1);
        map.max_load_factor(1.0f);
    }
}

Regex RegexFactory::make_regex(std::string const& pattern, bool case_insensitive)
{
    if (Regex const* cached = find(pattern, case_insensitive)) {
        return *cached;
    }
    return insert(pattern, case_insensitive, Regex(pattern, case_insensitive));
}

Regex const* RegexFactory::find(std::string const& pattern, bool case_insensitive) const
{
    Map const& map = maps_[case_insensitive ? 1 : 0];
    auto const found = map.find(pattern);
    return found == map.end() ? nullptr : &found->second;
}

Regex const& RegexFactory::insert(std::string const& pattern, bool case_insensitive, Regex compiled)
{
    return maps_[case_insensitive ? 1 : 0].try_emplace(pattern, std::move(compiled)).first->second;
}

std::size_t RegexFactory::size() const
{
    return maps_[0].size() + maps_[1].size();
}

Regex RegexFactory::get_regex(std::string const& pattern, bool case_insensitive)
{
    // Entries of the process-wide cache are never removed or replaced, so a
    // thread may keep its own copy of those it has used; a hit there touches
    // no state shared with other threads except the expression's count.
    thread_local RegexFactory seen_by_this_thread;
    if (Regex const* cached = seen_by_this_thread.find(pattern, case_insensitive)) {
        return *cached;
    }
    {
        std::shared_lock<std::shared_mutex> const reading(regex_factory_mutex);
        if (gfactory) {
            if (Regex const* cached = gfactory->find(pattern, case_insensitive)) {
                return seen_by_this_thread.insert(pattern, case_insensitive, *cached);
            }
        }
    }
    // Two threads may compile the same new pattern at once; the first to
    // insert wins and both return the stored entry.
    Regex compiled(pattern, case_insensitive);
    Regex stored = [&] {
        std::unique_lock<std::shared_mutex> const writing(regex_factory_mutex);
        if (!gfactory) {
            gfactory = std::make_shared<RegexFactory>();
        }
        return gfactory->insert(pattern, case_insensitive, std::move(compiled));
    }();
    return seen_by_this_thread.insert(pattern, case_insensitive, std::move(stored));
}

Regex qel_regex(std::string const& pattern)
{
    return RegexFactory::get_regex(pattern, false);
}

Regex qel_regex_case_insenitive(std::string const& pattern)
{
    return RegexFactory::get_regex(pattern, true);
}

} // namespace nox
