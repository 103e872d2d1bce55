#pragma once
// The per-document entity-instance store.

#include <memory>

namespace nox {
class Blackboard;
} // namespace nox

namespace nox::instances {
class IStore;
} // namespace nox::instances

namespace nox::instances::short_term {

// The document's store. Until instance linking is in, no document tracks
// instances and this answers an empty pointer.
std::shared_ptr<IStore> create_store(Blackboard& blackboard);

} // namespace nox::instances::short_term

namespace nox::instances {

// Instance linking: run after a domain's "instances" cluster when the domain
// asks for it.
void apply(Blackboard* document);

} // namespace nox::instances
