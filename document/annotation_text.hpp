#pragma once
// The text of a stretch of annotations: the words it covers as written, its
// canonical form (proper-name stems, the document's own spacing), a person's
// name capitalised, and the sequence of its parts of speech. A range is two
// positions of one list, the second not included; a concept's own range runs
// from the concept to its end marker. Tokens contribute, sentences contribute
// their whole list, concepts and markers nothing.

#include "document/annotation.hpp"

#include <string>

namespace nox {

// The literals joined by one space, trimmed.
std::string get_annotation_string(AnnotationPosition const& first, AnnotationPosition const& last);
// The canonical text (proper-name stems, spaces only where the document has
// them), trimmed.
std::string get_annotation_real_string(AnnotationPosition const& first, AnnotationPosition const& last);

// The attribute "canonical" when not empty, else the covered text.
std::string get_canonical(Concept const* concept_);
// The attribute "canonical" when not empty, else the canonical text of the
// concept's range with every word capitalised ("JOHN smith" -> "John Smith").
std::string get_person_canonical(Concept const* concept_);
// The part of speech (up to its first '-') of the first reading of each token
// with readings, concatenated: "Det-Def" "Nn-Std" -> "DetNn".
std::string get_pos_sequence(Concept const* concept_);

// Typographic quotes, primes and the like replaced by their ASCII stand-ins
// (the document model's input conversion table); invalid UTF-8 throws.
std::string cleanup_input(std::string const& text);

} // namespace nox
