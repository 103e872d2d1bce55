#pragma once
// The filter and delete functions: remove the concepts a rule names, or some
// of their attribute values, from the span of the function concept. Also the
// pieces the attribute functions share: the filter made from an attribute
// value and the alignment of a function concept to a concept at its span.

#include "document/annotation.hpp"
#include "functions/call_context.hpp"
#include "runtime/text_filter.hpp"

#include <memory>
#include <string>

namespace nox {

// qel::filter (any name beginning with it) and qel::delete. With "concept"
// as the only argument (debug attributes aside) the named concepts in the
// span are deleted; with further arguments only the named values of those
// keys are removed from them. A sentence's head concept ("Sentence", first
// in its list) is never deleted.
struct FilterHandler {
    std::string operator()(runtime::Context const& context) const;
};

// A "/pattern/" text gives a regular-expression filter (from the
// process-wide cache), any other text ("/" and "//" included) an equality
// filter. A pattern that
// does not compile is reported on standard error and gives null.
std::shared_ptr<BaseFilter> get_filter(std::string const& text);

// The first concept sharing the span of `concept_` (itself included, those
// after it first) that the filter accepts; `concept_` itself when there is
// none.
Concept* algin_to_top_sibling(std::shared_ptr<BaseFilter> const& filter, Concept* concept_);

// The number of attribute values, own and shared, with one "_rule" and one
// "_domain" (debug attributes) not counted when more than one value exists.
unsigned count_valid_attributes(ConceptAttributes const& attributes);

// Flags every accepted concept in [first, end) deleted and filtered, with the
// concepts nested in it; a sentence's head concept is never flagged.
void delete_concept(std::shared_ptr<BaseFilter> const& filter, AnnotationPosition first, AnnotationPosition end);

// Removes from every accepted concept in [first, end) the values matching
// the function concept's own (key, value) entries.
void delete_concept_attributes(std::shared_ptr<BaseFilter> const& filter, AnnotationPosition first,
                               AnnotationPosition end, ConceptAttributes const& function_attributes);

} // namespace nox
