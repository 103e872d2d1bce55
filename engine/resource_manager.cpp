/*
 * Decides which cached languages and domains are due for release and asks the engine to release
 * them. The constructor checks the JSON options once and keeps pointers to the two sections, so
 * the passes can read a rule without checking it again. A pass goes through the interval gate,
 * then the size rule, then the idle-time rule. Both kinds of pass share one check time, so with a
 * positive interval an automatic pass over languages also holds back the next automatic pass over
 * domains, and the reverse.
 */
#include "engine/resource_manager.hpp"

#include "engine/domain_store.hpp"
#include "engine/engine.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "runtime/domain_facade.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nox {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;
// The expression is pasted unparenthesized after the prefix so that callers can chain with <<; a
// conditional inside it needs its own parentheses.
#define PURGE_LOG(level, stream_expression) NOX_LOG(log_id, level, "[ResourceManagment] " << stream_expression)

char const* const languages_key = "languages";
char const* const domains_key = "domains";
char const* const top_key = "top";
char const* const life_time_key = "life_time";

std::set<std::string> const& plain_keys()
{
    static std::set<std::string> const keys = {"interval"};
    return keys;
}

// Whether a number converts to a value of the field without undefined
// behaviour or a silent wrap: a floating value, truncated toward zero, must
// lie in [float_low, high]; an integer in [integer_low, high] (negative
// integers convert modulo 2^32 for the unsigned fields, so -1 keeps all).
bool fits(nlohmann::json const& value, std::int64_t integer_low, std::int64_t float_low, std::int64_t high)
{
    // Must come before the signed test: is_number_integer() is true for unsigned numbers too, and
    // one above the int64 maximum would turn negative when read as int64.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high);
    }
    if (value.is_number_integer()) {
        std::int64_t const number = value.get<std::int64_t>();
        return number >= integer_low && number <= high;
    }
    if (value.is_number_float()) {
        // Truncating first matches what the conversion does: -0.5 becomes zero and passes a lower
        // bound of 0, while -1.0 does not.
        double const number = std::trunc(value.get<double>());
        return std::isfinite(number) && number >= static_cast<double>(float_low) && number <= static_cast<double>(high);
    }
    // Other types pass; for the interval, a string then makes get() throw the library's type
    // error.
    return true;
}

// A scalar section is refused too, because items() gives it one item with an empty key. A null
// section has no items and passes, which is why read_rule tests for an object.
void check_section(std::string const& section, nlohmann::json const& value)
{
    for (auto const& item : value.items()) {
        if (item.key() != top_key && item.key() != life_time_key) {
            raise("Unkown section in [" + section + "][" + item.key() + "]  in purge info option:");
        }
        if (!item.value().is_number()) {
            raise("Purge [" + section + "][" + item.key() + "] should be a integer.");
        }
        // An integer -1 is accepted and later reads as 4294967295. A negative float is refused,
        // because converting it to an unsigned type is undefined.
        if (!fits(item.value(), std::numeric_limits<std::int32_t>::min(), 0,
                  std::numeric_limits<std::uint32_t>::max())) {
            raise("Purge [" + section + "][" + item.key() + "] is out of range.");
        }
    }
}

// The rule's value, or false when the section or the key is absent.
bool read_rule(nlohmann::json const* section, char const* key, std::uint32_t& value)
{
    if (section == nullptr || !section->is_object()) {
        return false;
    }
    auto const found = section->find(key);
    if (found == section->end()) {
        return false;
    }
    // The constructor has already checked the type and range, so this conversion cannot throw or
    // overflow.
    value = found->get<std::uint32_t>();
    return true;
}

// Releases every entry past the `top` most recently used; `last_access` and
// `release` give an entry's stamp and drop it from its cache.
template <typename Entry, typename LastAccess, typename Release>
void keep_most_recent(std::vector<Entry> entries, std::uint32_t top, LastAccess last_access, Release release)
{
    if (entries.size() <= top) {
        return;
    }
    // Newest first, with ties left in the cache's order. With stamps 50, 90, 70 and a top of 2 the
    // order becomes 90, 70, 50 and only the entry stamped 50 is released; a top of 0 releases
    // everything.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](Entry const& a, Entry const& b) { return last_access(a) > last_access(b); });
    for (std::size_t i = top; i < entries.size(); ++i) {
        release(entries[i]);
    }
}

} // namespace

ResourceManagment::ResourceManagment(Engine* engine, std::string const& config)
    : engine_(engine), config_(nlohmann::json::parse(config))
{
    PURGE_LOG(wlog::info, "Options= " << config);
    if (!config_.is_object()) {
        raise("Purge info option is not a JSON object: " + config);
    }
    for (auto const& item : config_.items()) {
        std::string const& key = item.key();
        if (key == languages_key || key == domains_key) {
            check_section(key, item.value());
        } else if (plain_keys().count(key) == 0) {
            raise("Unkown section [" + key + "] in purge info option:");
        }
    }
    // The section pointers aim into config_, so config_ must not be changed once they are set, and
    // a copy of this object would still point into the original.
    if (auto found = config_.find(languages_key); found != config_.end()) {
        languages_ = &*found;
    }
    if (auto found = config_.find(domains_key); found != config_.end()) {
        domains_ = &*found;
    }
    if (auto found = config_.find("interval"); found != config_.end()) {
        // Negative values are allowed and switch automatic passes off, as the default of -1 does.
        // A fraction is cut: 2.9 gives 2.
        if (!fits(*found, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
                  std::numeric_limits<std::int32_t>::max())) {
            raise("Purge [interval] is out of range.");
        }
        interval_ = found->get<std::int32_t>();
    }
    // Starting from now makes the first automatic pass wait one full interval after construction.
    last_check_ = now_seconds();
}

bool ResourceManagment::requires_purging(std::int64_t now)
{
    // With a last check at 1000 and an interval of 60, 1059 is refused and 1060 runs. The sum is
    // 64-bit, so a large interval cannot overflow it.
    if (now < last_check_ + interval_) {
        return false;
    }
    last_check_ = now;
    return true;
}

bool ResourceManagment::perform_interval_checks(bool check_interval, std::int64_t now)
{
    PURGE_LOG(wlog::trace, "perform_interval_checks check_interval=" << (check_interval ? 1 : 0) << " now=" << now);
    // An explicit pass skips the gate and leaves last_check_ alone, so it does not postpone the
    // next automatic one.
    if (!check_interval) {
        return true;
    }
    // has_interval() has to be asked first: a negative interval would otherwise satisfy
    // requires_purging and move the check time.
    return has_interval() && requires_purging(now);
}

void ResourceManagment::purge_languages(bool check_interval)
{
    std::int64_t const now = now_seconds();
    if (!perform_interval_checks(check_interval, now)) {
        return;
    }
    PURGE_LOG(wlog::debug, "Purge languages");
    if (!engine_->language_cache().empty()) {
        // The life-time rule reads the cache afresh after the size rule, so it judges what the
        // size rule left. Both rules are optional and independent.
        purge_language_on_size();
        purge_language_on_life_time(now);
    }
}

void ResourceManagment::purge_domains(bool check_interval)
{
    std::int64_t const now = now_seconds();
    if (!perform_interval_checks(check_interval, now)) {
        return;
    }
    DomainStore::Domains const& domains = engine_->domain_store()->domains();
    PURGE_LOG(wlog::debug, "Purge domains (" << domains.size() << ")");
    if (!domains.empty()) {
        purge_domains_on_size();
        purge_domain_on_life_time(now);
    }
}

void ResourceManagment::purge_language_on_size()
{
    std::uint32_t top = 0;
    if (!read_rule(languages_, top_key, top)) {
        return;
    }
    PURGE_LOG(wlog::debug, "Purge languages on top " << top);
    // The shared pointers keep each entry alive while it is being released, since its own
    // cache_key is the argument of that release.
    std::vector<std::shared_ptr<LanguageModuleData>> entries;
    for (auto const& entry : engine_->language_cache()) {
        entries.push_back(entry.second);
    }
    keep_most_recent(
        std::move(entries), top, [](auto const& data) { return data->last_access.load(); },
        [this](auto const& data) { engine_->release_language_no_lock(data->cache_key); });
}

void ResourceManagment::purge_language_on_life_time(std::int64_t now)
{
    std::uint32_t life_time = 0;
    if (!read_rule(languages_, life_time_key, life_time)) {
        return;
    }
    PURGE_LOG(wlog::debug, "Purge languages life_time = " << life_time << "s");
    // Keys are collected first and released after the loop, so a release that erases from the
    // cache cannot disturb the iteration.
    std::vector<std::string> idle;
    // No structured binding: clang (C++17) cannot capture one in the log
    // statement's lambda.
    for (auto const& entry : engine_->language_cache()) {
        std::string const& key = entry.first;
        auto const& data = entry.second;
        std::int64_t const last_access = data->last_access.load();
        std::int64_t const delta = now - last_access;
        PURGE_LOG(wlog::trace, "Purge check timestamp " << key << " last_access = " << last_access << " now= " << now
                                                        << " delta=" << delta);
        // The limit is inclusive: with a life time of 300 and now at 1000, a last access at 700 is
        // dropped and one at 701 is kept. A stamp later than now gives a negative delta and is
        // kept.
        if (static_cast<std::int64_t>(life_time) <= delta) {
            idle.push_back(key);
        }
    }
    for (std::string const& key : idle) {
        engine_->release_language_no_lock(key);
    }
}

void ResourceManagment::purge_domains_on_size()
{
    std::uint32_t top = 0;
    if (!read_rule(domains_, top_key, top)) {
        return;
    }
    PURGE_LOG(wlog::debug, "Purge domains on top " << top);
    // Holding the facades in a separate vector lets the store change during the releases and keeps
    // name() valid for each call.
    std::vector<std::shared_ptr<DomainFacade>> entries;
    for (auto const& entry : engine_->domain_store()->domains()) {
        entries.push_back(entry.second);
    }
    keep_most_recent(
        std::move(entries), top, [](auto const& facade) { return facade->last_access(); },
        [this](auto const& facade) { engine_->release_domain_no_lock(facade->name()); });
}

void ResourceManagment::purge_domain_on_life_time(std::int64_t now)
{
    std::uint32_t life_time = 0;
    if (!read_rule(domains_, life_time_key, life_time)) {
        return;
    }
    DomainStore::Domains const& domains = engine_->domain_store()->domains();
    PURGE_LOG(wlog::debug, "Purge domains life_time = " << life_time << "s"
                                                        << " size=" << domains.size());
    std::vector<std::string> idle;
    for (auto const& entry : domains) {
        std::string const& name = entry.first;
        auto const& facade = entry.second;
        std::int64_t const last_access = facade->last_access();
        std::int64_t const delta = now - last_access;
        PURGE_LOG(wlog::debug, "Purge check timestamp " << name << " last_access = " << last_access << " now= " << now
                                                        << " delta=" << delta);
        // A configured -1 arrives here as 4294967295 seconds, about 136 years, which in effect
        // keeps every domain.
        if (static_cast<std::int64_t>(life_time) <= delta) {
            idle.push_back(name);
        }
    }
    for (std::string const& name : idle) {
        engine_->release_domain_no_lock(name);
    }
}

} // namespace nox
