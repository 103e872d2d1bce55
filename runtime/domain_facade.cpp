#include "runtime/domain_facade.hpp"

#include "foundation/clock.hpp"

#include <utility>

namespace nox {

DomainFacade::DomainFacade(std::string name) : name_(std::move(name)) {}

void DomainFacade::touch()
{
    touch(now_seconds());
}

void DomainFacade::touch(std::int64_t seconds)
{
    last_access_.store(seconds);
}

} // namespace nox
