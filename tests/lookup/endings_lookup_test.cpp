/*
 * Checks how a capitalised word is split into a head and a known ending by a network that reads
 * the word from its last letter. add_ending lays down the reversed paths, endings() gathers five
 * of them, and make() hands the network over either as loaded or prepared, depending on the test
 * parameter. The tests run in both forms and expect the same readings from each.
 */
#include "lookup/endings_lookup.hpp"
#include "lookup/prepared_network.hpp"

#include "foundation/exception.hpp"
#include "support/lexicon_network.hpp"
#include "support/lookup_cases.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using velmor_test::NetworkMaker;
using Strings = std::vector<std::string>;

// Endings written backwards, one letter per arc, the analysis on the last.
void add_ending(NetworkMaker& maker, std::string const& ending, std::string const& analysis)
{
    std::vector<std::string> letters = velmor_test::code_points(ending);
    std::reverse(letters.begin(), letters.end());
    std::vector<std::string> outputs(letters.size(), "eps");
    // "burg" becomes g:eps, r:eps, u:eps, b:burg+Nn. back() requires at least one letter, so the
    // ending must not be empty.
    outputs.back() = analysis;
    maker.add_path(letters, outputs);
}

class EndingsLookupTest : public testing::TestWithParam<bool> {
protected:
    static nox::afst::EndingsLookup make(std::shared_ptr<nox::afst::Network> network)
    {
        auto loaded = std::make_shared<nox::afst::AFst>(std::move(network));
        if (GetParam()) {
            return nox::afst::EndingsLookup(nox::afst::prepare_network(loaded), nullptr);
        }
        return nox::afst::EndingsLookup(loaded, nullptr);
    }
    static nox::afst::EndingsLookup endings();
};

// Bool() yields false and true; the lambda turns them into the name suffixes InPlace and Prepared,
// so a failure tells which form broke.
INSTANTIATE_TEST_SUITE_P(Graphs, EndingsLookupTest, testing::Bool(),
                         [](testing::TestParamInfo<bool> const& info) { return info.param ? "Prepared" : "InPlace"; });

nox::afst::EndingsLookup EndingsLookupTest::endings()
{
    NetworkMaker maker;
    add_ending(maker, "hausen", "hausen+Nn");
    add_ending(maker, "burg", "burg+Nn");
    add_ending(maker, "berg", "+Suff");
    // Shares its last four letters with "berg", so a walk from the word's end can finish after "b"
    // and again after "X".
    add_ending(maker, "Xberg", "Xberg+Nn");
    add_ending(maker, "\u00E9e", "\u00E9e+Suff");
    return make(maker.network());
}

TEST_P(EndingsLookupTest, SplitsIntoHeadAndEnding)
{
    auto lookup = endings();
    EXPECT_EQ(lookup.type(), 8);
    std::vector<velmor_test::LookupCase> const cases = {
        {"Mannburg", {"#$Mannburg#Mann+Prop#burg+Nn+reverse"}},
        {"Oberhausen", {"#$Oberhausen#Ober+Prop#hausen+Nn+reverse"}},
        // An analysis starting with "+" leaves only the head as the stem.
        {"Heidelberg", {"#$Heidel#Heidel+Prop#+Suff+reverse"}},
        {"Caf\u00E9ee\u00E9e", {"#$Caf\u00E9ee\u00E9e#Caf\u00E9ee+Prop#\u00E9e+Suff+reverse"}},
        // Seven bytes, lower case, digits and non-ASCII initials are not looked at.
        {"Manburg", {}},
        {"mannburg", {}},
        {"1annburg", {}},
        {"\u00C4nnburg", {}},
        // No ending found.
        {"Mannheim", {}},
    };
    velmor_test::expect_readings(lookup, cases);
}

TEST_P(EndingsLookupTest, EveryFinalStateIsASplit)
{
    auto lookup = endings();
    // "berg" and "Xberg" both end the word: two readings, the shorter ending first.
    EXPECT_EQ(lookup.up("ABCXberg"),
              (Strings{"#$ABCX#ABCX+Prop#+Suff+reverse", "#$ABCXberg#ABC+Prop#Xberg+Nn+reverse"}));
    // A split that leaves two code points or fewer in front is skipped.
    EXPECT_EQ(lookup.up("ABXbergg"), Strings{});
    EXPECT_EQ(lookup.up("ABXberg!"), Strings{});
    // "hausen" is found but leaves only "Ab"; one letter more, as in the next check, and the split
    // counts.
    EXPECT_EQ(lookup.up("Abhausen"), Strings{});
    EXPECT_EQ(lookup.up("Abchausen"), Strings{"#$Abchausen#Abc+Prop#hausen+Nn+reverse"});
    // "berg" leaves four code points and "Xberg" leaves three, just enough for both to be kept.
    EXPECT_EQ(lookup.up("ABXXberg"),
              (Strings{"#$ABXX#ABXX+Prop#+Suff+reverse", "#$ABXXberg#ABX+Prop#Xberg+Nn+reverse"}));
    EXPECT_EQ(lookup.up("AXXberg"), Strings{}); // 7 bytes
}

TEST_P(EndingsLookupTest, EqualPathsGiveEqualReadings)
{
    NetworkMaker maker;
    add_ending(maker, "burg", "burg+Nn");
    // The same letters again, with the analysis on the first arc and an extra arc after the last
    // letter. Both paths yield burg+Nn, and the duplicate reading is kept.
    maker.add_path({"g", "r", "u", "b", "EPS"}, {"burg+Nn", "eps", "eps", "eps", "eps"});
    nox::afst::EndingsLookup lookup = make(maker.network());
    EXPECT_EQ(lookup.up("Mannburg"),
              (Strings{"#$Mannburg#Mann+Prop#burg+Nn+reverse", "#$Mannburg#Mann+Prop#burg+Nn+reverse"}));
}

TEST_P(EndingsLookupTest, InvalidUtf8AndMissingNetwork)
{
    auto lookup = endings();
    // Eight bytes, so the word is long enough to be looked at; its last byte opens a two-byte
    // sequence that never ends.
    EXPECT_THROW(lookup.up("Mannbur\xC3"), utf8::exception);
    nox::afst::EndingsLookup none(std::shared_ptr<nox::afst::AFst>(), nullptr);
    // Five bytes are turned away before the network is needed, so its absence shows only with the
    // eight bytes of "Mannburg".
    EXPECT_EQ(none.up("short"), Strings{});
    EXPECT_THROW(none.up("Mannburg"), nox::Exception);
}

TEST_P(EndingsLookupTest, PrintsOneLinePerReading)
{
    auto lookup = endings();
    testing::internal::CaptureStdout();
    EXPECT_EQ(lookup.print_results("Mannburg"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  -c- #$Mannburg#Mann+Prop#burg+Nn+reverse\n");
}

} // namespace
