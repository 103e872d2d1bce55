#pragma once
// The cross-document entity-instance store an analyzer keeps.

#include "functions/instance_store.hpp"

#include <memory>

namespace nox {
class EngineInterface;
class IOptions;
} // namespace nox

namespace nox::instances::long_term {

// The analyzer's store. No instance module is asked yet (option
// "instance_module"), so every analyzer gets an empty pointer.
std::shared_ptr<IStore> create_store(std::shared_ptr<EngineInterface> const& engine,
                                     std::shared_ptr<IOptions> const& options);

} // namespace nox::instances::long_term
