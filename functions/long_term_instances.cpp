#include "functions/long_term_instances.hpp"

namespace nox::instances::long_term {

std::shared_ptr<IStore> create_store(std::shared_ptr<EngineInterface> const& /*engine*/,
                                     std::shared_ptr<IOptions> const& /*options*/)
{
    return nullptr;
}

} // namespace nox::instances::long_term
