#include "runtime/domain_facade.hpp"

#include "document/output_filter.hpp"
#include "foundation/clock.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace nox {

DomainFacade::DomainFacade(std::string name) : name_(std::move(name)) {}

DomainFacade::~DomainFacade() = default;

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
    build_stamp_.exchange(file_time_seconds(get_sqlite_filename()));
}

std::int32_t count_rule(DomainFacade const& facade)
{
    std::uint32_t count = 0;
    for (auto const& [cluster, collection] : facade.collections) {
        count += static_cast<std::uint32_t>(collection.rules.size());
    }
    return static_cast<std::int32_t>(count);
}

} // namespace nox
