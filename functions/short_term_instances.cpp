#include "functions/short_term_instances.hpp"

namespace nox::instances::short_term {

std::shared_ptr<IStore> create_store(Blackboard& /*blackboard*/)
{
    return nullptr;
}

} // namespace nox::instances::short_term
