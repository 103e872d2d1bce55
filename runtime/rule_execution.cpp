#include "runtime/rule_execution.hpp"

#include "foundation/exception.hpp"

namespace nox {

bool match_ids(Blackboard& /*blackboard*/, std::shared_ptr<DomainFacade> const& /*domain*/,
               RuleCollectionBase const& /*collection*/, IAddConcept& /*collector*/)
{
    raise("nox::match_ids is not available in this build.");
}

bool match_ids(Blackboard& /*blackboard*/, std::shared_ptr<DomainFacade> const& /*domain*/,
               std::set<std::string> const& /*clusters*/)
{
    raise("nox::match_ids is not available in this build.");
}

} // namespace nox
