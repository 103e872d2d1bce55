// Substituting variable references, with the location records that map
// output positions back to the text as written.

#include "action_context.hpp"
#include "compiler/frontend/variables.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler;
using ast::node::ResolveLocationResult;
using velmor_test::ActionContext;

namespace {

VariableMap map_of(std::vector<std::pair<std::string, std::string>> const& values)
{
    VariableMap variables;
    for (auto const& [name, value] : values) {
        ast::node::VariableDefinition definition;
        definition.name = name;
        definition.value = value;
        definition.length = value.size();
        variables.emplace(name, definition);
    }
    return variables;
}

// The records as "position:value".
std::vector<std::string> records_of(ResolveLocationResult const& result)
{
    std::vector<std::string> texts;
    for (auto const& [position, value] : result.locations) {
        std::ostringstream text;
        text << position << ":" << value;
        texts.push_back(text.str());
    }
    return texts;
}

std::string const max_position = std::to_string(std::numeric_limits<std::uint64_t>::max());

} // namespace

TEST(ResolveVariables, SubstitutesAndRecordsLocations)
{
    struct Case {
        std::string text;
        std::int32_t count;
        std::string output;
        std::vector<std::string> records;
    };
    Case const cases[] = {
        {"a ${color_x} b", 1, "a red b", {"0:0", "1:color_x", "4:7"}},
        {"${color_x}!", 1, "red!", {"0:0", max_position + ":color_x", "2:7"}},
        {"${color_x}${empty_}", 2, "red", {"0:0", max_position + ":color_x", "2:7", "2:empty_", "2:16"}},
        {"no references here", 0, "", {"0:0"}},
        {"${x} ${_ab} $ab ${a-b} $", 0, "", {"0:0"}},
        {"$${color_x}}", 1, "$red}", {"0:0", "0:color_x", "3:7"}},
    };
    ActionContext context("");
    auto const variables = map_of({{"color_x", "red"}, {"empty_", ""}});
    for (Case const& c : cases) {
        auto const result = resolve_variables(c.text, variables);
        EXPECT_TRUE(result.ok) << c.text;
        EXPECT_EQ(result.count, c.count) << c.text;
        EXPECT_EQ(result.text, c.output) << c.text;
        EXPECT_EQ(records_of(result), c.records) << c.text;
    }
    EXPECT_TRUE(context.messages().empty());

    auto const empty = resolve_variables("", variables);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.locations.empty());
}

TEST(ResolveVariables, BadReferencesStopAtTheFirstWithItsLine)
{
    struct Case {
        std::string text;
        std::string message;
        std::string built;
    };
    Case const cases[] = {
        {"x\ny\n ${ab} ${cd}", "error(3,0,0): Variable ${ab} has not been defined.", ""},
        {"${color_x} $(ab) ${nope}", "error(1,0,0): Variables are defined with curly brackets. $(ab) -> ${ab}", "red"},
        {"a ${color_x}\n\n${nope}", "error(3,0,0): Variable ${nope} has not been defined.", "a red"},
    };
    auto const variables = map_of({{"color_x", "red"}});
    for (Case const& c : cases) {
        ActionContext context("");
        auto const result = resolve_variables(c.text, variables);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.text, c.built) << c.text;
        EXPECT_EQ(context.messages(), std::vector<std::string>{c.message}) << c.text;
    }
}

// A text may grow to 16 times all sources of the compilation, and at least
// to 16 MiB: a word list defined in one file and used by every rule of
// another.
TEST(ResolveVariables, ExpansionIsCapped)
{
    ActionContext context("");
    std::string const big(std::size_t{9} << 20, 'x');
    auto const variables = map_of({{"big", big}});
    auto const once = resolve_variables("${big}", variables, 100);
    EXPECT_TRUE(once.ok);
    auto const twice = resolve_variables("a\n${big}${big}", variables, 100);
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.text.size(), big.size() + 2);
    EXPECT_EQ(context.messages(),
              std::vector<std::string>{"error(2,0,0): Variable expansion too large: ${big} would make the text longer "
                                       "than 16777216 bytes (16 times the size of the domain's sources, at least "
                                       "16777216); split the file or put the word list in a lexicon."});
    // Measured against the sources, not the text.
    EXPECT_TRUE(resolve_variables("a\n${big}${big}", variables, std::size_t{2} << 20).ok);
    EXPECT_EQ(max_expansion_size(10), std::size_t{16} << 20);
    EXPECT_EQ(max_expansion_size(std::size_t{2} << 20), std::size_t{32} << 20);
    // A value may grow as far as a text: no earlier build refused one below
    // 16 MiB.
    EXPECT_EQ(max_definition_size(10), std::size_t{16} << 20);
    EXPECT_EQ(max_definition_size(std::size_t{2} << 20), std::size_t{32} << 20);
}

// Each definition doubles the one before: the first past the cap is refused
// at the line of its "define", naming it, and is not defined at all (a value
// cut at the cap would compile on); the definitions after it are not read.
TEST(ResolveVariables, ChainedDefinitionsStopAtTheCap)
{
    struct Case {
        std::size_t source_size;
        int refused; // the first level not defined
        std::string message;
    };
    std::string const advice = "; split the file or put the word list in a lexicon.";
    Case const cases[] = {
        // v21 = 8 << 21 bytes reaches the cap exactly; v22 would pass it.
        {0, 22,
         "error(32,0,0): Variable expansion too large: ${v21} would make the value of ${v22} longer than 16777216 "
         "bytes (16 times the size of the domain's sources, at least 16777216)" +
             advice},
        {std::size_t{2} << 20, 23,
         "error(33,0,0): Variable expansion too large: ${v22} would make the value of ${v23} longer than 33554432 "
         "bytes (16 times the size of the domain's sources, at least 16777216)" +
             advice},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.source_size);
        ActionContext context("");
        VariableMap variables;
        CollectVariables collect(variables, "chain.qel", c.source_size);
        // Definitions one by one, as the scan would hand them over.
        for (int i = 0; i < 30; ++i) {
            ast::node::Variable variable;
            variable.name = "v" + std::to_string(i);
            variable.value = i == 0 ? "abcdefgh" : "${v" + std::to_string(i - 1) + "}${v" + std::to_string(i - 1) + "}";
            variable.line = 10 + i;
            collect.define(variable);
        }
        EXPECT_EQ(variables.size(), static_cast<std::size_t>(c.refused));
        for (auto const& [name, definition] : variables) {
            EXPECT_EQ(definition.value.size(), std::size_t{8} << std::stoi(name.substr(1))) << name;
        }
        EXPECT_EQ(context.messages(), std::vector<std::string>{c.message});
    }
}

TEST(ResolveVariables, Printers)
{
    std::ostringstream out;
    out << boost::variant<int, std::string>(7) << "|" << boost::variant<int, std::string>(std::string("x"));
    EXPECT_EQ(out.str(), "7|x");
    std::ostringstream none;
    none << VariableMap{};
    EXPECT_EQ(none.str(), "");
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
