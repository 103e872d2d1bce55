#pragma once
// The sink every concept entering a document goes through: rule matches,
// domain lexicon hits, the conjecture step, plug-ins and the C interface.

#include "document/annotation.hpp"

#include <memory>
#include <string>

namespace nox {

class Blackboard;

class IAddConcept {
public:
    // Adds or updates the concept `uri` over [first, last) of one sentence's
    // list; `attributes` is attribute text ("@name=value;..."), `capture` the
    // enclosing capture concept (may be null), `rule_id` what produced it.
    // Returns the concept added or updated, or null.
    virtual Concept* operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                                std::string const& attributes, Concept* capture, std::string const& rule_id) = 0;
    virtual Concept* operator()(Annotation const* first, Annotation const* last, std::string const& uri,
                                std::string const& attributes, Concept* capture, std::string const& rule_id) = 0;
    virtual ~IAddConcept() = default;
};

// The document's concept collector. Until concept insertion is in, a document
// has none and this answers an empty pointer.
std::shared_ptr<IAddConcept> create_collector(Blackboard& blackboard);

} // namespace nox
