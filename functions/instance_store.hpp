#pragma once
// Entity-instance stores: the per-document one that groups a document's
// mentions into instances, and the analyzer's cross-document one that asks a
// plug-in module. Both link concepts and answer the attributes of the
// instance a concept is linked to (what the result writer adds to it).

#include "document/attributes.hpp"

#include <memory>
#include <string>

namespace nox {
class Blackboard;
class Concept;
} // namespace nox

namespace nox::instances {

// One entity: an attribute holder whose shared block exists from the start,
// so every attribute added to it is seen by all mentions linked to it.
class Instance {
public:
    Instance() = default;
    // From a module's answer: empty, or a JSON value read from the front of
    // the text (what follows it is not examined). The members of an object
    // become attributes: a string its text, an array of strings each one,
    // any other value its JSON text. A malformed value throws the JSON
    // library's parse error.
    explicit Instance(std::string const& text);

    SharedAttributes attributes;
};

class IStore {
public:
    // Whether the store tracks the concept's URI.
    virtual bool is_instance(Concept* concept_) = 0;
    // Links the concept to an instance when the store can.
    virtual void check_concept(Blackboard& blackboard, Concept* concept_) = 0;
    // The attributes of the instance `concept_` is linked to; empty when it is
    // linked to none this store knows.
    virtual std::shared_ptr<Attributes> get_instance(Blackboard& blackboard, Concept const* concept_) = 0;
    // The end of a linking pass.
    virtual void close() {}
    virtual ~IStore() = default;
};

} // namespace nox::instances
