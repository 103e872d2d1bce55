#pragma once
// What the two rule matchers share: the abstract matcher, positions over a
// sentence's annotation list that pass over deleted concepts, the label
// predicates, the records of the depth-first walk over a rule network, the
// shape of a result and the result limit.
//
// A rule network's labels are 32 bits, the kind in the top byte and an id or
// a symbol number in the low 24 bits (compiler/builder/rule_labels.hpp).
// Token and concept labels are compared with the ids the id stream stores in
// the annotations (Annotation::has with the label's low 24 bits).

#include "compiler/builder/rule_labels.hpp"
#include "document/annotation.hpp"
#include "lookup/network_graphs.hpp"
#include "lookup/walk_records.hpp"

#include <boost/iterator/filter_iterator.hpp>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox {
class RuleInterface;
}

namespace nox::matcher {

namespace labels = nox::compiler::labels;

// No label.
inline constexpr std::uint32_t invalid_id = 0xFFFFFFFFu;

// Keeps every annotation but a deleted concept.
struct FilterDeletedConcepts {
    bool operator()(Annotation const* annotation) const
    {
        return annotation->type != annotation_concept || !static_cast<Concept const*>(annotation)->is_deleted();
    }
};

// A position in a sentence's list: the annotation (`*position`; null at the
// list's end) and the end it stops at. Made over (annotation, end), it moves
// on to the first annotation that is no deleted concept; incrementing does
// the same from the next one.
using Position = boost::filter_iterator<FilterDeletedConcepts, AnnotationCollection::RawPtrIterator>;

// The position of `annotation` in a list ending at `end` (null: the list's
// end).
inline Position make_position(Annotation* annotation, Annotation* end = nullptr)
{
    return Position(FilterDeletedConcepts(), AnnotationCollection::RawPtrIterator(annotation),
                    AnnotationCollection::RawPtrIterator(end));
}
// The first position of the list and its end.
inline Position begin_position(AnnotationCollection const& list)
{
    return make_position(list.head);
}
inline Position end_position()
{
    return make_position(nullptr);
}

// One match: (annotation, label) pairs in walk order, the labels CAPBEG,
// CAPEND and '@' attribute-text labels; the annotation is the one at the
// position saved for the label.
using MatchPair = std::pair<Annotation*, std::uint32_t>;
using Match = std::vector<MatchPair>;
// Every match found, duplicates included, in the order found.
using Matches = std::vector<Match>;

class MatcherInterface {
public:
    // Tries the rule starting at `first` only, over [first, last). Anchored:
    // the rule's first element must match exactly at `first`; otherwise the
    // first token test may pass over concepts and end markers before the next
    // token. A `first` that is neither a token nor a concept (an end marker)
    // starts no match. Appends to the result.
    virtual void match_location(Position const& first, Position const& last, bool anchored) = 0;
    // Tries the rule starting at every position of [first, last); appends.
    virtual void match(Position const& first, Position const& last) = 0;
    // The text of input symbol `n` of the rule's network; std::out_of_range
    // for a negative `n` or one past the symbols.
    virtual std::string const* input_symbol(int n) const = 0;
    virtual Matches const& matches() const = 0;
    // Empties the result and the walk, for the next use.
    virtual void clear() = 0;
    // The token id an anchored match must find at `first`, which must then
    // be a token, when the rule begins with such a test (after capture
    // starts only): where it fails, match_location finds nothing and changes
    // nothing but what clear() resets. Null when the rule begins otherwise.
    virtual std::uint32_t const* anchored_first_token() const { return nullptr; }
    // The concept id an anchored match must find at `first` when the rule
    // begins with a concept test (after capture starts only): `first` must
    // be a concept, and one of the concepts standing together from it (until
    // a token, a marker or `last`) must carry the id; where none does,
    // match_location finds nothing and changes nothing but what clear()
    // resets. Null when the rule begins otherwise.
    virtual std::uint32_t const* anchored_first_concept() const { return nullptr; }
    // The token id every start of match() needs (the start must be a token
    // carrying it), or null when match() may start elsewhere.
    virtual std::uint32_t const* start_token() const { return nullptr; }
    // What match() does over [first position, last), at the tokens
    // [first, stop) only: they must be every token of that span carrying
    // start_token(), in list order. Only for a matcher with a start token
    // (std::logic_error otherwise).
    virtual void match_tokens(Token* const* first, Token* const* stop, Position const& last);
    virtual ~MatcherInterface() = default;
};

// Label predicates; each is false for invalid_id.
// label & 0x30000000 == 0x30000000 (CNCPT_BEG, and CAPEND, 0xB0 ...).
bool is_concept_begin(std::uint32_t const& label);
// label & 0x60000000 == 0x60000000 (CAPBEG, CAPEND ...), or a LABLE label.
bool is_capture_group(std::uint32_t const& label);
bool is_capture_group_begin(std::uint32_t const& label);
bool is_capture_group_end(std::uint32_t const& label);
// label & 0xB0000000 == 0xB0000000: a stored sub-walk.
bool is_submatcher(std::uint32_t const& label);

// Writes the name of a label kind ("TK", "ANYTK", "QEL_NEGATION_END" ...) for
// a kind value with zero low bits; any other value "NEED MAPPING:x" and the
// value in lower-case hexadecimal (the stream is left in hexadecimal mode).
namespace forward {
void print_type_string(std::ostream& out, unsigned kind);
}

// VELMOR_MAX_RESULTS (default 100), read once per process: the matches a
// matcher collects at most in one sentence. A value that is no whole number
// of at least 1 gives the default, with a warning through the logger.
int get_velmor_max_results();
// Whether VELMOR_DEBUG_MAX_RESULTS (default 0) is non-zero; changes nothing.
bool debug_velmor_max_results();
// The limit as read once per process.
int max_results();
// A matcher stopped at the limit with starts left untried: a warning
// through the logger, once per rule (`reported` is the rule's flag).
void report_result_limit(std::atomic<bool>& reported, std::string const& rule_id);

// The walk records of both matchers: arcs read from the rule's arc array
// (made once per rule at load), positions over the annotation list, the
// label recorded with an entry.
// (Inside nox::matcher, `afst` names nox::matcher::afst: write ::nox::afst.)
using RuleGraph = ::nox::afst::CompactNetwork;
using ArcCursor = ::nox::afst::ArcCursor<RuleGraph>;
using InputState = ::nox::afst::InputState<Position>;
using StateItem = ::nox::afst::StateItem<ArcCursor, Position, std::uint32_t>;
using StateStack = ::nox::afst::StateStack<RuleGraph, StateItem>;

} // namespace nox::matcher

// The matcher factories; each gives a new matcher over `rule`, which must be
// a rule of the factory's form (made by make_rule).
namespace nox::matcher::afst {
std::shared_ptr<MatcherInterface> make_matcher(nox::RuleInterface const* rule);
}
namespace nox::matcher::forward {
std::shared_ptr<MatcherInterface> make_matcher(nox::RuleInterface const* rule);
}
