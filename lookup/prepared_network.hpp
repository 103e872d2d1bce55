#pragma once
// A loaded network made ready for the lookup walks: its label tables (what
// each label says to the walk) and, on request, its arcs in one array, in
// the network's order and once more indexed by label for the word walk.
//
// The label tables cost one pass over the symbol tables and are made by every
// lookup for itself. The arc array costs one pass over the whole network and
// roughly doubles the walk speed on large lexicons (one cache miss per state
// instead of OpenFst's chain of pointers); it pays off when it is made once
// per loaded network by whoever keeps the network (a lookup descriptor, a
// domain lexicon) and shared by all lookups made from it.

#include "core-afst/src/afst.hpp"
#include "lookup/network_walk.hpp"

#include <memory>

namespace nox::afst {

class PreparedNetwork {
public:
    // Keeps a share of the network; throws nox::Exception for a null one.
    PreparedNetwork(std::shared_ptr<AFst> network, bool compact_arcs);

    PreparedNetwork(PreparedNetwork const&) = delete;
    PreparedNetwork& operator=(PreparedNetwork const&) = delete;

    std::shared_ptr<AFst> const& network() const { return network_; }
    NetworkLabels const& labels() const { return labels_; }
    // The arc array, or null when it was not made.
    CompactNetwork const* compact() const { return compact_.get(); }
    // The arc array indexed by label for the word walk; made with the other.
    LabelIndexedNetwork const* indexed() const { return indexed_.get(); }

    // Runs `walk` with the graph to walk: the arc array when there is one,
    // else the OpenFst network in place.
    template <typename Walk>
    decltype(auto) with_graph(Walk&& walk) const
    {
        if (compact_) {
            return walk(*compact_);
        }
        return walk(FstGraph(*network_->network));
    }

private:
    std::shared_ptr<AFst> network_;
    NetworkLabels labels_;
    std::unique_ptr<CompactNetwork const> compact_;
    std::unique_ptr<LabelIndexedNetwork const> indexed_;
};

// The form to share: label tables and arc array, made once per loaded
// network in the process and shared by every caller while one keeps it.
std::shared_ptr<PreparedNetwork const> prepare_network(std::shared_ptr<AFst> network);
// The form a lookup made straight from a loaded network keeps for itself:
// label tables only (one pass over the symbol tables, none over the arcs),
// the network walked in place. Null for a null network.
std::shared_ptr<PreparedNetwork const> prepare_in_place(std::shared_ptr<AFst> network);

} // namespace nox::afst
