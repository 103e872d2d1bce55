/*
 * Exercises the manager that trims an engine's language and domain caches by a JSON purge
 * configuration. The configuration is checked while the manager is constructed, so a bad one means
 * no manager at all. Both kinds of pass share one last check time: a pass that respects the
 * interval runs when enough seconds have gone by, and then moves that time forward. Size rules
 * keep the latest entries by last use, while life time rules compare the last use with a time
 * given by the caller. Most tests pass small fixed times by hand, so their results do not depend
 * on the clock.
 */
#include "engine/resource_manager.hpp"

#include "engine/domain_store.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "runtime/domain_facade.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <set>

using velmor_test::Installation;

namespace {

// An engine with both caches ready to fill. The order of the members matters: the engine is made
// from the installation, so the installation must be declared first, and it is then destroyed
// after this handle to the engine.
struct Caches {
    Installation installation;
    std::shared_ptr<nox::Engine> engine = installation.engine();

    // Languages and domains "0".."n-1", entry i last used at `first + i`.
    void fill(int count, std::int64_t first)
    {
        // Both caches get the same keys and times, so one expected set can be read against either.
        // For example fill(5, 100) gives "0" last used at 100 and "4" at 104.
        for (int i = 0; i < count; ++i) {
            std::string const key = std::to_string(i);
            auto data = std::make_shared<nox::LanguageModuleData>();
            data->cache_key = key;
            data->last_access = first + i;
            engine->language_cache()[key] = data;
            auto facade = std::make_shared<nox::DomainFacade>(key);
            facade->touch(first + i);
            engine->domain_store()->domains()[key] = facade;
        }
    }

    // The keys are returned as a sorted set, so comparisons do not depend on the iteration order
    // of the cache.
    std::set<std::string> languages() const
    {
        std::set<std::string> keys;
        for (auto const& entry : engine->language_cache()) {
            keys.insert(entry.first);
        }
        return keys;
    }

    std::set<std::string> domains() const
    {
        std::set<std::string> keys;
        for (auto const& entry : engine->domain_store()->domains()) {
            keys.insert(entry.first);
        }
        return keys;
    }
};

} // namespace

TEST(ResourceManagment, RejectsBadConfigurations)
{
    Installation installation;
    auto engine = installation.engine();
    // Each message is compared whole, including its double spaces. A section's name is checked
    // before its content: "a" holds a plain 1, yet the complaint is about the unknown section. The
    // upper limit of the interval is that of a signed 32-bit integer, so 2147483648 is the first
    // whole number refused. 4294967296 would wrap to 0 in 32 bits, and a top of 0 empties a cache.
    std::vector<std::pair<std::string, std::string>> const cases = {
        {R"({"language": {"top": 1}})", "Unkown section [language] in purge info option:"},
        {R"({"domains": {"size": 1}})", "Unkown section in [domains][size]  in purge info option:"},
        {R"({"languages": {"top": "2"}})", "Purge [languages][top] should be a integer."},
        {R"({"domains": {"life_time": null}})", "Purge [domains][life_time] should be a integer."},
        {R"({"domains": {"top": 1}, "languages": {"top": 1, "x": 2}})",
         "Unkown section in [languages][x]  in purge info option:"},
        {R"({"a": 1, "z": {"top": "x"}})", "Unkown section [a] in purge info option:"},
        {R"([1])", "Purge info option is not a JSON object: [1]"},
        // Numbers whose conversion would be undefined or wrap silently.
        {R"({"languages": {"top": 1e300}})", "Purge [languages][top] is out of range."},
        {R"({"languages": {"life_time": 1e300}})", "Purge [languages][life_time] is out of range."},
        {R"({"domains": {"top": -1.5}})", "Purge [domains][top] is out of range."},
        {R"({"domains": {"life_time": -1e300}})", "Purge [domains][life_time] is out of range."},
        {R"({"domains": {"top": 4294967296}})", "Purge [domains][top] is out of range."},
        {R"({"domains": {"top": 18446744073709551615}})", "Purge [domains][top] is out of range."},
        {R"({"domains": {"top": -3000000000}})", "Purge [domains][top] is out of range."},
        {R"({"interval": 1e300})", "Purge [interval] is out of range."},
        {R"({"interval": -3e9})", "Purge [interval] is out of range."},
        {R"({"interval": 2147483648})", "Purge [interval] is out of range."},
    };
    for (auto const& [config, message] : cases) {
        try {
            // The failure below is reached only if the constructor accepts the text. It is not
            // fatal, so the remaining configurations are still tried.
            nox::ResourceManagment manager(engine.get(), config);
            ADD_FAILURE() << config << " was accepted";
        } catch (nox::Exception const& error) {
            EXPECT_EQ(error.what(), message) << config;
        }
    }
    // Text that is not JSON fails in the JSON library, so its own parse_error reaches the caller
    // instead of a nox::Exception. The same holds for NaN and Infinity, which JSON has no spelling
    // for.
    EXPECT_THROW(nox::ResourceManagment(engine.get(), "{'a':1}"), nlohmann::json::parse_error);
    EXPECT_THROW(nox::ResourceManagment(engine.get(), ""), nlohmann::json::parse_error);
    for (char const* not_json :
         {R"({"languages": {"top": NaN}})", R"({"interval": Infinity})", R"({"domains": {"life_time": -nan}})"}) {
        EXPECT_THROW(nox::ResourceManagment(engine.get(), not_json), nlohmann::json::parse_error) << not_json;
    }
    // A wrong type for the interval also surfaces as the library's error, unlike a wrong type for
    // top or life_time. Only part of the message is matched, because the library puts its own
    // prefix in front.
    try {
        nox::ResourceManagment manager(engine.get(), R"({"interval": "60"})");
        ADD_FAILURE() << "a text interval was accepted";
    } catch (nlohmann::json::type_error const& error) {
        EXPECT_NE(std::string(error.what()).find("type must be number, but is string"), std::string::npos);
    }
}

TEST(ResourceManagment, IntervalReading)
{
    Installation installation;
    auto engine = installation.engine();
    // A missing interval reads as -1. Fractions are cut towards zero before the range matters, so
    // 2147483647.9 still fits as 2147483647, and booleans count as 1 and 0.
    std::vector<std::pair<std::string, std::int32_t>> const cases = {
        {"{}", -1},
        {R"({"interval": 60})", 60},
        {R"({"interval": 2.9})", 2},
        {R"({"interval": true})", 1},
        {R"({"interval": false})", 0},
        {R"({"interval": -5})", -5},
        {R"({"interval": 2147483647.9})", 2147483647},
    };
    for (auto const& [config, interval] : cases) {
        nox::ResourceManagment manager(engine.get(), config);
        EXPECT_EQ(manager.interval(), interval) << config;
        // Zero is a real interval, but a negative one means there is none, even though the value
        // itself is kept, as with -5.
        EXPECT_EQ(manager.has_interval(), interval >= 0) << config;
    }
}

TEST(ResourceManagment, IntervalChecks)
{
    Installation installation;
    auto engine = installation.engine();
    // Read before the manager is built, so the check time set by the constructor cannot be
    // smaller.
    std::int64_t const before = nox::now_seconds();
    nox::ResourceManagment manager(engine.get(), R"({"interval": 60})");
    EXPECT_GE(manager.last_check(), before) << "the first pass comes an interval after construction";

    // With an interval of 60, time 1059 is 59 seconds after the check and too early; 1060 is
    // exactly 60 and due. Asking is not free of effects: a positive answer moves the check time to
    // 1060, a negative one leaves it. That is why 1119, again 59 seconds later, is refused.
    manager.set_last_check(1000);
    EXPECT_FALSE(manager.requires_purging(1059));
    EXPECT_EQ(manager.last_check(), 1000);
    EXPECT_TRUE(manager.requires_purging(1060));
    EXPECT_EQ(manager.last_check(), 1060);
    EXPECT_FALSE(manager.perform_interval_checks(true, 1119));
    EXPECT_TRUE(manager.perform_interval_checks(false, 1119)) << "an explicit purge ignores the interval";
    EXPECT_EQ(manager.last_check(), 1060);

    // Without an interval no elapsed time is long enough, while an interval of 0 is due even when
    // no time has passed.
    nox::ResourceManagment never(engine.get(), "{}");
    never.set_last_check(0);
    EXPECT_FALSE(never.perform_interval_checks(true, 1000000));
    nox::ResourceManagment always(engine.get(), R"({"interval": 0})");
    EXPECT_TRUE(always.perform_interval_checks(true, always.last_check()));
}

TEST(ResourceManagment, TopKeepsTheMostRecentlyUsed)
{
    // The two sets hold the keys expected to survive in each cache.
    struct Case {
        char const* config;
        std::set<std::string> languages;
        std::set<std::string> domains;
    };
    // The entries "0" to "4" were last used at 100 to 104, so a top of 2 leaves "3" and "4". A top
    // of 2.9 is cut to 2, 0 removes all entries, and -1 or a number above the cache size removes
    // none. A cache without a section is left as it is.
    std::vector<Case> const cases = {
        {R"({"languages": {"top": 2}})", {"3", "4"}, {"0", "1", "2", "3", "4"}},
        {R"({"languages": {"top": 2.9}, "domains": {"top": 1}})", {"3", "4"}, {"4"}},
        {R"({"languages": {"top": 0}})", {}, {"0", "1", "2", "3", "4"}},
        {R"({"languages": {"top": 5}, "domains": {"top": 9}})", {"0", "1", "2", "3", "4"}, {"0", "1", "2", "3", "4"}},
        {R"({"languages": {"top": -1}, "domains": {"top": 3}})", {"0", "1", "2", "3", "4"}, {"2", "3", "4"}},
    };
    for (Case const& c : cases) {
        // Purging removes entries for good, so each case needs freshly filled caches.
        Caches caches;
        caches.fill(5, 100);
        nox::ResourceManagment manager(caches.engine.get(), c.config);
        manager.purge_language_on_size();
        manager.purge_domains_on_size();
        EXPECT_EQ(caches.languages(), c.languages) << c.config;
        EXPECT_EQ(caches.domains(), c.domains) << c.config;
    }
}

TEST(ResourceManagment, LifeTimeDropsIdleEntries)
{
    Caches caches;
    caches.fill(3, 699); // idle 301, 300 and 299 seconds at 1000
    // This entry never gets a last access time. Its default value counts as long idle at 1000, so
    // the entry is dropped with the others.
    auto never_used = std::make_shared<nox::LanguageModuleData>();
    never_used->cache_key = "never";
    caches.engine->language_cache()["never"] = never_used;
    nox::ResourceManagment manager(caches.engine.get(),
                                   R"({"languages": {"life_time": 300}, "domains": {"life_time": 300}})");
    // The limit itself is already too old: the entry idle for exactly 300 seconds goes, and only
    // the one idle for 299 stays.
    manager.purge_language_on_life_time(1000);
    manager.purge_domain_on_life_time(1000);
    EXPECT_EQ(caches.languages(), std::set<std::string>{"2"});
    EXPECT_EQ(caches.domains(), std::set<std::string>{"2"});

    // A manager without a life_time rule must leave the survivors alone, however late the given
    // time is.
    nox::ResourceManagment no_rule(caches.engine.get(), R"({"languages": {"top": 9}})");
    no_rule.purge_language_on_life_time(1000000);
    no_rule.purge_domain_on_life_time(1000000);
    EXPECT_EQ(caches.languages(), std::set<std::string>{"2"});
    EXPECT_EQ(caches.domains(), std::set<std::string>{"2"});
}

TEST(ResourceManagment, PassesShareOneCheckTime)
{
    Caches caches;
    std::int64_t const now = nox::now_seconds();
    caches.fill(2, now);
    nox::ResourceManagment manager(caches.engine.get(),
                                   R"({"interval": 60, "languages": {"top": 0}, "domains": {"top": 0}})");
    // Construction set the check time, so these two passes come too early and the top of 0 has no
    // effect yet.
    manager.purge_languages(true);
    manager.purge_domains(true);
    EXPECT_EQ(caches.languages().size(), 2u) << "the interval has not passed since construction";

    // Moving the check time back by a full interval makes the next pass due. The language pass
    // takes that turn and sets the time to now or later, so the domain pass after it finds the
    // interval not yet over. Passing false skips the interval check and empties the domains.
    manager.set_last_check(now - 60);
    manager.purge_languages(true);
    EXPECT_TRUE(caches.languages().empty());
    EXPECT_GE(manager.last_check(), now);
    manager.purge_domains(true);
    EXPECT_EQ(caches.domains().size(), 2u) << "the language pass moved the shared check time";
    manager.purge_domains(false);
    EXPECT_TRUE(caches.domains().empty());
}

TEST(ResourceManagment, EngineChecksUseTheEnginesPolicy)
{
    Installation installation;
    // An interval of 0 keeps each check due, so the domain check cannot use up the turn of the
    // language check that follows it.
    auto engine = installation.engine({{"resource_manager_config", R"({"interval": 0, "languages": {"top": 1}})"}});
    auto data = std::make_shared<nox::LanguageModuleData>();
    for (char const* key : {"old", "new"}) {
        auto entry = std::make_shared<nox::LanguageModuleData>();
        entry->cache_key = key;
        entry->last_access = std::string(key) == "new" ? 20 : 10;
        engine->language_cache()[key] = entry;
    }
    // The caller holds the engine's mutex during both checks. A std::mutex is not recursive, so
    // code called from here must not lock it again.
    std::lock_guard<std::mutex> const lock(engine->get_mutex());
    engine->check_domain_purge();
    engine->check_language_purge();
    ASSERT_EQ(engine->language_cache().size(), 1u);
    EXPECT_EQ(engine->language_cache().begin()->first, "new");
}
