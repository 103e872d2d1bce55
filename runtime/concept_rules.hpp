#pragma once
// What the concept collector does to a concept once it stands in its list:
// applies its instruction attributes ("pos" restricts it to a part-of-speech
// pattern, "inherit" copies attributes from nested concepts, "_condition"
// makes it depend on a remembered value) and the domain's concept
// definitions (attributes, derived concepts and function calls for every
// concept of a URI).

#include "document/annotation.hpp"
#include "engine/concept_definition.hpp"
#include "foundation/regex.hpp"
#include "functions/call_context.hpp"

#include <map>
#include <string>

namespace nox {

class AddConceptToCollection;
class Blackboard;

// "<uri>[<1-9>]" with an optional ".<key>": the nested concept an "inherit"
// value names.
extern Regex const inherit_regex_pattern;

// Tries the concept's own "pos" values against its part-of-speech sequence:
// a value between slashes is a regular expression over the whole sequence,
// any other must equal it (blanks removed). Removes every own "pos" value;
// false, and the concept marked deleted, when none passed. True without
// "pos".
bool apply_pos_filter(AnnotationCollection& list, Concept* concept_);

// Adds what the concept's own "inherit" values ask for ("true": the nested
// concepts of its URI; else a "<uri>[<n>].<key>" path) and removes
// them. A "qel::anaphora" concept is left alone.
void apply_inheritance(AnnotationCollection& list, Concept* concept_);

// The attributes of the nested concepts of its URI, keys beginning with '_'
// left out; of each key the value nearest the end of the span.
Attributes collect_inheritance_attribute(AnnotationCollection& list, Concept* concept_);
// The attributes of the nested concept `path` names; empty (and a debug
// message logged) when `path` is malformed.
Attributes collect_inheritance_attribute(AnnotationCollection& list, Concept* concept_, std::string const& path);

// Applies the definition of the concept's URI: its attributes (formatted
// values resolved with `context`), then its function entries in order.
void apply_concept_definitions(AddConceptToCollection& collector,
                               std::map<std::string, ConceptDefinition> const& definitions, Concept* concept_,
                               runtime::Context& context);

// Marks the concept deleted unless every own "_condition" value
// ("<key>=<value>"; without '=' the value is empty) is in force in the
// document's memento store at its begin offset. No store: deleted.
void apply_conditions(Blackboard& blackboard, Concept* concept_);

// Adds the entries to the concept; "pos" and "inherit" always go to its own
// list, since only own values of these keys are carried out.
void add_concept_attributes(Concept* concept_, Attributes const& attributes);
// The same, taking the entries (and, for a concept without attributes, the
// list itself when it is already in the order the concept's list keeps)
// instead of copying them.
void add_concept_attributes(Concept* concept_, Attributes&& attributes);

} // namespace nox
