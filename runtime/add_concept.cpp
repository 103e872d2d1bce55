#include "runtime/add_concept.hpp"

namespace nox {

std::shared_ptr<IAddConcept> create_collector(Blackboard& /*blackboard*/)
{
    return nullptr;
}

} // namespace nox
