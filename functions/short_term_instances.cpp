#include "functions/short_term_instances.hpp"

#include "foundation/exception.hpp"

namespace nox::instances::short_term {

std::shared_ptr<IStore> create_store(Blackboard& /*blackboard*/)
{
    return nullptr;
}

} // namespace nox::instances::short_term

namespace nox::instances {

void apply(Blackboard* /*document*/)
{
    raise("Instance linking is not available in this build.");
}

} // namespace nox::instances
