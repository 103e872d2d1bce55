/*
 * Enumerates accepted paths by depth-first recursion from the start state, carrying the input and
 * output text built so far. Reaching a final state adds that pair to a set, so different paths
 * with equal texts collapse into one. The arc limit is what ends the walk in a cyclic network.
 */
#include "support/network_paths.hpp"

#include <cstdio>
#include <vector>

namespace velmor_test {

namespace {

std::string label_text(fst::SymbolTable const* table, nox::afst::Label label)
{
    if (label == 0 || label == 1) {
        return "";
    }
    if (table != nullptr) {
        auto const text = table->Find(label);
        if (!text.empty()) {
            return text;
        }
    }
    // The brackets, up to eight hexadecimal digits and the terminator need 11 bytes.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "[%X]", nox::afst::label_bits(label));
    return buffer;
}

struct Walk {
    nox::afst::Network const& network;
    std::size_t max_arcs;
    PathSet paths;

    void from(nox::afst::StateId state, std::string const& in, std::string const& out, std::size_t depth)
    {
        // Finality is tested before the depth limit, so a path of exactly `max_arcs` arcs still
        // counts.
        if (network.Final(state) != nox::afst::Arc::Weight::Zero()) {
            paths.emplace(in, out);
        }
        if (depth == max_arcs) {
            return;
        }
        for (fst::ArcIterator<nox::afst::Network> arcs(network, state); !arcs.Done(); arcs.Next()) {
            auto const& arc = arcs.Value();
            from(arc.nextstate, in + label_text(network.InputSymbols(), arc.ilabel),
                 out + label_text(network.OutputSymbols(), arc.olabel), depth + 1);
        }
    }
};

} // namespace

PathSet network_paths(nox::afst::Network const& network, std::size_t max_arcs)
{
    Walk walk{network, max_arcs, {}};
    // A network without a start state gives the empty set.
    if (network.Start() != fst::kNoStateId) {
        walk.from(network.Start(), "", "", 0);
    }
    return walk.paths;
}

std::set<std::string> accepted_inputs(nox::afst::Network const& network, std::size_t max_arcs)
{
    std::set<std::string> inputs;
    for (auto const& path : network_paths(network, max_arcs)) {
        inputs.insert(path.first);
    }
    return inputs;
}

} // namespace velmor_test
