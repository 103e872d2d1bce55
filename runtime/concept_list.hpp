#pragma once
// Keeping concepts consistent with the sentence list around them: the end
// marker that records where a concept ends, the marking of concepts nested in
// another, moving a concept in front of shorter ones at its place, and the
// top of a chain of capture concepts. (Linking a concept to its capture is
// add_parent, document/annotation.hpp.)

#include "document/annotation.hpp"

#include <string>

namespace nox {

// Records the concept's end in the end marker before `last` (the annotation
// just after the match): the marker standing directly before `last` when
// there is one, else a new marker linked there; when `last` is itself a
// marker, the one directly before it or `last`. Concepts directly before
// `last` that begin at or after the concept's end are outside it: `last`
// counts as the first of them. The list's end counts as its end-of-stream
// marker. `first` is not used.
EndAnnotation* add_end_annotation(AnnotationCollection& list, AnnotationPosition first, AnnotationPosition last,
                                  Concept* concept_);

// Sets flag `bit` (0 to 5, else std::out_of_range) on the concepts nested in
// `concept_` that list it as a parent or carry its URI, and on what hangs
// from those in turn. Stops with false at a nested shortest match beginning
// after `concept_`; true otherwise.
bool mark_childeren_as_deleted(Concept const* concept_, unsigned long bit);
// From the concept at `first` (false when it is none) over [first, last):
// marks the concepts named `uri` that are not deleted, and their nested
// concepts. False at a shortest match beginning after `first`, and when
// nothing lies between the two.
bool mark_childeren_as_deleted(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                               unsigned long bit);
// The range form from the concept to its end marker with its URI.
bool mark_childeren_as_deleted(AnnotationCollection& list, Concept* concept_, unsigned long bit);

// Moves `annotation` before the concepts directly before it that begin where
// it begins and end no later; nothing moves when there is none or the walk
// reaches the list's head.
void move_to_new_location(AnnotationCollection& list, Annotation* annotation);

// Follows the first parent of each concept, at most five steps; null for
// null.
Concept* get_top_level_capture_group(Concept* concept_);
// The same, counting the steps taken in `level` (which starts at 0).
Concept* get_top_level_capture_group_recursive(Concept* concept_, int& level);
// A hook at each step of that walk; checks nothing.
void assert_level_capture_group(Concept* concept_);

} // namespace nox
