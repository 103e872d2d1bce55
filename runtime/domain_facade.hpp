#pragma once
// One loaded domain file as the engine's domain cache keeps it. The domain
// runtime fills in the rules, lexicons and encoder; the engine reads the name
// and the stamps that its cache policy uses.

#include <atomic>
#include <cstdint>
#include <string>

namespace nox {

class DomainFacade {
public:
    // An empty facade: no rules, build and last-access stamps -1.
    explicit DomainFacade(std::string name);

    std::string const& name() const { return name_; }

    // Stores the current wall-clock time (whole seconds) as the last access.
    void touch();
    // Stores `seconds` (since the epoch) as the last access.
    void touch(std::int64_t seconds);
    // Seconds since the epoch of the latest request, -1 until the first.
    std::int64_t last_access() const { return last_access_.load(); }

    // Modification time of the database file when it was loaded, -1 when not
    // set.
    std::int64_t build_stamp() const { return build_stamp_; }

private:
    std::string name_;
    std::int64_t build_stamp_ = -1;
    std::atomic<std::int64_t> last_access_{-1};
};

} // namespace nox
