/*
 * Runs the visitors that rewrite or inspect the arc labels of an afst network, on small networks
 * built by hand. A test builds the network from texts, lets replace_rule_ids or a visitor's
 * travers() work on it, and compares the labels with the expected numbers. Labels start as symbol
 * table indexes; replace_rule_ids turns them into rule ids, and the optimizing visitors set labels
 * to 0 according to a set of labels already seen.
 */
#include "compiler/builder/network_visitors.hpp"

#include "compiler/builder/rule_labels.hpp"
#include "foundation/exception.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fst/symbol-table.h>

#include <string>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using nox::afst::Arc;
using nox::afst::Network;
using nox::compiler::LabelSet;
using ::testing::ElementsAre;
using ::testing::Pair;

// A network over the given texts: arc i from state i to i + 1 reads text i
// (state `branch`, when set, gets every arc instead, to state 1).
struct Chain {
    explicit Chain(std::vector<std::string> const& texts, bool branch = false)
    {
        fst::SymbolTable table;
        table.AddSymbol("eps", 0);
        table.AddSymbol("EPS", 1);
        for (std::size_t i = 0; i <= texts.size(); ++i) {
            network.AddState();
        }
        network.SetStart(0);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // AddSymbol hands back the existing index for a text it already holds, so {"a", "b",
            // "a"} gives the labels 2, 3, 2, and "eps" gives 0.
            auto const label = static_cast<nox::afst::Label>(table.AddSymbol(texts[i]));
            auto const from = branch ? 0 : static_cast<int>(i);
            auto const to = branch ? static_cast<int>(i) + 1 : static_cast<int>(i) + 1;
            network.AddArc(from, Arc(label, 0, Arc::Weight::One(), to));
        }
        network.SetFinal(static_cast<int>(texts.size()), Arc::Weight::One());
        network.SetInputSymbols(&table);
        network.SetOutputSymbols(&table);
    }

    // Labels in state order, then arc order, as unsigned values, so that an id with the top bit
    // set compares equal to 0x80000000u.
    std::vector<std::uint32_t> inputs() const
    {
        std::vector<std::uint32_t> found;
        for (int s = 0; s < network.NumStates(); ++s) {
            for (fst::ArcIterator<Network> arcs(network, s); !arcs.Done(); arcs.Next()) {
                found.push_back(nox::afst::label_bits(arcs.Value().ilabel));
            }
        }
        return found;
    }

    Network network;
};

TEST(ReplaceRuleIds, NumbersReplaceTheirTexts)
{
    Chain chain({"0x1000001a", "0xa0000000+Nn", "0x50000000@a=1;b=2", "@k=v", "eps", "0x80000000"});
    auto const assigned = nox::compiler::replace_rule_ids(chain.network);
    // The table numbers the texts from 2 on; "eps" is 0.
    EXPECT_THAT(chain.inputs(), ElementsAre(0x1000001au, 0xA0000003u, 0x50000004u, 5u, 0u, 0x80000000u));
    // Only the texts that are a bare number are returned. A text with a suffix becomes its number
    // with the table index in the low bits, 0xa0000000 and index 3 giving 0xA0000003, so the table
    // is still needed to find the suffix.
    EXPECT_EQ(assigned, (LabelSet{0x1000001au, 0x80000000u}));
    EXPECT_EQ(chain.network.InputSymbols()->Find(3), "0xa0000000+Nn");
}

TEST(ReplaceRuleIds, NetworkWithoutStartIsLeftAlone)
{
    Network empty;
    EXPECT_TRUE(nox::compiler::replace_rule_ids(empty).empty());
}

TEST(ReplaceRuleIds, SymbolIndexBeyondTwentyFourBitsIsRefused)
{
    for (auto const* text : {"0x50000000@a=1", "0xa0000000+Nn"}) {
        Network network;
        fst::SymbolTable table;
        table.AddSymbol("eps", 0);
        // 1 << 24 is the first index that needs a 25th bit. Joined to 0x50000000 it would give
        // 0x51000000 and so change the top byte, hence the exception.
        auto const label = table.AddSymbol(text, std::int64_t{1} << 24);
        network.AddState();
        network.AddState();
        network.SetStart(0);
        network.SetFinal(1, Arc::Weight::One());
        network.AddArc(0, Arc(static_cast<nox::afst::Label>(label), 0, Arc::Weight::One(), 1));
        network.SetInputSymbols(&table);
        EXPECT_THROW(nox::compiler::replace_rule_ids(network), nox::Exception) << text;
    }
}

TEST(ReplaceRuleIds, WritesThroughTheGivenObjectWhenStorageIsShared)
{
    Chain chain({"0x10000005"});
    Network const copy(chain.network); // shares the implementation
    // The write must split the shared storage, so that the new labels show in chain.network and
    // not in the copy.
    nox::compiler::replace_rule_ids(chain.network);
    EXPECT_THAT(chain.inputs(), ElementsAre(0x10000005u));
    fst::ArcIterator<Network> arcs(copy, 0);
    EXPECT_EQ(arcs.Value().ilabel, 2); // the copy keeps the text's index
}

TEST(OptimizeVisitors, RepeatedSingleRequirementsBecomeEmpty)
{
    Chain chain({"a", "b", "a"});
    LabelSet seen;
    // Label 2 is new at the first arc and goes into seen; when it comes again at the third, that
    // arc becomes empty.
    nox::compiler::detail::OptimizeArcsVisitor(chain.network, seen).travers();
    EXPECT_THAT(chain.inputs(), ElementsAre(2u, 3u, 0u));
    EXPECT_EQ(seen, (LabelSet{2u, 3u}));
}

TEST(OptimizeVisitors, AlternativesGoOnlyWhenAllAreSeen)
{
    {
        Chain branch({"a", "b"}, true);
        // 3 is not in the set, so neither alternative may go: emptying only the arc for 2 would
        // open a path that reads neither text.
        LabelSet seen{2u};
        nox::compiler::detail::OptimizeMultiArcsVisitor(branch.network, seen).travers();
        EXPECT_THAT(branch.inputs(), ElementsAre(2u, 3u));
    }
    {
        Chain branch({"a", "b"}, true);
        LabelSet seen{2u, 3u};
        nox::compiler::detail::OptimizeMultiArcsVisitor(branch.network, seen).travers();
        EXPECT_THAT(branch.inputs(), ElementsAre(0u, 0u));
    }
}

TEST(OptimizeVisitors, ChainTest)
{
    {
        Chain chain({"a", "b"});
        nox::compiler::detail::ArcCounts counts;
        bool flag = true;
        nox::compiler::detail::CollectArcCountVisitor(chain.network, counts, flag).travers();
        EXPECT_TRUE(flag);
        // Each pair is the number of arcs, then the state: final state 2 has none, states 0 and 1
        // have one each.
        EXPECT_THAT(counts, ElementsAre(Pair(0u, 2), Pair(1u, 0), Pair(1u, 1)));
    }
    {
        Chain branch({"a", "b"}, true);
        nox::compiler::detail::ArcCounts counts;
        bool flag = true;
        nox::compiler::detail::CollectArcCountVisitor(branch.network, counts, flag).travers();
        EXPECT_FALSE(flag);
        EXPECT_TRUE(counts.empty());
    }
}

TEST(TopLevelArcs, StartLabelsInArcOrder)
{
    Chain branch({"0x10000002", "0x90000000"}, true);
    std::vector<std::uint32_t> labels;
    nox::compiler::top_arcs::TopLevelArcsVisitor(branch.network, labels).travers();
    // The ids are read from the symbol texts, not from the labels, which are still the indexes 2
    // and 3 here.
    EXPECT_THAT(labels, ElementsAre(0x10000002u, 0x90000000u));

    Chain bad({"@k=v"});
    labels.clear();
    EXPECT_THROW(nox::compiler::top_arcs::TopLevelArcsVisitor(bad.network, labels).travers(), std::invalid_argument);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
