/*
 * Keeps a domain file's name, identity and stamps, and answers lookups on the loaded content. The
 * name must be set before update_build_time(), which stamps the file of that name. Both ways of
 * taking a stamp end in set_database_stamp(); the full stamp and the strings are not atomic, so
 * they must be set before other threads read the facade.
 */
#include "runtime/domain_facade.hpp"

#include "document/output_filter.hpp"
#include "engine/domain_info_keys.hpp"
#include "foundation/clock.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>
#include <utility>

namespace nox {

DomainFacade::DomainFacade(std::string name) : name_(std::move(name)) {}

DomainFacade::~DomainFacade() = default;

void DomainFacade::set_sqlite_filename(std::string file_name)
{
    sqlite_filename_ = std::move(file_name);
    // A path that cannot be resolved stays as given.
    std::error_code error;
    std::filesystem::path const resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(sqlite_filename_, error), error);
    // An empty name keeps an empty identity instead of depending on how the library resolves an
    // empty path.
    file_identity_ = error || sqlite_filename_.empty() ? sqlite_filename_ : resolved.string();
}

void DomainFacade::touch()
{
    touch(now_seconds());
}

void DomainFacade::touch(std::int64_t seconds)
{
    last_access_.store(seconds);
}

void DomainFacade::update_build_time()
{
    set_database_stamp(regular_file_stamp(get_sqlite_filename()));
}

void DomainFacade::set_database_stamp(std::optional<FileStamp> const& stamp)
{
    database_stamp_ = stamp;
    // Integer division drops the fraction: 2500000000 gives 2.
    build_stamp_.store(database_stamp_ ? database_stamp_->modified / 1000000000LL : -1);
}

std::int32_t count_rule(DomainFacade const& facade)
{
    std::uint32_t count = 0;
    for (auto const& [cluster, collection] : facade.collections) {
        count += static_cast<std::uint32_t>(collection.rules.size());
    }
    return static_cast<std::int32_t>(count);
}

// The pointer refers into facade.domain_info and lasts only while that JSON stays unchanged. An
// entry stored as JSON null still gives a non-null pointer.
nlohmann::json const* dom_info_entry(DomainFacade const& facade, char const* name)
{
    if (!facade.domain_info || !facade.domain_info->is_object()) {
        return nullptr;
    }
    auto const dom_info = facade.domain_info->find(dom_info_key::dom_info);
    if (dom_info == facade.domain_info->end() || !dom_info->is_object()) {
        return nullptr;
    }
    auto const entry = dom_info->find(name);
    return entry == dom_info->end() ? nullptr : &*entry;
}

} // namespace nox
