#pragma once
// The policy that drops cached languages and domains: keep the `top` most
// recently used entries, drop those idle for `life_time` seconds or longer,
// at most once per `interval` seconds when run automatically. It runs inside
// engine calls that already hold the engine mutex.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace nox {

class Engine;

class ResourceManagment {
public:
    // Parses and checks the JSON configuration {"languages": {"top",
    // "life_time"}, "domains": {...}, "interval"}; throws the JSON library's
    // parse or type error, or nox::Exception for unknown keys and values that
    // are not numbers.
    ResourceManagment(Engine* engine, std::string const& config);

    bool has_interval() const { return interval_ >= 0; }
    // True, and the check time moves to `now`, when an interval has passed
    // since the last check.
    bool requires_purging(std::int64_t now);
    bool perform_interval_checks(bool check_interval, std::int64_t now);

    // One pass over the engine's language cache or domain store; the caller
    // holds the engine mutex.
    void purge_languages(bool check_interval);
    void purge_domains(bool check_interval);

    void purge_language_on_size();
    void purge_language_on_life_time(std::int64_t now);
    void purge_domains_on_size();
    void purge_domain_on_life_time(std::int64_t now);

    // Languages and domains share this time of the last pass that ran.
    std::int64_t last_check() const { return last_check_; }
    void set_last_check(std::int64_t seconds) { last_check_ = seconds; }
    std::int32_t interval() const { return interval_; }

private:
    Engine* engine_;
    nlohmann::json config_;
    nlohmann::json const* languages_ = nullptr;
    nlohmann::json const* domains_ = nullptr;
    std::int64_t last_check_;
    std::int32_t interval_ = -1;
};

} // namespace nox
