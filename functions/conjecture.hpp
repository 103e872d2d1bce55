#pragma once
// The conjecture lexicon: texts that conjecture rules recognised somewhere in
// a document are looked up everywhere else in it. The document's conjecture
// collector is the sink of every domain's "conjecture" cluster: it inserts
// each match through the document's concept collector and records the
// match's text (without the characters "(){}:.[]*+"), with its URI and
// attributes, as an entry; "_ending" values record the text with each ending
// too, "_replace" values ("/pattern/replacement/") a rewritten text. After
// the cluster, the live entries become a small lexicon run over the
// document's literal text: every token-aligned occurrence within one
// sentence becomes a concept with the entry's URI sharing its attributes.
// Entries accumulate over every domain applied to the document; an entry is
// withdrawn (never removed) when its concept is deleted.

#include "document/attributes.hpp"
#include "runtime/add_concept.hpp"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

namespace nox {

class Blackboard;

namespace conjecture {

// One recorded text.
struct ConceptData {
    std::string uri;
    Concept* source_concept = nullptr; // not owned; compared, never read
    // Its shared block is the one the source concept and every concept
    // inserted for the entry hold.
    ConceptAttributes attributes;
    bool deleted = false;
};

// The document's conjecture collector: inserts every match through the
// document's concept collector and records its text.
class Conjector : public IAddConcept {
public:
    explicit Conjector(Blackboard* blackboard);

    // Inserts the match and records it unless nothing was inserted or the
    // URI is intermediate ('$') or a function. A "_replace" pattern that is
    // no regular expression throws nox::Exception naming it.
    Concept* operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                        std::string const& attributes, Concept* capture, std::string const& rule_id) override;
    Concept* operator()(Annotation const* first, Annotation const* last, std::string const& uri,
                        std::string const& attributes, Concept* capture, std::string const& rule_id) override;

    // Records `text` for the concept, or merges the concept's attributes
    // into the entry it made before; false for a withdrawn text or one
    // recorded for another URI or concept.
    bool add_entry(Concept* concept, std::string const& uri, std::string const& text);
    // Withdraws the entry of the concept's text when it has `uri`.
    void mark_as_deleted(Concept const* concept, std::string const& uri);

    Blackboard* blackboard;
    // Byte-wise order; looked up by views as well.
    std::map<std::string, std::shared_ptr<ConceptData>, std::less<>> entries;
};

// The text with the characters "(){}:.[]*+" removed.
std::string strip_special_characters(std::string const& text);

} // namespace conjecture

// A new collector bound to the document.
std::shared_ptr<conjecture::Conjector> create_conjecture_collector(Blackboard& document);

// Builds the lexicon from the live entries (those whose text holds a special
// character, or is no valid UTF-8, cannot occur as such and are left out)
// and inserts its concepts; nothing without entries.
void apply_conjecture(Blackboard& document);

// Withdraws the entry of a deleted concept; nothing without a collector or
// entries.
void delete_conjecture(Blackboard& document, Concept const* concept, std::string const& uri);

// "@" then key="value" pairs joined by ";".
std::ostream& add_to_stream(std::ostream& out, Attributes const& attributes);

} // namespace nox
