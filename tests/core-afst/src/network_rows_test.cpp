/*
 * Checks that a network written into a database row comes back equal, and that rows without a
 * usable network read back as null. The tests share a fixture that opens a database file and
 * creates its table first, since storing needs that table. small_network gives a fixed transducer
 * and expect_same compares the copy read back with it. Other tests bypass the database to hand cut
 * or altered bytes straight to read_network, or pass a Builder that store_fsm itself turns into a
 * network.
 */
#include "core-afst/src/network_rows.hpp"

#include "core-afst/src/builder.hpp"
#include "support/network_paths.hpp"
#include "support/temp_dir.hpp"

#include <fst/symbol-table.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ser = nox::afst::serialization;
using ser::StoredNetwork;

namespace {

// a:x (weight 0.5) then b:eps into a final state of weight 2.5; state 1 is
// final with weight 0.
StoredNetwork small_network()
{
    StoredNetwork network;
    fst::SymbolTable lower("lower");
    fst::SymbolTable upper("upper");
    // Both tables start with the same two entries because numbering begins at 0, the label OpenFst
    // takes as epsilon. The letters follow: a is 2 and b is 3 in lower, x is 2 in upper.
    for (auto* table : {&lower, &upper}) {
        table->AddSymbol("eps");
        table->AddSymbol("EPS");
    }
    auto const a = lower.AddSymbol("a");
    auto const b = lower.AddSymbol("b");
    auto const x = upper.AddSymbol("x");
    // The network keeps its own copy of a table, so the symbols must be added before this call,
    // and the local tables may end with the function.
    network.SetInputSymbols(&lower);
    network.SetOutputSymbols(&upper);
    auto const s0 = network.AddState();
    auto const s1 = network.AddState();
    auto const s2 = network.AddState();
    network.SetStart(s0);
    network.AddArc(s0, fst::StdArc(a, x, 0.5, s1));
    // Output label 0 is eps, so b writes nothing. One() is 0 in tropical weights: the path a costs
    // 0.5 + 0 = 0.5 and the path ab costs 0.5 + 0 + 2.5 = 3.
    network.AddArc(s1, fst::StdArc(b, 0, fst::TropicalWeight::One(), s2));
    // Weight 0 makes the state final at no cost; a state that is not final has infinite weight, as
    // s0 does here.
    network.SetFinal(s1, 0);
    network.SetFinal(s2, 2.5);
    return network;
}

// A failed ASSERT leaves only this helper, and the calling test goes on.
void expect_same(StoredNetwork const& actual, StoredNetwork const& expected)
{
    ASSERT_EQ(actual.NumStates(), expected.NumStates());
    EXPECT_EQ(actual.Start(), expected.Start());
    for (StoredNetwork::StateId s = 0; s < expected.NumStates(); ++s) {
        EXPECT_EQ(actual.Final(s), expected.Final(s));
        // The loop below tests only want for its end, so got would run past its last arc if the
        // counts differed.
        ASSERT_EQ(actual.NumArcs(s), expected.NumArcs(s));
        fst::ArcIterator<StoredNetwork> got(actual, s);
        for (fst::ArcIterator<StoredNetwork> want(expected, s); !want.Done(); want.Next(), got.Next()) {
            EXPECT_EQ(got.Value().ilabel, want.Value().ilabel);
            EXPECT_EQ(got.Value().olabel, want.Value().olabel);
            EXPECT_EQ(got.Value().weight, want.Value().weight);
            EXPECT_EQ(got.Value().nextstate, want.Value().nextstate);
        }
    }
    ASSERT_NE(actual.InputSymbols(), nullptr);
    ASSERT_NE(actual.OutputSymbols(), nullptr);
    EXPECT_EQ(actual.InputSymbols()->Name(), expected.InputSymbols()->Name());
    EXPECT_EQ(actual.OutputSymbols()->Name(), expected.OutputSymbols()->Name());
    // The labelled checksum depends on the numbers as well as the texts, so the same symbols under
    // other labels would show. Table names are compared separately above.
    EXPECT_EQ(actual.InputSymbols()->LabeledCheckSum(), expected.InputSymbols()->LabeledCheckSum());
    EXPECT_EQ(actual.OutputSymbols()->LabeledCheckSum(), expected.OutputSymbols()->LabeledCheckSum());
}

class NetworkRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = ser::open_file(dir_.path() / "rows.dom");
        // When this assertion fails, the body of the test is not run.
        ASSERT_TRUE(ser::create_cbf_table(db_.get()));
    }
    // Declared before db_ so that it is destroyed after it: the fixture gives up the database
    // before the directory object goes.
    velmor_test::TempDir dir_;
    std::shared_ptr<sqlite3> db_;
};

// The last check uses two keys that differ only where one has '_'. In an SQL LIKE pattern that
// character matches any single one, so a lookup by pattern would wrongly find the row.
TEST_F(NetworkRows, ReadyNetworkRoundTrip)
{
    auto const network = small_network();
    ser::store_fsm(network, db_, "entities_literal", "input=literal");
    auto const [attributes, back] = ser::get_fsm_attr(db_, "entities_literal");
    EXPECT_EQ(attributes, "input=literal");
    ASSERT_TRUE(back);
    expect_same(*back, network);
    ASSERT_TRUE(ser::get_fsm(db_, "entities_literal"));

    // Storing again under the key replaces network and attributes.
    StoredNetwork other = small_network();
    // Takes the one arc of the start state and leaves all three states, so the second network can
    // be told from the first by an arc count of 0.
    other.DeleteArcs(0);
    ser::store_fsm(other, db_, "entities_literal", "input=stem");
    auto const replaced = ser::get_fsm_attr(db_, "entities_literal");
    EXPECT_EQ(replaced.first, "input=stem");
    ASSERT_TRUE(replaced.second);
    EXPECT_EQ(replaced.second->NumArcs(0), 0u);

    // Rule ids hold '_': another key of the same shape is another row.
    EXPECT_FALSE(ser::get_fsm(db_, "entitiesXliteral"));
}

TEST_F(NetworkRows, MissingEmptyAndForeignRowsReadAsNull)
{
    EXPECT_FALSE(ser::get_fsm(db_, "missing"));
    EXPECT_EQ(ser::get_fsm_attr(db_, "missing").first, "");

    // A row with zero bytes of data still gives its attributes, unlike a missing row, whose
    // attributes read as an empty string.
    ser::store_binary_data(db_.get(), "empty", "input=literal", "", 0);
    auto const empty = ser::get_fsm_attr(db_, "empty");
    EXPECT_EQ(empty.first, "input=literal");
    EXPECT_FALSE(empty.second);

    std::string const json = R"({"a":1})";
    // The same table also takes data that is no network; asking for it as one must give null and
    // not throw.
    ser::store_binary_data(db_.get(), "uniq_token_map", "", json.data(), json.size());
    EXPECT_FALSE(ser::get_fsm(db_, "uniq_token_map"));
    // Reading without a database gives null, whereas storing without one throws.
    EXPECT_FALSE(ser::get_fsm(nullptr, "x"));
}

// Every truncation of a stored network reads back as null, and no damaged
// byte makes the reader crash or hand out a network with arcs into nowhere.
TEST_F(NetworkRows, DamagedDataReadsAsNull)
{
    std::ostringstream out;
    ASSERT_TRUE(small_network().Write(out, fst::FstWriteOptions()));
    std::string const bytes = out.str();
    // The whole bytes must be readable, or the truncation checks below would pass for the wrong
    // reason.
    ASSERT_TRUE(nox::afst::read_network(bytes.data(), bytes.size(), "rows"));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(nox::afst::read_network(bytes.data(), size, "rows"));
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        // Flipping one bit always changes the byte: 0x61 becomes 0x21.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
        auto const network = nox::afst::read_network(damaged.data(), damaged.size(), "rows");
        // A changed byte may still leave a readable network, for instance when it falls in a
        // weight, so null is not demanded; only the arc targets are checked.
        if (network) {
            for (StoredNetwork::StateId s = 0; s < network->NumStates(); ++s) {
                for (fst::ArcIterator<StoredNetwork> arc(*network, s); !arc.Done(); arc.Next()) {
                    EXPECT_LT(arc.Value().nextstate, network->NumStates());
                    EXPECT_GE(arc.Value().nextstate, 0);
                }
            }
        }
    }

    StoredNetwork dangling = small_network();
    // The states are 0 to 2, so target 7 does not exist. Storing must not throw here, and the read
    // must refuse the network.
    dangling.AddArc(0, fst::StdArc(1, 1, 0, 7));
    ser::store_fsm(dangling, db_, "dangling", "");
    EXPECT_FALSE(ser::get_fsm(db_, "dangling"));
}

TEST_F(NetworkRows, FailedNetworkIsNotStored)
{
    StoredNetwork failed = small_network();
    // The first argument gives the value and the second the mask, so just the error bit is set and
    // the arcs stay intact.
    failed.SetProperties(fst::kError, fst::kError);
    try {
        ser::store_fsm(failed, db_, "rule_x", "a=b");
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Could not save to stream.");
    }
    EXPECT_FALSE(ser::has_binary_data(db_.get(), "rule_x"));

    // This file never gets create_cbf_table, so the store has no table to write to and must throw.
    auto bare = ser::open_file(dir_.path() / "bare.dom");
    EXPECT_THROW(ser::store_fsm(small_network(), bare, "rule_x", ""), std::runtime_error);
    EXPECT_THROW(ser::store_fsm(small_network(), nullptr, "rule_x", ""), std::runtime_error);
}

// Two words through the builder: walk -> walk+V, walks -> walk+V+s.
std::shared_ptr<nox::afst::Builder> word_builder()
{
    auto builder = std::make_shared<nox::afst::Builder>();
    builder->open_rule();
    // The first element names std::pair so that the type of the list can be deduced; the bare
    // braces after it follow that type. The final eps:+V reads nothing and writes the tag.
    for (auto const& [lower, upper] : {std::pair{"w", "w"}, {"a", "a"}, {"l", "l"}, {"k", "k"}, {"eps", "+V"}}) {
        builder->pushArc(lower, upper);
    }
    builder->close_rule();
    builder->open_rule();
    for (auto const& [lower, upper] :
         {std::pair{"w", "w"}, {"a", "a"}, {"l", "l"}, {"k", "k"}, {"s", "+V"}, {"eps", "+s"}}) {
        builder->pushArc(lower, upper);
    }
    builder->close_rule();
    // Comes after both rules are closed and joins them as alternatives, so the built network holds
    // both words.
    builder->applyUnion(0);
    return builder;
}

TEST_F(NetworkRows, BuilderIsBuiltAndStoredWithBothTables)
{
    // Attribute pairs are joined into the text form key=value; the calls below show that no pairs
    // give an empty text and that a ready string is stored unchanged.
    ser::store_fsm(word_builder(), db_, "entities_literal", nox::AttributePairs{{"input", "literal"}});
    auto const [attributes, network] = ser::get_fsm_attr(db_, "entities_literal");
    EXPECT_EQ(attributes, "input=literal");
    ASSERT_TRUE(network);
    ASSERT_NE(network->InputSymbols(), nullptr);
    ASSERT_NE(network->OutputSymbols(), nullptr);
    EXPECT_EQ(network->InputSymbols()->Name(), "lower");
    EXPECT_EQ(network->OutputSymbols()->Name(), "upper");
    EXPECT_EQ(velmor_test::network_paths(*network), (velmor_test::PathSet{{"walk", "walk+V"}, {"walks", "walk+V+s"}}));

    ser::store_fsm(word_builder(), db_, "rule_a", nox::AttributePairs{});
    EXPECT_EQ(ser::get_fsm_attr(db_, "rule_a").first, "");
    ser::store_fsm(word_builder(), db_, "rule_b", "rt=2;captures=");
    EXPECT_EQ(ser::get_fsm_attr(db_, "rule_b").first, "rt=2;captures=");

    try {
        // A null builder must fail with the same message as a network in error, and leave no row
        // behind.
        ser::store_fsm(std::shared_ptr<nox::afst::Builder>(), db_, "rule_c", "");
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Could not save to stream.");
    }
    EXPECT_FALSE(ser::has_binary_data(db_.get(), "rule_c"));
    EXPECT_THROW(ser::store_fsm(word_builder(), nullptr, "rule_c", ""), std::runtime_error);
}

} // namespace
