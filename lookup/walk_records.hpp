#pragma once
// The records of a depth-first walk over a network that backtracks by
// restoring saved input positions: the input range with its current position,
// one stack entry (a state, a cursor over the state's arcs, the position
// saved with the entry and a payload), and the stack itself. The
// part-of-speech disambiguation walks label texts with them; the rule
// matchers walk annotation lists with them.
//
// Arc cursors hold a pointer into the arcs of a graph (network_graphs.hpp),
// never into the stack: the stack may reallocate while an entry's cursor is
// in use, the graph's arcs never move.

#include "lookup/network_graphs.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nox::afst {

// A copyable cursor over the arcs of one state of `Graph`, in the graph's
// order, starting at the first arc.
template <typename Graph>
class ArcCursor {
public:
    using Arc = typename Graph::Arc;

    ArcCursor() = default;
    // A state outside the graph (-1 included) has no arcs.
    ArcCursor(Graph const& graph, std::int32_t state) { arcs_ = graph.arcs(state, count_); }

    bool done() const { return next_ >= count_; }
    Arc const& value() const { return arcs_[next_]; }
    void next() { ++next_; }
    std::size_t position() const { return next_; }

private:
    Arc const* arcs_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

// Where a walk began (`first`), the end of its range (`last`, exclusive) and
// where the next label is tested (`current`).
template <typename Position>
struct InputState {
    Position first{};
    Position last{};
    Position current{};

    bool exhausted() const { return current == last; }
};

// One entry of the depth-first stack. `state` -1 marks an entry that is done
// and only waits to be removed; `position` is the input position saved with
// the entry (restoring it is how the walk backtracks); `label` is what the
// walk records with the entry (a rule label, an output text ...).
template <typename Cursor, typename Position, typename Label>
struct StateItem {
    std::int32_t state = -1;
    Cursor arcs;
    Position position{};
    Label label{};
};

// The entries of one walk and the graph whose arcs their cursors hold.
template <typename Graph, typename Item>
struct StateStack {
    // Room kept from the start; the stack grows beyond it as needed.
    static constexpr std::size_t reserved_entries = 50;

    explicit StateStack(Graph const* graph = nullptr) : fst(graph) { items.reserve(reserved_entries); }

    Graph const* fst;
    std::vector<Item> items;
};

} // namespace nox::afst
