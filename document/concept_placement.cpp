#include "document/concept_placement.hpp"

#include "document/blackboard.hpp"

#include <algorithm>
#include <cstring>

namespace nox {

namespace {

bool is_concept(Annotation const* annotation)
{
    return annotation != nullptr && annotation->type == annotation_concept;
}

Concept* as_concept(Annotation* annotation)
{
    return static_cast<Concept*>(annotation);
}

} // namespace

AnnotationPosition align_begin(AnnotationPosition position)
{
    while (position != AnnotationPosition() && position->type == annotation_end) {
        ++position;
    }
    return position;
}

Annotation* align_begin_concept(Concept const* concept_)
{
    Annotation* earliest = const_cast<Concept*>(concept_);
    for (Annotation* before = concept_->prev; is_concept(before); before = before->prev) {
        if (before->begin != concept_->begin || before->end != concept_->end) {
            break;
        }
        earliest = before;
    }
    return earliest;
}

bool has_crlf(Blackboard const& blackboard, unsigned begin, unsigned end)
{
    if (blackboard.text == nullptr) {
        return false;
    }
    std::uint64_t const stop = std::min<std::uint64_t>(end, blackboard.text_length);
    if (begin >= stop) {
        return false;
    }
    return std::memchr(blackboard.text + begin, '\n', stop - begin) != nullptr;
}

AnnotationRange find_range(Annotation const* annotation, AnnotationCollection const& list)
{
    if (list.empty()) {
        return {};
    }
    Annotation* start = nullptr;
    Annotation* before = annotation->prev;
    while (before != nullptr && before->type == annotation_concept) {
        before = before->prev;
    }
    if (before != nullptr) {
        start = before->next;
    } else {
        // Reached the head: the run starts after the "Sentence" concept.
        start = list.head->next != nullptr ? list.head->next : list.head;
    }
    Annotation* stop = start;
    while (is_concept(stop)) {
        stop = stop->next;
    }
    return {start, stop};
}

Concept* has_bigger_concepts(AnnotationPosition const& position, unsigned begin, unsigned /*end*/,
                             std::string const& uri)
{
    for (Annotation* at = *position; at != nullptr; at = at->prev) {
        if (at->type != annotation_concept) {
            continue;
        }
        auto* candidate = as_concept(at);
        if (candidate->begin < begin && candidate->end > begin && candidate->uri == uri) {
            return candidate;
        }
    }
    return nullptr;
}

namespace {

// Whether `candidate` is a concept named `uri` whose span strictly contains
// `begin`.
bool contains_begin(Annotation* candidate, unsigned begin, std::string const& uri)
{
    return candidate->type == annotation_concept && candidate->begin < begin && candidate->end > begin &&
           as_concept(candidate)->uri == uri;
}

} // namespace

Concept* has_bigger_concepts(AnnotationPosition const& position, unsigned begin, std::string const& uri,
                             AnnotationCollection const& list, std::uint32_t longest)
{
    Annotation* const head = list.head;
    // A token or concept beginning at or before `limit` (when there is
    // such a begin) ends the walk.
    bool const bounded = begin >= longest;
    std::uint32_t const limit = begin - longest;
    for (Annotation* at = *position; at != nullptr; at = at->prev) {
        std::uint32_t const type = at->type;
        if (type == annotation_concept) {
            if (at->begin < begin && at->end > begin && as_concept(at)->uri == uri) {
                return as_concept(at);
            }
        } else if (type != annotation_token) {
            continue;
        }
        if (bounded && at->begin <= limit && at != head) {
            // Every concept before `at` begins at or before it and so ends
            // at or before `begin`: only the head can still contain it.
            return head != nullptr && contains_begin(head, begin, uri) ? as_concept(head) : nullptr;
        }
    }
    return nullptr;
}

void longest_concepts(AnnotationCollection const& list, ClassBounds& bounds)
{
    bounds = ClassBounds{};
    for (Annotation const* at = list.head != nullptr ? list.head->next : nullptr; at != nullptr; at = at->next) {
        if (at->type == annotation_concept) {
            bounds.add(span_class(static_cast<Concept const*>(at)->uri), at->begin, at->end);
        }
    }
}

Concept* head_containing(AnnotationCollection const& list, unsigned begin, std::string const& uri)
{
    Annotation* const head = list.head;
    return head != nullptr && contains_begin(head, begin, uri) ? as_concept(head) : nullptr;
}

InsertionPoint find_insertion_point(AnnotationRange const& range, unsigned begin, unsigned end, std::string const& uri)
{
    if (range.first == nullptr) {
        return {};
    }
    if (range.first == range.stop) {
        return {InsertionPoint::add_new, range.stop};
    }
    for (Annotation* at = range.first; at != nullptr && at != range.stop; at = at->next) {
        if (at->type != annotation_concept || at->begin != begin || as_concept(at)->uri != uri) {
            continue;
        }
        if (at->end == end) {
            return {InsertionPoint::existing, at};
        }
        if (at->end > end) {
            return {InsertionPoint::ignore, nullptr};
        }
        // Not past the run's start: before it stands the sentence's head or
        // an annotation that is no concept.
        Annotation* earliest = at;
        while (earliest != range.first && is_concept(earliest->prev) && earliest->prev->end == at->end) {
            earliest = earliest->prev;
        }
        return {InsertionPoint::add_new, earliest};
    }
    for (Annotation* at = range.first; at != nullptr && at != range.stop; at = at->next) {
        if (at->begin >= begin && at->end <= end) {
            return {InsertionPoint::add_new, at};
        }
    }
    return {InsertionPoint::add_new, range.stop};
}

InsertionPoint insertion_point_before(Annotation* place, AnnotationCollection const& list, unsigned begin, unsigned end,
                                      std::string const& uri)
{
    std::size_t walked = 0;
    return insertion_point_before(place, list, begin, end, uri, walked);
}

InsertionPoint insertion_point_before(Annotation* place, AnnotationCollection const& list, unsigned begin, unsigned end,
                                      std::string const& uri, std::size_t& walked)
{
    walked = 0;
    // A concept, the head or the list's first annotation as the place: the
    // run may reach past the place, as find_range draws it.
    if (list.empty() || place->type == annotation_concept || place == list.head || place->prev == nullptr) {
        return find_insertion_point(find_range(place, list), begin, end, uri);
    }
    // The run is every concept directly before the place but the head. Walked
    // from its back, the last concept met that answers a question is the
    // first a forward walk meets.
    Annotation* first = place;
    Annotation* same = nullptr;   // the first concept of the name with this begin
    Annotation* inside = nullptr; // the first concept within [begin, end)
    for (Annotation* at = place->prev; at != list.head && is_concept(at); at = at->prev) {
        ++walked;
        first = at;
        if (at->begin == begin && as_concept(at)->uri == uri) {
            same = at;
        }
        if (at->begin >= begin && at->end <= end) {
            inside = at;
        }
    }
    if (same == nullptr) {
        return {InsertionPoint::add_new, inside != nullptr ? inside : place};
    }
    if (same->end == end) {
        return {InsertionPoint::existing, same};
    }
    if (same->end > end) {
        return {InsertionPoint::ignore, nullptr};
    }
    Annotation* earliest = same;
    while (earliest != first && earliest->prev->end == same->end) {
        earliest = earliest->prev;
    }
    return {InsertionPoint::add_new, earliest};
}

} // namespace nox
