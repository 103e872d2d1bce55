/*
 * Checks what AFst takes over from a network when it is constructed: label texts indexed by symbol
 * key, and a flag per state for finality. The tests build small networks with input and output
 * tables, wrap them, and read the copies both directly and through the lookup methods, which must
 * also cope with labels and states out of range. The last test lists the networks the constructor
 * refuses.
 */
#include "core-afst/src/afst.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <fst/symbol-table.h>

#include "core-afst/src/log_hook.hpp"
#include "foundation/exception.hpp"

namespace {

using nox::afst::AFst;
using nox::afst::Network;

// AddSymbol numbers new texts from 0, so a text's place in the list is its key. The setters copy
// the table, which lets the local tables end with the function.
std::shared_ptr<Network> network_with_tables(std::vector<std::string> const& in, std::vector<std::string> const& out)
{
    auto network = std::make_shared<Network>();
    fst::SymbolTable lower("lower");
    for (auto const& text : in)
        lower.AddSymbol(text);
    fst::SymbolTable upper("upper");
    for (auto const& text : out)
        upper.AddSymbol(text);
    network->SetInputSymbols(&lower);
    network->SetOutputSymbols(&upper);
    return network;
}

TEST(AFst, CopiesLabelTextsInKeyOrder)
{
    auto network = network_with_tables({"eps", "EPS", "a", "??"}, {"eps", "EPS", "x"});
    AFst afst(network);
    EXPECT_EQ(afst.input_texts, (std::vector<std::string>{"eps", "EPS", "a", "??"}));
    EXPECT_EQ(afst.output_texts, (std::vector<std::string>{"eps", "EPS", "x"}));
    EXPECT_EQ(afst.network, network);
    EXPECT_EQ(afst.reserved, -1);
    EXPECT_EQ(afst.input_text(3), "??");
    EXPECT_EQ(afst.output_text(2), "x");
}

TEST(AFst, LabelsOutsideTheTablesHaveNoText)
{
    AFst afst(network_with_tables({"eps", "EPS"}, {"eps", "EPS"}));
    EXPECT_EQ(afst.input_texts.size(), 2u);
    // 2 is the first key past the two symbols; the other labels are negative, 0x90000000 becoming
    // so by the cast to int.
    for (nox::afst::Label label : {2, -1, std::numeric_limits<int>::min(), static_cast<int>(0x90000000u)}) {
        EXPECT_EQ(afst.input_text(label), "") << label;
        EXPECT_EQ(afst.output_text(label), "") << label;
    }
}

// Tables whose keys have gaps: every key up to the highest is covered (keys
// without a symbol read empty), unless the keys are spread far wider than the
// symbols, where the entries stay at the symbol count.
TEST(AFst, KeysWithoutSymbolsGiveEmptyTexts)
{
    struct Case {
        std::vector<std::pair<std::string, std::int64_t>> symbols;
        std::vector<std::string> texts;
        nox::afst::Label far_key; // reads empty through input_text
    };
    // In the first case the highest key 5 gives six entries, with gaps at 1, 3 and 4. In the
    // second, three symbols reach up to 0x7FFFFFF0, so there are just three entries: keys 0 and 1
    // keep their texts and the text "far" is not held.
    std::vector<Case> const cases = {
        {{{"eps", 0}, {"z", 2}, {"q", 5}}, {"eps", "", "z", "", "", "q"}, 3},
        {{{"eps", 0}, {"a", 1}, {"far", 0x7FFFFFF0}}, {"eps", "a", ""}, 0x7FFFFFF0},
    };
    for (auto const& c : cases) {
        auto network = std::make_shared<Network>();
        fst::SymbolTable lower("lower");
        for (auto const& [text, key] : c.symbols)
            lower.AddSymbol(text, key);
        network->SetInputSymbols(&lower);
        network->SetOutputSymbols(&lower);
        AFst afst(network);
        EXPECT_EQ(afst.input_texts, c.texts);
        EXPECT_EQ(afst.output_texts, c.texts);
        EXPECT_EQ(afst.input_text(c.far_key), "");
    }
}

TEST(AFst, FinalityIsAnyWeightButInfinity)
{
    auto network = network_with_tables({"eps", "EPS"}, {"eps", "EPS"});
    for (int i = 0; i < 4; ++i)
        network->AddState();
    network->SetStart(0);
    // In the tropical semiring 0 is the weight One, so state 1 is final at no cost; Zero is
    // infinity and means not final.
    network->SetFinal(1, 0);
    network->SetFinal(2, 2.5);
    network->SetFinal(3, fst::TropicalWeight::Zero());
    AFst afst(network);
    EXPECT_EQ(afst.final_states, (std::vector<bool>{false, true, true, false}));
    EXPECT_TRUE(afst.is_final(1));
    EXPECT_FALSE(afst.is_final(3));
    // 4 is one past the last state and -1 lies below the first; both must answer false rather than
    // index the vector.
    EXPECT_FALSE(afst.is_final(4));
    EXPECT_FALSE(afst.is_final(-1));
}

TEST(AFst, NetworkWithoutStates)
{
    AFst afst(network_with_tables({"eps", "EPS"}, {"eps", "EPS"}));
    EXPECT_TRUE(afst.final_states.empty());
    EXPECT_EQ(afst.output_texts.size(), 2u);
}

TEST(AFst, RejectsNullNetworkAndMissingTables)
{
    EXPECT_THROW(AFst(nullptr), nox::Exception);
    auto bare = std::make_shared<Network>();
    EXPECT_THROW(AFst{bare}, nox::Exception);
    fst::SymbolTable table("lower");
    table.AddSymbol("eps");
    bare->SetInputSymbols(&table);
    EXPECT_THROW(AFst{bare}, nox::Exception);
    bare->SetOutputSymbols(&table);
    EXPECT_NO_THROW(AFst{bare});
    // Both tables are in place by now, so the error bit alone causes this refusal.
    bare->SetProperties(fst::kError, fst::kError);
    EXPECT_THROW(AFst{bare}, nox::afst::AFSTException);
}

} // namespace
