#pragma once
// One loaded domain file as the engine's domain cache keeps it. The domain
// runtime fills in the rules, lexicons and encoder; the engine reads the name
// and the stamps that its cache policy uses.

#include "runtime/domain_interface.hpp"
#include "runtime/encoder_facade.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace nox {

class DomainFacade : public DomainInterface {
public:
    // An empty facade: no rules, no database file, build and last-access
    // stamps -1.
    explicit DomainFacade(std::string name);

    std::string const& name() const override { return name_; }
    std::string const& get_sqlite_filename() const override { return sqlite_filename_; }
    void set_sqlite_filename(std::string file_name) { sqlite_filename_ = std::move(file_name); }

    // Stores the current wall-clock time (whole seconds) as the last access.
    void touch();
    // Stores `seconds` (since the epoch) as the last access.
    void touch(std::int64_t seconds);
    // Seconds since the epoch of the latest request, -1 until the first.
    std::int64_t last_access() const { return last_access_.load(); }

    // Modification time of the database file when it was loaded, -1 when not
    // set.
    std::int64_t build_stamp() const { return build_stamp_; }

    // Concept names to their ids in this domain ("uniq_concept_map"); the id
    // stream gives concepts these ids.
    std::map<std::string, std::uint32_t> concept_to_id;
    // The token-encoder network; null when the domain has none.
    std::unique_ptr<EncoderFacade> encoder;

private:
    std::string name_;
    std::int64_t build_stamp_ = -1;
    std::atomic<std::int64_t> last_access_{-1};
    std::string sqlite_filename_;
};

} // namespace nox
