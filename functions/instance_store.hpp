#pragma once
// What the result writer asks of an entity-instance store: the attributes of
// the instance a concept is linked to.

#include <memory>

namespace nox {
class Attributes;
class Blackboard;
class Concept;
} // namespace nox

namespace nox::instances {

class IStore {
public:
    virtual ~IStore() = default;
    // The attributes of the instance `concept_` is linked to; empty when it is
    // linked to none this store knows.
    virtual std::shared_ptr<Attributes> get_instance(Blackboard& blackboard, Concept const* concept_) = 0;
};

} // namespace nox::instances
