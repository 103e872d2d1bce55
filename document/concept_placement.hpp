#pragma once
// Where a concept goes in a sentence's list. The concept collector decides
// with these whether a match is new, repeats a concept already there or is
// swallowed by a longer one, and before which annotation a new concept is
// linked so that the list keeps its layout: a concept stands before the
// first annotation it covers, a longer concept before the shorter ones it
// contains at the same place.

#include "document/annotation.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nox {

class Blackboard;

// A run of annotations: from `first` up to, not including, `stop` (null: the
// list's end).
struct AnnotationRange {
    Annotation* first = nullptr;
    Annotation* stop = nullptr;
};

struct InsertionPoint {
    enum Code : int {
        add_new = 0,  // link a new concept before `annotation` (null: at the tail)
        existing = 1, // `annotation` is the same concept (URI, begin, end)
        ignore = 2,   // a same-URI concept with this begin and a larger end stands there
    };
    Code code = add_new;
    Annotation* annotation = nullptr;
};

// The first position from `position` on that is not an end marker.
AnnotationPosition align_begin(AnnotationPosition position);

// The earliest of the concepts directly before `concept_` with its begin and
// end (the concept itself when there is none).
Annotation* align_begin_concept(Concept const* concept_);

// Whether a line feed occurs among the document's text bytes [begin, end);
// false without a text, for an empty interval, and past the text's end.
bool has_crlf(Blackboard const& blackboard, unsigned begin, unsigned end);

// The concepts standing directly before the first annotation at or after
// `annotation` that is not a concept: (start, that annotation). The list's
// head (the "Sentence" concept) never belongs to a run.
AnnotationRange find_range(Annotation const* annotation, AnnotationCollection const& list);

// Walking from `position` towards the head: the first concept named `uri`
// whose span strictly contains `begin`; null when there is none.
Concept* has_bigger_concepts(AnnotationPosition const& position, unsigned begin, unsigned end, std::string const& uri);

// The same answer from a bounded walk, for a list whose tokens and concepts
// stand in the order of their begins and whose concepts named `uri`, but for
// its head, span at most `longest` bytes: the walk stops at the first token
// or concept beginning `longest` or more bytes before `begin` (no concept of
// that name before it can reach `begin`), and then only the list's head is
// left to ask.
Concept* has_bigger_concepts(AnnotationPosition const& position, unsigned begin, std::string const& uri,
                             AnnotationCollection const& list, std::uint32_t longest);

// Names fall into `span_classes` classes by their length and last byte; the
// longest span of a name's class bounds the walk above far tighter than the
// longest of all (most names have no concept yet in a sentence, and the long
// ones are a few rule concepts), and a class costs no hashing.
constexpr std::size_t span_classes = 64;

inline std::size_t span_class(std::string const& uri)
{
    return uri.empty() ? 0 : (uri.size() * 7 + static_cast<unsigned char>(uri.back())) % span_classes;
}

// Per class of names, what one list's concepts but its head tell an
// insertion: their longest span, their latest begin, and the furthest end of
// those beginning before that begin and of those beginning at it. Concepts
// are added in the order of their begins (a list is measured front to back, a
// pass inserts left to right): one beginning before the latest widens the
// first end only. Each figure is never below what it stands for.
struct alignas(16) ClassBound {
    std::uint32_t longest = 0;
    std::uint32_t latest = 0;
    std::uint32_t ends_before = 0;
    std::uint32_t ends_at = 0;
};

// A class's four figures stand together, 16 bytes aligned to 16 (never across
// two cache lines): an insertion reads and updates one line of the bounds,
// not one per figure.
struct ClassBounds {
    std::array<ClassBound, span_classes> classes{};

    void add(std::size_t name_class, std::uint32_t begin, std::uint32_t end)
    {
        ClassBound& bound = classes[name_class];
        if (begin > bound.latest) {
            bound.ends_before = std::max(bound.ends_before, bound.ends_at);
            bound.latest = begin;
            bound.ends_at = end;
        } else if (begin == bound.latest) {
            bound.ends_at = std::max(bound.ends_at, end);
        } else {
            bound.ends_before = std::max(bound.ends_before, end);
        }
        if (end > begin) {
            bound.longest = std::max(bound.longest, end - begin);
        }
    }

    // The longest span of the class's concepts.
    std::uint32_t longest(std::size_t name_class) const { return classes[name_class].longest; }

    // At least the furthest end of the class's concepts beginning before
    // `begin`: only these can contain it.
    std::uint32_t furthest_before(std::size_t name_class, std::uint32_t begin) const
    {
        ClassBound const& bound = classes[name_class];
        return begin == bound.latest ? bound.ends_before : std::max(bound.ends_before, bound.ends_at);
    }

    // Whether a concept of the class may begin at or after `begin`.
    bool any_from(std::size_t name_class, std::uint32_t begin) const { return classes[name_class].latest >= begin; }
};

// Measures the list's concepts but its head.
void longest_concepts(AnnotationCollection const& list, ClassBounds& bounds);

// What has_bigger_concepts answers when no concept of the list but its head
// that is named `uri` ends after `begin`: the head when it is such a concept
// and strictly contains `begin`, else null. A pass going left to right finds
// most names' concepts ended before the place.
Concept* head_containing(AnnotationCollection const& list, unsigned begin, std::string const& uri);

// The decision for a concept `uri` over [begin, end) placed in `range`.
InsertionPoint find_insertion_point(AnnotationRange const& range, unsigned begin, unsigned end, std::string const& uri);

// What find_insertion_point(find_range(place, list), begin, end, uri)
// answers, from one walk back over the run before `place` instead of one
// back and up to three forward: for the collector, whose concepts mostly
// land before a token with concepts already before it.
InsertionPoint insertion_point_before(Annotation* place, AnnotationCollection const& list, unsigned begin, unsigned end,
                                      std::string const& uri);
// The same, telling the number of concepts of the run it walked back over
// (0 when it drew the run as find_range does).
InsertionPoint insertion_point_before(Annotation* place, AnnotationCollection const& list, unsigned begin, unsigned end,
                                      std::string const& uri, std::size_t& walked);

} // namespace nox
