#include "runtime/rule_facade.hpp"

#include "foundation/exception.hpp"

namespace nox {

std::shared_ptr<RuleInterface> make_rule(std::shared_ptr<sqlite3>, std::string const&, std::string const&)
{
    raise("nox::make_rule is not available in this build.");
}

} // namespace nox
