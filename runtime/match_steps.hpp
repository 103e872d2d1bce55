#pragma once
// What the two rule matchers share: the tests of annotation kinds, the
// token step, the search of a concept's end marker, the (annotation, label)
// pairs a stack contributes to a match, and the bound every start of a walk
// shares.

#include "document/annotation.hpp"
#include "runtime/matcher_interface.hpp"
#include "runtime/rule_tests.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

namespace nox::matcher::steps {

inline bool is_token(Annotation const* annotation)
{
    return annotation->type == annotation_token;
}
inline bool is_concept(Annotation const* annotation)
{
    return annotation->type == annotation_concept;
}
inline bool is_end_marker(Annotation const* annotation)
{
    return annotation->type == annotation_end;
}
// Where a rule may start, and what a gap may stop at.
inline bool is_token_or_concept(Annotation const* annotation)
{
    return is_token(annotation) || is_concept(annotation);
}

// Annotation::has for an annotation known to be a token or a concept,
// without the virtual call (the walks ask it at nearly every step).
inline bool token_has(Annotation const* token, std::uint32_t id)
{
    return static_cast<Token const*>(token)->Token::has(id);
}
inline bool concept_has(Annotation const* concept_, std::uint32_t id)
{
    return static_cast<Concept const*>(concept_)->Concept::has(id);
}

// The first concept the marker lists that carries `id` (deleted concepts
// carry none); null when there is none.
inline Concept* listed_concept(Annotation const* marker, std::uint32_t id)
{
    for (Annotation* listed : static_cast<EndAnnotation const*>(marker)->concepts) {
        if (concept_has(listed, id)) {
            return static_cast<Concept*>(listed);
        }
    }
    return nullptr;
}

// The first token from `at` on, or `last` when the list reaches it first:
// what stepping `at` until a token finds. Only a token stops the search, so
// the annotations before one are passed by their type alone, without the
// position's test for a deleted concept at each (a concept's flags lie a
// cache line away from its type and its link).
inline Position next_token(Position const& at, Position const& last)
{
    Annotation* const stop = *last.base();
    FilterDeletedConcepts const kept;
    for (Annotation* annotation = *at.base();; annotation = annotation->next) {
        // A position never stands on a deleted concept: `last` is met only
        // at an annotation it may stand on.
        if (annotation == stop && (annotation == nullptr || kept(annotation))) {
            return last;
        }
        if (annotation == nullptr || is_token(annotation)) {
            return make_position(annotation, *at.end());
        }
    }
}

// The token step of TK (`id` given) and ANYTK (`id` null). Anchored, the
// token must stand at `current`; otherwise the next token from `current` on
// is taken. On success `anchored` becomes false, `pushed` receives the
// position to record (the token for TK, where the search began for ANYTK) and
// `current` moves past the token; on failure `current` is left as it was.
// `on_token_reached` is called once the search stands on a token (the full
// matcher's switch to trying every concept), or at once when anchored.
template <typename Position, typename OnTokenReached>
bool take_token(Position& current, Position const& last, bool& anchored, std::uint32_t const* id, Position& pushed,
                OnTokenReached&& on_token_reached)
{
    Position at = current;
    if (anchored) {
        on_token_reached();
        if (at == last || !is_token(*at)) {
            return false;
        }
    } else {
        at = next_token(at, last);
        if (at == last) {
            return false;
        }
        on_token_reached();
    }
    if (id != nullptr && !token_has(*at, *id)) {
        return false;
    }
    anchored = false;
    pushed = id != nullptr ? at : current;
    current = ++at;
    return true;
}

// The first annotation from `current` on that is no end marker, when it is a
// concept; `last` otherwise.
template <typename Position>
Position first_concept_after_markers(Position current, Position const& last)
{
    while (current != last && is_end_marker(*current)) {
        ++current;
    }
    return current != last && is_concept(*current) ? current : last;
}

// Appends to `match` the (annotation, label) pairs of the stack entries whose
// labels are capture labels, bottom to top; `expand` is called for the other
// entries (the full matcher's stored concept insides).
template <typename Items, typename Match, typename Expand>
void append_captures(Items const& items, Match& match, Expand&& expand)
{
    for (auto const& item : items) {
        if (is_capture_group(item.label)) {
            match.emplace_back(*item.position, item.label);
        } else {
            expand(item.label);
        }
    }
}

// One start of a walk and the walks nested in it (gaps, concept insides,
// negations): every step of any of them counts against `step_limit`, and no
// more than `depth_limit` walks run inside one another. Reaching either
// ends the start; what was matched before stays.
struct StartBudget {
    static constexpr std::uint64_t step_limit = 1000000;
    static constexpr unsigned depth_limit = 256;

    void reset()
    {
        steps = 0;
        depth = 0;
        exhausted = false;
    }
    // Counts one step; false once the budget is used up.
    bool step()
    {
        if (++steps > step_limit) {
            exhausted = true;
        }
        return !exhausted;
    }
    // Enters a nested walk; false (and the start ends) beyond the depth limit.
    bool enter()
    {
        if (++depth > depth_limit) {
            exhausted = true;
        }
        return !exhausted;
    }
    void leave() { --depth; }

    std::uint64_t steps = 0;
    unsigned depth = 0;
    bool exhausted = false;
};

// The ATT test of a rule (rule_tests.hpp). A regular expression failing on
// the document's text (its complexity limit) becomes a nox::Exception naming
// the rule; other errors pass unchanged.
bool attribute_test_of(std::string const& rule_id, AttributeCondition const& condition, Concept const* remembered,
                       StateStack const& stack);

// Writes "invalid id_type: " and the kind in lower-case hexadecimal, with a
// newline, to standard output and flushes it.
void report_invalid_kind(std::uint32_t kind);

// A match record taken from `spare` (empty, its memory kept), or a new one:
// once a matcher has been used, recording a match allocates nothing.
inline Match reused_match(Matches& spare)
{
    if (spare.empty()) {
        return Match();
    }
    Match match = std::move(spare.back());
    spare.pop_back();
    match.clear();
    return match;
}

// Empties `results`, keeping the memory of each match in `spare`.
inline void recycle_matches(Matches& results, Matches& spare)
{
    for (Match& match : results) {
        spare.push_back(std::move(match));
    }
    results.clear();
}

} // namespace nox::matcher::steps
