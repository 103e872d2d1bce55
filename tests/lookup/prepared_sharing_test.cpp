// Every lookup kind made over one prepared network holds that very object:
// nothing of the network is read or copied per lookup.

#include "lookup/cleaner_lookup.hpp"
#include "lookup/compound_lookup.hpp"
#include "lookup/endings_lookup.hpp"
#include "lookup/guesser_lookup.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/tag_lookup.hpp"
#include "lookup/word_lookup.hpp"
#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using nox::afst::PreparedNetwork;
using Strings = std::vector<std::string>;

// The inputs further down break into these entries: "Rathaus" into rat and haus, "#GoodNews" into
// good and news, while "gooood" is cleaned up to good. The expected strings depend on them.
std::shared_ptr<nox::afst::AFst> lexicon()
{
    return velmor_test::loaded_lexicon({
        {"rat", "Rat+Nn"},
        {"haus", "Haus+Nn"},
        {"good", "good+Adj"},
        {"news", "news+Nn"},
        {"nettezahl", "nettezahl+Nn"},
    });
}

// The network every lookup below holds, with what a look-up over it gives.
struct Held {
    std::shared_ptr<PreparedNetwork const> network;
    Strings readings;
};

// Builds each lookup kind in a block of its own, so a lookup is destroyed before the next one is
// made; what remains is its network pointer and its readings. The order is part of the result: a
// test below picks plain, compound_v2, tag and cleaner by the indices 0, 1, 4 and 5, so a new kind
// belongs at the end.
std::vector<std::pair<std::string, Held>> lookups_over(std::shared_ptr<PreparedNetwork const> const& prepared)
{
    auto const lower = nox::afst::get_lowercase_converter();
    auto const none = nlohmann::json::object();
    std::vector<std::pair<std::string, Held>> held;
    {
        nox::afst::WordLookup lookup(prepared, nullptr);
        held.push_back({"plain", {lookup.prepared_network(), lookup.up("haus")}});
    }
    {
        nox::afst::CompoundLookupV2 lookup(prepared, lower);
        held.push_back({"compound_v2", {lookup.prepared_network(), lookup.up("Rathaus")}});
    }
    {
        nox::afst::CompoundLookupV3 lookup(prepared, lower, none);
        held.push_back({"compound_v3", {lookup.prepared_network(), lookup.up("Rathaus")}});
    }
    {
        nox::afst::CompoundLookupNumbers lookup(prepared, lower, none);
        held.push_back({"compound_numbers", {lookup.prepared_network(), lookup.up("Rathaus")}});
    }
    {
        nox::afst::TagLookup lookup(prepared, lower);
        held.push_back({"tag", {lookup.prepared_network(), lookup.up("#GoodNews")}});
    }
    {
        nox::afst::CleanerLookup lookup(prepared, nullptr);
        held.push_back({"cleaner", {lookup.prepared_network(), lookup.up("gooood")}});
    }
    {
        nox::afst::EndingsLookup lookup(prepared, nullptr);
        held.push_back({"endings", {lookup.prepared_network(), lookup.up("Netteshausen")}});
    }
    {
        // This kind takes two networks, here the same object twice. Held has room for one of them,
        // so the lexicon side is compared on the spot, while the guesser is still alive.
        nox::afst::GuesserLookup guesser(prepared, prepared, nullptr);
        held.push_back({"guesser", {guesser.guesser_network(), guesser.up("haus")}});
        EXPECT_EQ(guesser.lexicon_network().get(), prepared.get());
    }
    return held;
}

TEST(PreparedSharing, EveryKindHoldsTheSharedNetworkItself)
{
    auto const prepared = nox::afst::prepare_network(lexicon());
    // Makes sure the sharing is tested on the form with its own arc array; a network prepared in
    // place has a null compact().
    ASSERT_NE(prepared->compact(), nullptr);
    // The returned vector is a temporary that lives until the loop ends and then drops its
    // pointers. That lets the count below come down to 1, which is prepared itself; an owner left
    // behind would keep it higher.
    for (auto const& [kind, held] : lookups_over(prepared)) {
        EXPECT_EQ(held.network.get(), prepared.get()) << kind;
    }
    // The lookups are gone; the network they shared is untouched.
    EXPECT_EQ(prepared.use_count(), 1);
}

TEST(PreparedSharing, LookupsOverTheSharedNetworkReadAsOverTheirOwn)
{
    auto const network = lexicon();
    // One loaded network goes through both forms, so a difference in readings comes from the form
    // and not from the lexicon.
    auto const shared = lookups_over(nox::afst::prepare_network(network));
    auto const own = lookups_over(nox::afst::prepare_in_place(network));
    ASSERT_EQ(shared.size(), own.size());
    for (std::size_t i = 0; i < shared.size(); ++i) {
        EXPECT_EQ(shared[i].second.readings, own[i].second.readings) << shared[i].first;
    }
    EXPECT_EQ(shared[0].second.readings, Strings{"Haus+Nn"});
    // The converter lets "Rathaus" match the lower-case entries; the reading is "#$" and the word
    // as given, then "#" and an analysis for each of the two sections.
    EXPECT_EQ(shared[1].second.readings, Strings{"#$Rathaus#Rat+Nn#Haus+Nn"});
    EXPECT_EQ(shared[4].second.readings, Strings{"#+hash-tag#good+Adj#news+Nn"});
    EXPECT_EQ(shared[5].second.readings, Strings{"good+Adj+cleanup"});
}

TEST(PreparedSharing, LookupsMadeFromALoadedNetworkCopyNoArcs)
{
    auto const network = lexicon();
    auto const lower = nox::afst::get_lowercase_converter();
    auto const none = nlohmann::json::object();
    // The null check is fatal, but it leaves just this lambda: the dereferences after it are
    // skipped, and the other kinds are still checked.
    auto expect_in_place = [&](std::shared_ptr<PreparedNetwork const> const& held, char const* kind) {
        ASSERT_NE(held, nullptr) << kind;
        EXPECT_EQ(held->network().get(), network.get()) << kind;
        EXPECT_EQ(held->compact(), nullptr) << kind;
    };
    expect_in_place(nox::afst::WordLookup(network, nullptr).prepared_network(), "plain");
    expect_in_place(nox::afst::CompoundLookupV2(network, lower).prepared_network(), "compound_v2");
    expect_in_place(nox::afst::CompoundLookupV3(network, lower, none).prepared_network(), "compound_v3");
    expect_in_place(nox::afst::CompoundLookupNumbers(network, lower, none).prepared_network(), "compound_numbers");
    expect_in_place(nox::afst::TagLookup(network, nullptr).prepared_network(), "tag");
    expect_in_place(nox::afst::CleanerLookup(network, nullptr).prepared_network(), "cleaner");
    expect_in_place(nox::afst::EndingsLookup(network, nullptr).prepared_network(), "endings");
    nox::afst::GuesserLookup const guesser(network, network, nullptr);
    expect_in_place(guesser.guesser_network(), "guesser");
    expect_in_place(guesser.lexicon_network(), "guesser lexicon");
    // A null network comes back as null here, whereas prepare_network throws on one.
    EXPECT_EQ(nox::afst::prepare_in_place(nullptr), nullptr);
}

} // namespace
