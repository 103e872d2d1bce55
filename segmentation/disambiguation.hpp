#pragma once
// Rule-based part-of-speech disambiguation, two passes over a document:
//   auto_disambiguate  drops surplus compound readings, leaving a chain of
//                      readings with falling component counts;
//   disambiguate       scores every reading of every ambiguous token with the
//                      language's postagger network and keeps the readings
//                      of the highest weight.
//
// The postagger network is walked depth first, in the order it stores its
// arcs, over a reading's part-of-speech text. Input labels:
//   "eps", "EPS"        consume nothing
//   a character         consumes the current code point when the label's
//                       first code point equals it (tried for every label
//                       but the epsilons, so a move label beginning with '-'
//                       consumes a '-' in the text)
//   "+p1", "-s2", "+m1?prop"
//                       otherwise: a move to the token that many places after
//                       (+) or before (-) the scored token, whose part-of-
//                       speech texts (p) or stems (s) the walk goes on over,
//                       or which must carry the property named from the fifth
//                       character on (m)
// Output labels "#<number>" add that number to the score of every path
// through them; the weight of a reading becomes the score of the first path
// accepted.
//
// The walk's stack is capped (max_depth): a postagger with an epsilon or
// move cycle would otherwise grow it without bound; deeper paths are dropped
// with one error log per pass. For the same reason one token's walk examines
// at most max_steps arcs.

#include "document/annotation.hpp"
#include "lookup/network_graphs.hpp"
#include "lookup/walk_records.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nox::afst {
class AFst;
} // namespace nox::afst

namespace nox::core {
class MorphData;
} // namespace nox::core

namespace nox::disambiguation {

// What the labels of one postagger network say to the walk, worked out once.
class LabelTable {
public:
    struct Input {
        std::string_view text;
        std::uint32_t first = 0;   // first code point (one-byte labels: the byte)
        bool epsilon = false;      // "eps" or "EPS"
        bool has_first = false;    // not empty
        bool first_valid = false;  // `first` decoded; else comparing raises the utf8:: error
        bool move = false;         // three bytes or more, beginning with '+' or '-'
        bool bad_property = false; // an 'm' move shorter than four bytes
        char kind = 0;             // move kind: 'p', 's', 'm' or anything else
        int distance = 0;
        std::string property; // an 'm' move's property name
    };
    struct Output {
        std::string_view text;
        double score = 0.0; // the number after a leading '#', else 0
    };

    explicit LabelTable(afst::AFst const& network);

    // Labels outside the tables raise std::out_of_range.
    Input const& input(std::int32_t label) const { return inputs_.at(static_cast<std::uint32_t>(label)); }
    Output const& output(std::int32_t label) const { return outputs_.at(static_cast<std::uint32_t>(label)); }
    // The payload of a walk's first entry: an empty text.
    static Output const* empty_output();

private:
    std::vector<Input> inputs_;
    std::vector<Output> outputs_;
};

// Scores the readings of the ambiguous tokens of a document. Built once per
// pass; `reset` per sentence; per ambiguous token `operator()` and then
// `remove_irrelevant`.
class Engine {
public:
    using Position = AnnotationCollection::RawPtrIterator;

    // Deepest stack, and most arcs examined for one token.
    static constexpr std::size_t max_depth = 1000;
    static constexpr std::size_t max_steps = 1u << 20;

    // The lookups' postagger network, which must be there (nox::Exception
    // otherwise).
    explicit Engine(core::MorphData const& lookups);
    // A postagger network directly.
    explicit Engine(afst::AFst const& postagger);

    // The sentence whose tokens follow; empties the stack and scores.
    void reset(AnnotationCollection const* sentence);
    // Scores every reading of the token at `token` and rewrites its weight
    // (unchanged when no path accepts the reading).
    void operator()(Position token);
    // Drops the token's readings whose weight is below the highest.
    void remove_irrelevant(Position token);

private:
    // The network's arcs laid out once per pass: a state's arcs are one index
    // step away, in the network's order.
    using Graph = afst::CompactNetwork;
    using Arc = Graph::Arc;
    using Text = char const*;
    using InputState = afst::InputState<Text>;
    using Item = afst::StateItem<afst::ArcCursor<Graph>, Text, LabelTable::Output const*>;

    // Examines the arc just taken from the top entry.
    void check(Arc const& arc, InputState& input);
    // A move of `distance` tokens from the anchor over `arc`.
    void match(int distance, Arc const& arc, LabelTable::Input const& in, LabelTable::Output const& out);
    // The walk loop, until the stack is back to `depth`.
    void continue_matching(std::size_t depth, InputState& input);
    // Removes the top entry; the input goes back to the position saved with
    // the entry below.
    void pop(InputState& input);
    bool is_final(std::int32_t state) const;
    // Appends the score of the path on the stack followed by `out`.
    void collect_result(LabelTable::Output const& out);
    void push(std::int32_t state, Text position, LabelTable::Output const* out);
    // Sub-walk of a move over one text.
    void walk_text(std::int32_t state, Text begin, Text end, LabelTable::Output const* out, std::size_t depth);

    AnnotationCollection const* sentence_ = nullptr;
    afst::AFst const* network_;
    Graph graph_;
    LabelTable labels_;
    afst::StateStack<Graph, Item> stack_;
    Position anchor_;
    Position target_;
    std::vector<double> scores_;
    std::size_t steps_ = 0;
    bool stopped_ = false; // the token's step budget ran out
    bool depth_logged_ = false;
    bool steps_logged_ = false;
};

// The scoring pass over the top-level sentences of `document`.
void disambiguate(AnnotationCollection const& document, afst::AFst const& postagger);
void score_document(Engine& engine, AnnotationCollection const& document);
// The compound pass over the top-level sentences (and tokens) of `document`.
void auto_disambiguate(AnnotationCollection const& document);

} // namespace nox::disambiguation

namespace nox {

class Blackboard;

// The passes over a document as the analyzer runs them (auto_disambiguate
// first), when its lookups hold a postagger network and the option
// "disambiguate" is true. Without a postagger, disambiguate changes nothing.
// Both always return true.
bool disambiguate(Blackboard& blackboard);
bool auto_disambiguate(Blackboard& blackboard);

} // namespace nox
