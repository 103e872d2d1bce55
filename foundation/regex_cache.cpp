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

Regex RegexFactory::make_regex(std::string_view pattern, bool case_insensitive)
{
    if (Regex const* cached = find(pattern, case_insensitive)) {
        return *cached;
    }
    return insert(pattern, case_insensitive, Regex(std::string(pattern), case_insensitive));
}

Regex const* RegexFactory::find(std::string_view pattern, bool case_insensitive) const
{
    Map const& map = maps_[case_insensitive ? 1 : 0];
    auto const found = map.find(pattern);
    return found == map.end() ? nullptr : &found->second;
}

Regex const& RegexFactory::insert(std::string_view pattern, bool case_insensitive, Regex compiled)
{
    Map& map = maps_[case_insensitive ? 1 : 0];
    auto const found = map.find(pattern);
    if (found != map.end()) {
        return found->second;
    }
    std::string_view const key = patterns_.emplace_back(pattern);
    return map.emplace(key, std::move(compiled)).first->second;
}

std::size_t RegexFactory::size() const
{
    return maps_[0].size() + maps_[1].size();
}

Regex RegexFactory::get_regex(std::string_view pattern, bool case_insensitive)
{
    return cached_regex(pattern, case_insensitive);
}

Regex const& RegexFactory::cached_regex(std::string_view pattern, bool case_insensitive)
{
    // Entries of the process-wide cache are never removed or replaced, so a
    // thread may keep its own copy of those it has used; a hit there touches
    // no state shared with other threads.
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
    // insert wins and both keep the stored entry.
    Regex compiled(std::string(pattern), case_insensitive);
    Regex stored = [&] {
        std::unique_lock<std::shared_mutex> const writing(regex_factory_mutex);
        if (!gfactory) {
            gfactory = std::make_shared<RegexFactory>();
        }
        return gfactory->insert(pattern, case_insensitive, std::move(compiled));
    }();
    return seen_by_this_thread.insert(pattern, case_insensitive, std::move(stored));
}

Regex const& RegexFactory::cached_rule_regex(std::string_view rule_pattern)
{
    // Keyed by the pattern as written; the process-wide cache holds the
    // converted text, shared with every other asker of that expression.
    thread_local RegexFactory converted_by_this_thread;
    if (Regex const* cached = converted_by_this_thread.find(rule_pattern, false)) {
        return *cached;
    }
    Regex const& compiled = cached_regex(qel::convert_range(std::string(rule_pattern)), false);
    return converted_by_this_thread.insert(rule_pattern, false, compiled);
}

Regex qel_regex(std::string_view pattern)
{
    return RegexFactory::get_regex(pattern, false);
}

Regex qel_regex_case_insenitive(std::string_view pattern)
{
    return RegexFactory::get_regex(pattern, true);
}

} // namespace nox
