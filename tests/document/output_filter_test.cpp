/*
 * Checks the filter that decides which concept names are put out. Names are collected with add(),
 * and build() joins them with "|" into one expression, which has() matches against a whole name.
 * Before the first build there is no expression and every tested name passes. Later additions have
 * no effect on has() until build() runs again.
 */
#include "document/output_filter.hpp"

#include "runtime/text_filter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using nox::OutputFilter;
using ::testing::ElementsAre;

namespace {

std::vector<std::string> names_of(OutputFilter const& filter)
{
    return {filter.begin(), filter.end()};
}

OutputFilter built(std::vector<std::string> const& names)
{
    OutputFilter filter;
    for (auto const& name : names) {
        filter.add(name);
    }
    filter.build();
    return filter;
}

} // namespace

TEST(OutputFilter, AcceptsEverythingUntilBuilt)
{
    OutputFilter filter;
    filter.add("City");
    EXPECT_FALSE(filter.filter());
    for (char const* name : {"City", "Person", "", "anything at all"}) {
        EXPECT_TRUE(filter.has(name)) << name;
    }
}

TEST(OutputFilter, BuiltFilterMatchesWholeNamesCaseSensitively)
{
    struct Case {
        std::vector<std::string> names;
        std::string name;
        bool passes;
    };
    // A name wrapped in slashes loses them and is used as an expression, but a bare name such as
    // "[A-C]ity" acts as a pattern as well. No names at all build an empty expression, which
    // matches just the empty name. A lone "/" has no closing slash to strip and stands for itself.
    Case const cases[] = {
        {{"City", "Person"}, "City", true},
        {{"City", "Person"}, "Person", true},
        {{"City", "Person"}, "Cityscape", false},
        {{"City", "Person"}, "person", false},
        {{"City", "Person"}, "City|Person", false},
        {{"/Per.*/"}, "Person", true},
        {{"/Per.*/"}, "Per", true},
        {{"/Per.*/"}, "/Per/", false},
        {{"Sentence", "[A-C]ity"}, "Bity", true},
        {{"Sentence", "[A-C]ity"}, "Dity", false},
        {{}, "", true},
        {{}, "City", false},
        {{"/"}, "/", true},
    };
    for (auto const& c : cases) {
        OutputFilter const filter = built(c.names);
        EXPECT_EQ(filter.has(c.name), c.passes) << ::testing::PrintToString(c.names) << " " << c.name;
    }
}

TEST(OutputFilter, KeepsTheFilterTextAndNamesInByteOrder)
{
    // Capital B (0x42) sorts before a (0x61), and the second "a" disappears.
    OutputFilter const filter = built({"b", "B", "a", "a"});
    EXPECT_THAT(names_of(filter), ElementsAre("B", "a", "b"));
    EXPECT_EQ(filter.filter()->text(), "B|a|b");
    EXPECT_EQ(built({"/Per.*/"}).filter()->text(), "Per.*");
}

TEST(OutputFilter, NamesAddedAfterBuildCountFromTheNextBuild)
{
    OutputFilter filter = built({"City"});
    filter.add("Person");
    EXPECT_THAT(names_of(filter), ElementsAre("City", "Person"));
    EXPECT_FALSE(filter.has("Person"));
    filter.build();
    EXPECT_TRUE(filter.has("Person"));
}

TEST(OutputFilter, InvalidExpressionKeepsTheEarlierFilter)
{
    OutputFilter filter = built({"City"});
    // Without its slashes this is an unclosed group, which cannot be compiled.
    filter.add("/(/");
    EXPECT_ANY_THROW(filter.build());
    EXPECT_TRUE(filter.has("City"));
    // Tells the kept filter apart from a fall back to the unbuilt state, in which "Person" would
    // pass.
    EXPECT_FALSE(filter.has("Person"));
}

TEST(OutputFilter, CopiesShareTheCompiledExpression)
{
    OutputFilter const filter = built({"City"});
    OutputFilter const copy = filter; // NOLINT(performance-unnecessary-copy-initialization)
    // Equal pointers show that copying a filter does not compile the expression again.
    EXPECT_EQ(copy.filter(), filter.filter());
    EXPECT_TRUE(copy.has("City"));
}
