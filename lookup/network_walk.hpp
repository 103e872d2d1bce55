#pragma once
// The network walk behind every lexicon lookup: a depth-first search over a
// network with an explicit stack, driven by the code points of the input and
// by fixed label rules. Its users differ only in the policies they plug in:
//
//   Graph      where a state's arcs are read (CompactNetwork: prepared once
//              per network; FstGraph: an OpenFst network in place)
//   Input      where the code points come from and how positions move
//              (Utf8Input: forward over UTF-8 bytes; ReverseCodePointInput:
//              backward over decoded code points)
//   EndPolicy  which positions count as an end of match (WordEndPolicy,
//              SpaceEndPolicy, AlwasyTrueEndPolicy)
//   Collector  what a match becomes (DefaultResultCollector,
//              ResultCollectorUnsorted, EndOffsetResultCollector, or a
//              collector of the caller's own)
//   Symbols    what a label says and whether a state is final
//              (AFSTDefauldSymbolTraits: a label outside the tables is an
//              error; DefauldSymbolTraits: it reads as empty), both over
//              NetworkLabels prepared from an AFst or from a bare network
//   Limits     most loop runs and most results (NoLimits, RangeLimits,
//              StepLimits)
//   Rules      the two forms of the label rules (WordLabelRules,
//              RangeLabelRules)
//
// Label rules for one arc, in this order: an empty input text is never taken;
// "eps" and "EPS" consume nothing; a label matches the next code point when
// its first code point equals it (in the range form only for labels of at
// most 5 bytes), when it is "??" and the code point is no space, or when it is
// a character-class label that accepts the code point; a label of more than 4
// bytes beginning with '#' is walked like an epsilon into a state that is not
// final, and into a final state ends a match when it begins with "#end".
//
// The walk allocates nothing per step: stack entries hold the arc array of
// their state, an arc index, an input position and an output label, and the
// label texts are looked up in tables prepared once per network
// (PreparedNetwork, shared by every lookup over one loaded network).

#include "foundation/character_class.hpp"
#include "foundation/unicode.hpp"
#include "lookup/network_graphs.hpp"
#include "lookup/walk_policies.hpp"
#include "lookup/word_analyses.hpp"

#include <fst/fst.h>
#include <fst/vector-fst.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace nox::afst {

// ---------------------------------------------------------------------------
// The stack and the match handed to collectors

// One stack entry of the lexicon walk: a state, the arcs still to try there,
// the input position at which the walk reached it and the output label of the
// arc that led in. (The general depth-first walk record, with an arc cursor
// and a payload, is StateItem in walk_records.hpp.)
template <typename Arc, typename Position>
struct WalkEntry {
    std::int32_t state = fst::kNoStateId;
    Arc const* arcs = nullptr;
    std::size_t narcs = 0;
    std::size_t next = 0;
    Position position{};
    std::int64_t output = NetworkLabels::no_output;
    // The code point at `position` and the position after it, read once for
    // all arcs of the state, when the first arc needs it.
    std::uint32_t code_point = 0;
    bool decoded = false;
    Position after{};
    // Over a label-indexed graph: the plain arcs still to take, all of which
    // match `code_point`.
    Arc const* matched = nullptr;
    std::size_t nmatched = 0;
    // Over a range-indexed graph: the listed arcs of the state still to look
    // at (all of them until the code point is read, then those that match
    // it), and the lowest place among them; null for a scanned state.
    ListedArc const* listed = nullptr;
    ListedArc const* listed_end = nullptr;
    std::uint32_t first_listed = 0;
};

// A match as a collector sees it: the stack from the start entry up, the
// output of the arc that completed it, and where it ends.
template <typename Item, typename Input, typename Symbols>
struct WalkMatch {
    Item const* items;
    std::size_t count;
    std::int64_t final_output;
    typename Input::Position end;
    Input const& input;
    Symbols const& symbols;
};

// ---------------------------------------------------------------------------
// The walk

template <typename Graph, typename Input, typename EndPolicy, typename Collector, typename Symbols,
          typename Limits = NoLimits, typename Rules = WordLabelRules>
class ArcMatcher {
public:
    using Arc = typename Graph::Arc;
    using Position = typename Input::Position;
    using Item = WalkEntry<Arc, Position>;
    using Match = WalkMatch<Item, Input, Symbols>;
    static constexpr bool indexed = is_label_indexed<Graph>::value;
    // The index sorts plain labels by their first code point whatever their
    // length, and gives up the network's order.
    static_assert(!indexed || (!Rules::short_direct_only && Limits::max_steps == 0 && Limits::max_results == 0),
                  "a label-indexed graph serves only the unlimited word walk");
    static constexpr bool range_indexed = is_range_indexed<Graph>::value;
    // The listed arcs are those the range form's rules compare directly.
    static_assert(!range_indexed || (Rules::short_direct_only && std::is_same_v<Symbols, DefauldSymbolTraits>),
                  "a range-indexed graph serves only the range form reading missing labels as empty");

    // The stack keeps room for this many entries from the first walk on.
    static constexpr std::size_t reserved_entries = 50;

    ArcMatcher() = default;

    // Walks `network` from its start state over `input`, handing every match
    // to `collector` (which is not emptied first). Entries left by an earlier
    // walk that ended in an exception are discarded.
    void run(Graph const& network, Symbols const& symbols, Input const& input, Collector& collector,
             EndPolicy const& at_end = EndPolicy{})
    {
        stack_.clear();
        if (stack_.capacity() < reserved_entries) {
            stack_.reserve(reserved_entries);
        }
        auto const start = network.start();
        if (start == fst::kNoStateId) {
            return;
        }
        push(network, input, start, input.start(), NetworkLabels::no_output);
        std::int32_t steps = 0;
        while (!stack_.empty()) {
            if constexpr (Limits::max_steps > 0) {
                if (++steps > Limits::max_steps) {
                    break;
                }
            }
            Item& top = stack_.back();
            if constexpr (indexed) {
                if (top.nmatched != 0) {
                    Arc const& arc = *top.matched++;
                    --top.nmatched;
                    Position const after = top.after;
                    if (symbols.is_final(arc.nextstate) && at_end(input, after)) {
                        if (collect(symbols, input, collector, arc.olabel, after)) {
                            break;
                        }
                    }
                    push(network, input, arc.nextstate, after, arc.olabel);
                    continue;
                }
            }
            if constexpr (range_indexed) {
                if (top.listed != nullptr && !skip_to_listed(input, top, steps)) {
                    break;
                }
            }
            if (top.next == top.narcs) {
                stack_.pop_back();
                continue;
            }
            Arc const& arc = top.arcs[top.next++];
            Position const current = top.position;
            // A plain label is compared by its first code point; over a
            // range-indexed graph the arc holds it for the labels the range
            // form compares (the label table is not read for them).
            InputLabel const* read = nullptr;
            std::uint32_t first = 0;
            bool direct = false;
            if constexpr (range_indexed) {
                direct = arc.first != Graph::other_label;
                first = arc.first;
            }
            if (!direct) {
                read = &symbols.input(arc.ilabel);
                if (read->plain) {
                    if (Rules::short_direct_only && !read->short_label) {
                        continue;
                    }
                    direct = true;
                    first = read->first;
                }
            }
            if (direct) {
                if (input.at_end(current)) {
                    continue;
                }
                if (!top.decoded) {
                    decode(input, top);
                }
                if (first != top.code_point) {
                    if constexpr (range_indexed) {
                        if (top.listed == nullptr && !pass_unmatched(top, steps)) {
                            break;
                        }
                    }
                    continue;
                }
                Position const after = top.after;
                if (leads_to_final(symbols, arc) && at_end(input, after)) {
                    if (collect(symbols, input, collector, arc.olabel, after)) {
                        break;
                    }
                }
                push_along(network, input, arc, after);
                continue;
            }
            InputLabel const& label = *read;
            if (!label.taken) {
                continue;
            }
            if (label.epsilon) {
                if (symbols.is_final(arc.nextstate) && at_end(input, current)) {
                    if (collect(symbols, input, collector, arc.olabel, current)) {
                        break;
                    }
                }
                push(network, input, arc.nextstate, current, arc.olabel);
                continue;
            }
            if (!input.at_end(current)) {
                if (!top.decoded) {
                    decode(input, top);
                }
                std::uint32_t const d = top.code_point;
                Position const after = top.after;
                bool matches = (!Rules::short_direct_only || label.short_label) && label.first_code_point() == d;
                if (!matches && label.any) {
                    matches = d != 0x20;
                }
                if (!matches && label.char_class) {
                    matches = nox::string::check_character_class(static_cast<std::int32_t>(d), label.text);
                }
                if (matches) {
                    if (symbols.is_final(arc.nextstate) && at_end(input, after)) {
                        if (collect(symbols, input, collector, arc.olabel, after)) {
                            break;
                        }
                    }
                    push(network, input, arc.nextstate, after, arc.olabel);
                    continue;
                }
            }
            if (label.marker) {
                if (!symbols.is_final(arc.nextstate)) {
                    push(network, input, arc.nextstate, current, arc.olabel);
                } else if (label.end_marker && at_end(input, current)) {
                    if (collect(symbols, input, collector, arc.olabel, current)) {
                        break;
                    }
                    if constexpr (Rules::follow_end_marker) {
                        push(network, input, arc.nextstate, current, arc.olabel);
                    }
                }
            }
        }
        stack_.clear();
    }

private:
    static void decode(Input const& input, Item& item)
    {
        item.code_point = input.peek(item.position, item.after);
        item.decoded = true;
    }

    // Over a listed state: moves `top` to its next arc that can match (or past
    // its last arc) and counts the arcs passed as the scan would have tried
    // them, one step each; false when the step limit ends the walk first. The
    // code point is read where the scan would read it, at the first listed
    // arc.
    static bool skip_to_listed(Input const& input, Item& top, std::int32_t& steps)
    {
        auto const within_limit = [&steps](std::size_t passed) {
            if constexpr (Limits::max_steps > 0) {
                steps += static_cast<std::int32_t>(passed);
                return steps <= Limits::max_steps;
            }
            return true;
        };
        std::size_t target = top.narcs;
        if (!input.at_end(top.position)) {
            if (!top.decoded) {
                if (top.next <= top.first_listed) {
                    std::size_t const passed = top.first_listed - top.next;
                    if (!within_limit(passed)) {
                        return false;
                    }
                    top.next = top.first_listed;
                }
                decode(input, top);
                auto const matching =
                    std::equal_range(top.listed, top.listed_end, ListedArc{top.code_point, 0},
                                     [](ListedArc const& a, ListedArc const& b) { return a.first < b.first; });
                top.listed = matching.first;
                top.listed_end = matching.second;
            }
            while (top.listed != top.listed_end && top.listed->arc < top.next) {
                ++top.listed;
            }
            if (top.listed != top.listed_end) {
                target = top.listed->arc;
            }
        }
        std::size_t const passed = target - top.next;
        top.next = target;
        return within_limit(passed);
    }

    // Over a scanned state of a range-indexed graph, once its code point is
    // read: passes the following arcs the graph holds the first code point
    // of and that do not match it, one step each as the scan would count
    // them (they would read nothing new: the input was read past them); false
    // when the step limit ends the walk first.
    static bool pass_unmatched(Item& top, std::int32_t& steps)
    {
        std::size_t next = top.next;
        std::uint32_t const code_point = top.code_point;
        while (next != top.narcs) {
            std::uint32_t const first = top.arcs[next].first;
            if (first == code_point || first == Graph::other_label) {
                break;
            }
            ++next;
        }
        std::size_t const passed = next - top.next;
        top.next = next;
        if constexpr (Limits::max_steps > 0) {
            steps += static_cast<std::int32_t>(passed);
            return steps <= Limits::max_steps;
        }
        return true;
    }

    // Whether `arc` leads into a final state (over a range-indexed graph the
    // arc says so).
    static bool leads_to_final([[maybe_unused]] Symbols const& symbols, Arc const& arc)
    {
        if constexpr (range_indexed) {
            return arc.next_final != 0;
        } else {
            return symbols.is_final(arc.nextstate);
        }
    }

    // The entry of the target of `arc`, reached at `position`.
    void push_along(Graph const& network, [[maybe_unused]] Input const& input, Arc const& arc, Position position)
    {
        if constexpr (range_indexed) {
            push_after(network, arc, position);
        } else {
            push(network, input, arc.nextstate, position, arc.olabel);
        }
    }

    // Over a range-indexed graph: the entry of the target of `arc`, its arcs
    // read from the arc itself.
    void push_after(Graph const& network, Arc const& arc, Position position)
    {
        // Made in place: the entry is large, a copy costs as much as filling it.
        Item& item = stack_.emplace_back();
        item.state = arc.nextstate;
        item.arcs = network.arcs_after(arc, item.narcs);
        item.position = position;
        item.output = arc.olabel;
        if (item.narcs >= Graph::min_listed_arcs) {
            item.listed = network.listed(item.state, item.listed_end, item.first_listed);
        }
    }

    void push(Graph const& network, [[maybe_unused]] Input const& input, std::int32_t state, Position position,
              std::int64_t output)
    {
        Item& item = stack_.emplace_back();
        item.state = state;
        // An arc into no state (or past the last one) leads nowhere.
        item.arcs = network.arcs(state, item.narcs);
        item.position = position;
        item.output = output;
        if constexpr (range_indexed) {
            if (item.narcs >= Graph::min_listed_arcs) {
                item.listed = network.listed(state, item.listed_end, item.first_listed);
            }
        }
        if constexpr (indexed) {
            // The code point is read only where a plain arc would read it.
            if (network.has_plain_arcs(state) && !input.at_end(position)) {
                decode(input, item);
                item.matched = network.plain_arcs(state, item.code_point, item.nmatched);
            }
        }
    }

    // Hands one match to the collector; true when the walk must stop because
    // the collector holds as many results as the limit allows.
    bool collect(Symbols const& symbols, Input const& input, Collector& collector, std::int64_t final_output,
                 Position end)
    {
        collector.collect(Match{stack_.data(), stack_.size(), final_output, end, input, symbols});
        if constexpr (Limits::max_results > 0) {
            return collector.size() >= Limits::max_results;
        }
        return false;
    }

    std::vector<Item> stack_;
};

// A walk bound to one graph, its label tables and a collector: `match` walks
// one text forward from the start state (the stack emptied first, the
// collector not) and hands every match to the collector. BaseMatcher reads
// labels as a symbol-table search does; AFSTBaseMatcher reads them as the
// word walk does (a label outside the tables is an error).
template <typename Graph, typename Collector, typename Symbols = DefauldSymbolTraits,
          typename EndPolicy = WordEndPolicy>
class BaseMatcher {
public:
    BaseMatcher(Graph const& graph, NetworkLabels const& labels, Collector& collector)
        : graph_(&graph), symbols_(labels), collector_(&collector)
    {}

    void match(char const* begin, char const* end) { walk_.run(*graph_, symbols_, Utf8Input{begin, end}, *collector_); }
    void match(std::string const& text) { match(text.data(), text.data() + text.size()); }

private:
    Graph const* graph_;
    Symbols symbols_;
    Collector* collector_;
    ArcMatcher<Graph, Utf8Input, EndPolicy, Collector, Symbols> walk_;
};

template <typename Graph, typename Collector>
using AFSTBaseMatcher = BaseMatcher<Graph, Collector, AFSTDefauldSymbolTraits>;

// ---------------------------------------------------------------------------
// Collectors

namespace detail {

// The word walk's result text: the outputs from the start entry up, then the
// final output, with "eps" contributing nothing, "input" giving the whole
// input up to the match end (only as the first text), "in" copying the input
// code point at a running position, and every other output moving that
// position one code point on.
template <typename Match>
void word_walk_text(Match const& match, std::string& text)
{
    text.clear();
    Utf8Input const& input = match.input;
    char const* running = input.begin;
    auto step = [&]() {
        Utf8Input::Position after{};
        input.peek(running, after);
        running = after;
    };
    auto apply = [&](OutputLabel const& output, bool last) {
        switch (output.kind) {
        case OutputLabel::blank:
        case OutputLabel::epsilon:
            return;
        case OutputLabel::copy_input:
            if (text.empty()) {
                text.assign(input.begin, match.end);
            }
            return;
        case OutputLabel::copy_one:
            if (running != input.end) {
                Utf8Input::Position after{};
                std::uint32_t const cp = input.peek(running, after);
                nox::string::append_utf8(text, cp);
                running = after;
            }
            return;
        case OutputLabel::plain:
            text.append(output.text);
            if (!last && running != input.end) {
                step();
            }
            return;
        }
    };
    for (std::size_t i = 0; i < match.count; ++i) {
        apply(match.symbols.output(match.items[i].output), false);
    }
    apply(match.symbols.output(match.final_output), true);
}

// The range form of the result text: every output but "eps", in order. An
// entry reached by no arc (the start entry) and empty texts add nothing, so
// they are passed over without reading the tables or calling append.
template <typename Match>
void concatenated_text(Match const& match, std::string& text)
{
    text.clear();
    auto const add = [&](std::int64_t label) {
        if (label == NetworkLabels::no_output) {
            return;
        }
        OutputLabel const& output = match.symbols.output(label);
        if (output.kind != OutputLabel::epsilon && !output.text.empty()) {
            text.append(output.text);
        }
    };
    for (std::size_t i = 0; i < match.count; ++i) {
        add(match.items[i].output);
    }
    add(match.final_output);
}

} // namespace detail

// The word walk's results: distinct texts in ascending byte order, added to
// analyses the caller keeps (and empties when it wants).
class DefaultResultCollector {
public:
    DefaultResultCollector(WordAnalyses& results, std::string& scratch) : results_(&results), scratch_(&scratch) {}

    template <typename Match>
    void collect(Match const& match)
    {
        detail::word_walk_text(match, *scratch_);
        results_->insert(*scratch_);
    }
    std::size_t size() const { return results_->size(); }

private:
    WordAnalyses* results_;
    std::string* scratch_;
};

// The word walk's texts in the order found, duplicates included, appended to
// a list the caller owns.
class ResultCollectorUnsorted {
public:
    explicit ResultCollectorUnsorted(std::vector<std::string>& results) : results_(&results) {}

    template <typename Match>
    void collect(Match const& match)
    {
        results_->emplace_back();
        detail::word_walk_text(match, results_->back());
    }
    std::size_t size() const { return results_->size(); }

private:
    std::vector<std::string>* results_;
};

// (end offset, text) pairs in the order found; the offset is the input's
// offset of the match end, the text every output but "eps". Cleared, it keeps
// its pairs and their texts' storage for the next walk.
class EndOffsetResultCollector {
public:
    using Result = std::pair<std::int32_t, std::string>;

    template <typename Match>
    void collect(Match const& match)
    {
        if (used_ == results_.size()) {
            results_.emplace_back();
        }
        Result& result = results_[used_++];
        result.first = match.input.offset(match.end);
        detail::concatenated_text(match, result.second);
    }
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    Result const* begin() const { return results_.data(); }
    Result const* end() const { return results_.data() + used_; }
    void clear() { used_ = 0; }
    std::vector<Result> take()
    {
        results_.resize(used_);
        std::vector<Result> out = std::move(results_);
        results_.clear();
        used_ = 0;
        return out;
    }

private:
    std::vector<Result> results_; // the first used_ hold this walk's results
    std::size_t used_ = 0;
};

// ---------------------------------------------------------------------------
// The walks this subsystem runs

// Word walk: a whole word, results sorted and distinct.
template <typename Graph>
using WordWalk = ArcMatcher<Graph, Utf8Input, WordEndPolicy, DefaultResultCollector, AFSTDefauldSymbolTraits>;
// Range walk: from the first byte of a range to its end or a space before it.
// Every output found is kept (a lexicon may give one word many names); the
// step limit bounds the walk.
template <typename Graph>
using RangeWalk = ArcMatcher<Graph, ReachingUtf8Input, ReachingSpaceEndPolicy, EndOffsetResultCollector,
                             DefauldSymbolTraits, StepLimits, RangeLabelRules>;
// Endings walk: backward over a word's code points, a match at every final state.
template <typename Graph>
using EndingsWalk = ArcMatcher<Graph, ReverseCodePointInput, AlwasyTrueEndPolicy, EndOffsetResultCollector,
                               DefauldSymbolTraits, RangeLimits, RangeLabelRules>;

} // namespace nox::afst
