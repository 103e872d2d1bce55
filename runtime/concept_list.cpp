#include "runtime/concept_list.hpp"

#include <stdexcept>

namespace nox {

namespace {

constexpr int capture_walk_limit = 5;

void check_bit(unsigned long bit)
{
    if (bit > concept_intermediate) {
        throw std::out_of_range("concept flag " + std::to_string(bit) + " out of range (0 to 5)");
    }
}

bool is_shortest_nested(Concept const* nested, Concept const* outer)
{
    return nested->begin > outer->begin && nested->flags.test(concept_shortest_match);
}

// Sets the bit on a concept nested in `outer` and on what hangs from it;
// false at a shortest match beginning after `outer`.
bool mark_nested(Concept* nested, Concept const* outer, unsigned long bit);

} // namespace

EndAnnotation* add_end_annotation(AnnotationCollection& list, AnnotationPosition /*first*/, AnnotationPosition last,
                                  Concept* concept_)
{
    // The list's end stands for its last annotation (the end-of-stream
    // marker), so no marker is ever placed after it.
    Annotation* at = *last != nullptr ? *last : list.tail;
    // Concepts directly before `last` that begin at or after the concept's
    // end stand for what follows it (a caller may pass the next token, with
    // the concepts laid before that token): the marker goes before them, so
    // the span never takes them in.
    while (at != nullptr && at->prev != nullptr && at->prev != concept_ && at->prev != list.head &&
           at->prev->type == annotation_concept && at->prev->begin >= concept_->end) {
        at = at->prev;
    }
    EndAnnotation* marker = nullptr;
    if (at != nullptr && at->type == annotation_end) {
        Annotation* const before = at->prev;
        marker = static_cast<EndAnnotation*>(before != nullptr && before->type == annotation_end ? before : at);
    } else {
        Annotation* const before = at != nullptr ? at->prev : nullptr;
        if (before != nullptr && before->type == annotation_end) {
            marker = static_cast<EndAnnotation*>(before);
        } else {
            // Its list keeps one concept inline, as most markers list one.
            marker = new EndAnnotation(concept_->end);
            list.insert_before(at, marker);
        }
    }
    marker->add(concept_);
    concept_->end_marker = marker;
    return marker;
}

bool mark_childeren_as_deleted(Concept const* concept_, unsigned long bit)
{
    check_bit(bit);
    Annotation const* const stop = concept_->end_marker;
    // Each concept gets the bit before its own nested ones are visited, and
    // only concepts without it are visited: every bit is set once.
    for (Annotation* at = concept_->next; at != nullptr && at != stop; at = at->next) {
        if (at->type != annotation_concept) {
            continue;
        }
        auto* nested = static_cast<Concept*>(at);
        if (nested->flags.test(bit) || !(has_parent(nested, concept_) || nested->uri == concept_->uri)) {
            continue;
        }
        if (!mark_nested(nested, concept_, bit)) {
            return false;
        }
    }
    return true;
}

bool mark_childeren_as_deleted(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                               unsigned long bit)
{
    check_bit(bit);
    Annotation* const head = *first;
    if (head == nullptr || head->type != annotation_concept) {
        return false;
    }
    auto const* outer = static_cast<Concept const*>(head);
    mark_childeren_as_deleted(outer, bit);
    if (head->next == *last) {
        return false;
    }
    for (Annotation* at = head->next; at != nullptr && at != *last; at = at->next) {
        if (at->type != annotation_concept) {
            continue;
        }
        auto* nested = static_cast<Concept*>(at);
        if (nested->uri != uri || nested->is_deleted()) {
            continue;
        }
        if (!mark_nested(nested, outer, bit)) {
            return false;
        }
    }
    return true;
}

namespace {

bool mark_nested(Concept* nested, Concept const* outer, unsigned long bit)
{
    if (is_shortest_nested(nested, outer)) {
        return false;
    }
    nested->flags.set(bit);
    return mark_childeren_as_deleted(nested, bit);
}

} // namespace

bool mark_childeren_as_deleted(AnnotationCollection& /*list*/, Concept* concept_, unsigned long bit)
{
    check_bit(bit);
    // Both walks of the range form below pass over every concept of the span
    // that neither lists this one as a parent nor carries its URI; when the
    // span holds no other, only whether it holds anything is left to say.
    Annotation const* const stop = concept_->end_marker;
    bool marks = false;
    for (Annotation const* at = concept_->next; at != nullptr && at != stop; at = at->next) {
        if (at->type == annotation_concept) {
            auto const* nested = static_cast<Concept const*>(at);
            if ((nested->parents && has_parent(nested, concept_)) || nested->uri == concept_->uri) {
                marks = true;
                break;
            }
        }
    }
    if (!marks) {
        return concept_->next != stop;
    }
    return mark_childeren_as_deleted(AnnotationPosition(concept_), AnnotationPosition(concept_->end_marker),
                                     concept_->uri, bit);
}

void move_to_new_location(AnnotationCollection& list, Annotation* annotation)
{
    Annotation* earliest = nullptr;
    for (Annotation* before = annotation->prev; before != nullptr; before = before->prev) {
        if (before == list.head) {
            return;
        }
        if (before->type != annotation_concept || before->begin != annotation->begin || before->end > annotation->end) {
            break;
        }
        earliest = before;
    }
    if (earliest == nullptr) {
        return;
    }
    list.unlink(annotation);
    list.insert_before(earliest, annotation);
}

Concept* get_top_level_capture_group(Concept* concept_)
{
    int level = 0;
    return get_top_level_capture_group_recursive(concept_, level);
}

Concept* get_top_level_capture_group_recursive(Concept* concept_, int& level)
{
    while (concept_ != nullptr && level < capture_walk_limit && concept_->parents && !concept_->parents->empty()) {
        assert_level_capture_group(concept_);
        concept_ = concept_->parents->front();
        ++level;
    }
    return concept_;
}

void assert_level_capture_group(Concept* /*concept_*/) {}

} // namespace nox
