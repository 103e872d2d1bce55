#pragma once
// The conjecture lexicon: texts that conjecture rules recognised somewhere in
// a document are looked up everywhere else in it.

#include "document/attributes.hpp"
#include "runtime/add_concept.hpp"

#include <map>
#include <memory>
#include <string>

namespace nox {

class Blackboard;

namespace conjecture {

// One recorded text.
struct ConceptData {
    std::string uri;
    Concept* source_concept = nullptr;
    ConceptAttributes attributes;
    bool deleted = false;
};

// The document's conjecture collector: inserts every match through the
// document's concept collector and records its text.
class Conjector : public IAddConcept {
public:
    explicit Conjector(Blackboard* blackboard);

    Concept* operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                        std::string const& attributes, Concept* capture, std::string const& rule_id) override;
    Concept* operator()(Annotation const* first, Annotation const* last, std::string const& uri,
                        std::string const& attributes, Concept* capture, std::string const& rule_id) override;

    Blackboard* blackboard;
    std::map<std::string, std::shared_ptr<ConceptData>> entries;
};

} // namespace conjecture

// A new collector bound to the document.
std::shared_ptr<conjecture::Conjector> create_conjecture_collector(Blackboard& document);

// Builds the lexicon from the live entries and inserts its concepts.
void apply_conjecture(Blackboard& document);

// Withdraws the entry of a deleted concept; nothing without a collector or
// entries.
void delete_conjecture(Blackboard& document, Concept const* concept, std::string const& uri);

} // namespace nox
