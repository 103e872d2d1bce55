// Networks whose outputs are all epsilon (rule networks and their filters)
// are built as acceptors: the result must be the network OpenFst's
// transducer route gives, state for state and arc for arc, because later
// steps read networks in state and arc order.

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core-afst/src/builder.hpp"
#include "core-afst/src/network_algorithms.hpp"

namespace {

using nox::afst::Arc;
using nox::afst::Builder;
using nox::afst::Network;

constexpr float delta = 1.0F / 1024.0F;

// What the builder did before the acceptor route: OpenFst's own calls on
// the transducer.
Network transducer_route(Network network)
{
    Network determinised;
    fst::Determinize(network, &determinised,
                     fst::DeterminizeOptions<Arc>(delta, Arc::Weight::Zero(), fst::kNoStateId, 1));
    fst::Minimize(&determinised, static_cast<fst::MutableFst<Arc>*>(nullptr), delta);
    fst::RmEpsilon(&determinised, true, Arc::Weight::Zero(), fst::kNoStateId, delta);
    return determinised;
}

using Shape = std::vector<std::tuple<int, int, int, int, bool>>; // state, arc ilabel, olabel, target, target final

Shape shape_of(Network const& network)
{
    Shape shape;
    for (int s = 0; s < network.NumStates(); ++s) {
        for (fst::ArcIterator<Network> arcs(network, s); !arcs.Done(); arcs.Next()) {
            auto const& arc = arcs.Value();
            shape.emplace_back(s, arc.ilabel, arc.olabel, arc.nextstate,
                               network.Final(arc.nextstate) != Arc::Weight::Zero());
        }
    }
    return shape;
}

// A random network over the labels 0 (epsilon) and 2 to 5, outputs epsilon,
// with cycles, epsilon arcs, several finals and dead states.
Network random_network(std::mt19937& random)
{
    Network network;
    int const states = 2 + static_cast<int>(random() % 6);
    for (int s = 0; s < states; ++s) {
        network.AddState();
        if (random() % 3 == 0) {
            network.SetFinal(s, Arc::Weight::One());
        }
    }
    network.SetStart(0);
    network.SetFinal(states - 1, Arc::Weight::One());
    int const arcs = states + static_cast<int>(random() % (2 * states));
    for (int i = 0; i < arcs; ++i) {
        auto const label = static_cast<int>(random() % 5);
        network.AddArc(static_cast<int>(random() % states),
                       Arc(label == 1 ? 0 : label, 0, Arc::Weight::One(), static_cast<int>(random() % states)));
    }
    return network;
}

TEST(BuilderAcceptorRoute, BuildsWhatTheTransducerRouteBuilds)
{
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        auto const network = random_network(random);
        Builder builder;
        builder.open_rule();
        builder.current->network = std::make_shared<Network>(network);
        auto const& built = *builder.build(true);
        auto const expected = transducer_route(network);
        ASSERT_EQ(built.Start(), expected.Start()) << round;
        ASSERT_EQ(built.NumStates(), expected.NumStates()) << round;
        for (int s = 0; s < built.NumStates(); ++s) {
            ASSERT_EQ(built.Final(s), expected.Final(s)) << round;
        }
        ASSERT_EQ(shape_of(built), shape_of(expected)) << round;
    }
}

TEST(BuilderAcceptorRoute, TransducersKeepTheirOutputs)
{
    Builder builder;
    builder.open_rule();
    builder.pushArc("a", "x");
    builder.pushArc("b", "eps");
    builder.close_rule();
    auto const& built = *builder.build(true);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int s = 0; s < built.NumStates(); ++s) {
        for (fst::ArcIterator<Network> arcs(built, s); !arcs.Done(); arcs.Next()) {
            pairs.emplace_back(builder.lower->Find(arcs.Value().ilabel), builder.upper->Find(arcs.Value().olabel));
        }
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "x"}, {"b", "eps"}}));
}

} // namespace
