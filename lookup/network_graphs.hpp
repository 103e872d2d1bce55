#pragma once
// Graphs: where the network walk (network_walk.hpp) reads a state's arcs. An
// arc has `ilabel`, `olabel` and `nextstate`.
//
//   CompactNetwork       a network's arcs in one array, in the network's order
//   LabelIndexedNetwork  the word walk's array, plain labels sorted by their
//                        first code point
//   FstGraph             an OpenFst network read in place

#include <fst/fst.h>
#include <fst/vector-fst.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace nox::afst {

using StdVectorFst = fst::VectorFst<fst::StdArc>;

class NetworkLabels;

// A network's arcs laid out once in one array, state after state: a state's
// arcs are found with one index step instead of OpenFst's pointer per state,
// which keeps a walk through a large lexicon to about one cache miss per
// state. Weights are not kept (lexicon walks ignore them).
class CompactNetwork {
public:
    struct Arc {
        std::int32_t ilabel;
        std::int32_t olabel;
        std::int32_t nextstate;
    };
    using StateId = std::int32_t;

    explicit CompactNetwork(StdVectorFst const& network);

    CompactNetwork(CompactNetwork const&) = delete;
    CompactNetwork& operator=(CompactNetwork const&) = delete;

    StateId start() const { return start_; }
    // The arcs of `state` in the network's order; none for a state outside
    // the network.
    Arc const* arcs(StateId state, std::size_t& count) const
    {
        // State -1 (no state) reads as 2^32 - 1; counted in 64 bits, it lies
        // outside the network like every other state past the last.
        std::size_t const index = static_cast<std::uint32_t>(state);
        if (index + 1 >= offsets_.size()) {
            count = 0;
            return nullptr;
        }
        count = offsets_[index + 1] - offsets_[index];
        return arcs_.data() + offsets_[index];
    }
    std::size_t num_states() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
    std::size_t num_arcs() const { return arcs_.size(); }

private:
    StateId start_ = fst::kNoStateId;
    std::vector<std::uint32_t> offsets_; // state s: arcs_[offsets_[s], offsets_[s + 1])
    std::vector<Arc> arcs_;
};

// One arc of a state as the range walk's index lists it: the first code
// point of its label and the arc's place among the state's arcs.
struct ListedArc {
    std::uint32_t first;
    std::uint32_t arc;
};

// The range walk's graph: the arcs in an array of its own, and for each state
// with many arcs whose every label is either plain and of at most 5 bytes or
// one the range walk never takes (an empty text, a longer plain label, a
// label outside the tables), its plain arcs listed by first code point and
// then by place. The walk goes straight to the arcs able to match the next
// code point and counts the arcs it passes as tried, so that its matches,
// their order and its step count are those of the scan over the arc array
// (which serves every other state).
//
// Each arc carries what the walk needs next without another look-up: the
// first code point of a plain label of at most 5 bytes (the one comparison
// the range walk makes for it, so the label table is read only for the rare
// other labels), and where the arcs of its target state lie and whether that
// state is final. A step of the walk then reads one place of memory, the
// target's arcs, instead of the state offsets, the arcs, the label table and
// the final bits.
class RangeIndexedNetwork {
public:
    struct Arc {
        std::int32_t ilabel;
        std::int32_t olabel;
        std::int32_t nextstate;
        std::uint32_t first;      // see `other_label`
        std::uint32_t next_begin; // the target's arcs: [next_begin, next_begin + next_count)
        std::uint32_t next_count : 31;
        std::uint32_t next_final : 1; // the target is a final state
    };
    using StateId = CompactNetwork::StateId;
    static constexpr bool range_indexed = true;
    // States with fewer arcs are scanned: a scan beats the search there.
    static constexpr std::size_t min_listed_arcs = 8;
    // `first` of an arc whose label the walk must read from the tables: not
    // plain, longer than 5 bytes, or outside the tables. (No code point has
    // this value.)
    static constexpr std::uint32_t other_label = 0xFFFFFFFFu;

    // Reads the labels and final states as the range walk does (a label
    // outside the tables is empty). Both arguments must outlive this object.
    RangeIndexedNetwork(CompactNetwork const& network, NetworkLabels const& labels);

    RangeIndexedNetwork(RangeIndexedNetwork const&) = delete;
    RangeIndexedNetwork& operator=(RangeIndexedNetwork const&) = delete;

    StateId start() const { return network_->start(); }
    Arc const* arcs(StateId state, std::size_t& count) const
    {
        std::size_t const index = static_cast<std::uint32_t>(state);
        if (index + 1 >= spans_.size()) {
            count = 0;
            return nullptr;
        }
        count = spans_[index + 1].arcs - spans_[index].arcs;
        return arcs_.data() + spans_[index].arcs;
    }
    // The arcs of the target of `arc` (none when it leads nowhere).
    Arc const* arcs_after(Arc const& arc, std::size_t& count) const
    {
        count = arc.next_count;
        return arcs_.data() + arc.next_begin;
    }
    // The listed arcs of `state` (null when the state is scanned); `first_arc`
    // receives the lowest place among them.
    ListedArc const* listed(StateId state, ListedArc const*& end, std::uint32_t& first_arc) const
    {
        std::size_t const index = static_cast<std::uint32_t>(state);
        if (index + 1 >= spans_.size() || spans_[index].begin == spans_[index + 1].begin) {
            return nullptr;
        }
        first_arc = spans_[index].first_arc;
        end = listed_.data() + spans_[index + 1].begin;
        return listed_.data() + spans_[index].begin;
    }

private:
    struct Span {
        std::uint32_t begin;     // state s: listed_[begin, next state's begin)
        std::uint32_t first_arc; // the lowest place among them
        std::uint32_t arcs;      // state s: arcs_[arcs, next state's arcs)
    };
    CompactNetwork const* network_;
    std::vector<Span> spans_;
    std::vector<ListedArc> listed_;
    std::vector<Arc> arcs_;
};

// The arc array of the word walk: a state's arcs with a plain input label
// (InputLabel::plain, read from the tables the index was made with) sorted by
// the label's first code point, so that the arcs able to match the next code
// point are found by a binary search instead of trying every arc of the
// state; its other arcs (epsilons, markers, classes, "??", labels outside the
// tables) are kept in the network's order and tried one by one. Only the word
// walk reads it: it collects every match whatever the order of the arcs,
// whereas the walks with limits or keeping the first match found need the
// network's order (CompactNetwork).
class LabelIndexedNetwork {
public:
    struct Arc {
        std::int32_t ilabel;
        std::int32_t olabel;
        std::int32_t nextstate;
        std::uint32_t first; // the first code point of a plain label
    };
    using StateId = std::int32_t;
    static constexpr bool label_indexed = true;

    // Throws nox::Exception for a network of more than 2^32 - 1 arcs.
    LabelIndexedNetwork(StdVectorFst const& network, NetworkLabels const& labels);

    LabelIndexedNetwork(LabelIndexedNetwork const&) = delete;
    LabelIndexedNetwork& operator=(LabelIndexedNetwork const&) = delete;

    StateId start() const { return start_; }
    // The arcs of `state` without a plain label, in the network's order;
    // none for a state outside the network.
    Arc const* arcs(StateId state, std::size_t& count) const
    {
        std::size_t const index = static_cast<std::uint32_t>(state);
        if (index + 1 >= spans_.size()) {
            count = 0;
            return nullptr;
        }
        count = spans_[index].plain - spans_[index].begin;
        return arcs_.data() + spans_[index].begin;
    }
    // Whether `state` has arcs with a plain label (false outside the network).
    bool has_plain_arcs(StateId state) const
    {
        std::size_t const index = static_cast<std::uint32_t>(state);
        return index + 1 < spans_.size() && spans_[index].plain != spans_[index + 1].begin;
    }
    // The arcs of `state` whose plain label begins with `code_point`.
    Arc const* plain_arcs(StateId state, std::uint32_t code_point, std::size_t& count) const;

    std::size_t num_states() const { return spans_.empty() ? 0 : spans_.size() - 1; }
    std::size_t num_arcs() const { return arcs_.size(); }

private:
    // State s: other arcs [begin, plain), plain arcs [plain, next state's begin).
    struct Span {
        std::uint32_t begin;
        std::uint32_t plain;
    };
    StateId start_ = fst::kNoStateId;
    std::vector<Span> spans_;
    std::vector<Arc> arcs_;
};

// Whether the graph indexes its arcs by label (LabelIndexedNetwork).
template <typename Graph, typename = void>
struct is_label_indexed : std::false_type {};
template <typename Graph>
struct is_label_indexed<Graph, std::void_t<decltype(Graph::label_indexed)>> : std::bool_constant<Graph::label_indexed> {
};

// Whether the graph lists arcs for the range walk (RangeIndexedNetwork).
template <typename Graph, typename = void>
struct is_range_indexed : std::false_type {};
template <typename Graph>
struct is_range_indexed<Graph, std::void_t<decltype(Graph::range_indexed)>> : std::bool_constant<Graph::range_indexed> {
};

// An OpenFst network read in place, for walks over networks that nobody
// prepared (one walk per network, or networks made on the fly).
class FstGraph {
public:
    using Arc = fst::StdArc;
    using StateId = Arc::StateId;

    explicit FstGraph(StdVectorFst const& network) : network_(&network), num_states_(network.NumStates()) {}

    StateId start() const { return network_->Start(); }
    Arc const* arcs(StateId state, std::size_t& count) const
    {
        if (state < 0 || state >= num_states_) {
            count = 0;
            return nullptr;
        }
        fst::ArcIteratorData<Arc> data;
        network_->InitArcIterator(state, &data);
        count = data.narcs;
        return data.arcs;
    }

private:
    StdVectorFst const* network_;
    StateId num_states_;
};

} // namespace nox::afst
