/*
 * Checks how the "input" option of a lexicon decides the form in which its entries are stored. The
 * work is split into two passes over one syntax tree: visit leaves the text alone and puts the new
 * form into the entry's canonical field, and apply then makes that form the text. The order
 * matters, so the fixture's run calls visit and then apply on the same root. Both passes share the
 * fixture's blackboard, whose messages the tests read to see which rewrites were reported and
 * which were silent.
 */
#include "compiler/builder/input_stream.hpp"

#include "lexicon_fixture.hpp"

#include "support/rule_tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using namespace velmor_test::lexicons;
using ::testing::ElementsAre;
using velmor_test::tree::root_of;

std::vector<std::string> texts_of(node::Lexicon const& lexicon)
{
    std::vector<std::string> texts;
    for (auto const& entry : lexicon.entries) {
        texts.push_back(entry.text);
    }
    return texts;
}

node::Lexicon const& lexicon_at(node::Statements const& statements, std::size_t index)
{
    return boost::get<node::Lexicon>(statements.at(index));
}

class InputStreamTest : public ::testing::Test {
protected:
    // The root is passed as const, yet its entries are different afterwards: callers hold on to
    // their root and read the result from it.
    void run(node::Root const& root)
    {
        nox::compiler::input_stream::visit(fixture.blackboard, root);
        nox::compiler::input_stream::apply(fixture.blackboard, root);
    }
    StoreFixture fixture;
};

TEST_F(InputStreamTest, EachInputTypeGetsItsForm)
{
    std::string const raw = R"("""New - York""")";
    struct Case {
        std::string input;
        std::vector<std::string> expected;
    };
    // The forms fall into three groups. The normalized ones fold case, drop accents and turn the
    // spaced dash into one space, while the dash inside Jean-Paul stays. component and head change
    // the case alone. The others, an unknown name included, leave the text as written. The quoted
    // name shows that quotes around the option value make no difference.
    Case const cases[] = {
        {"normalized_literal", {"new york", "cafe", "jean-paul", "tables", raw}},
        {"normalized_stem", {"new york", "cafe", "jean-paul", "tables", raw}},
        {"\"normalized_lemma\"", {"new york", "cafe", "jean-paul", "tables", raw}},
        {"component", {"new - york", "café", "jean-paul", "tables", raw}},
        {"head", {"new - york", "café", "jean-paul", "tables", raw}},
        {"literal", {"New - York", "Café", "Jean-Paul", "Tables", raw}},
        {"stem", {"New - York", "Café", "Jean-Paul", "Tables", raw}},
        {"canonical", {"New - York", "Café", "Jean-Paul", "Tables", raw}},
        {"unknown", {"New - York", "Café", "Jean-Paul", "Tables", raw}},
    };
    for (auto const& test : cases) {
        auto const root =
            root_of({lexicon({"New - York", "Café", "Jean-Paul", "Tables", raw}, "City", {{"input", test.input}})});
        run(root);
        EXPECT_EQ(texts_of(lexicon_at(root.statements, 0)), test.expected) << test.input;
        // The last entry is the raw one in triple quotes. It must come out of both passes without
        // a second text, whatever the form.
        EXPECT_FALSE(lexicon_at(root.statements, 0).entries.back().canonical.has_value()) << test.input;
    }
    auto const root = root_of({lexicon({"Tables"}, "City")});
    run(root);
    EXPECT_THAT(texts_of(lexicon_at(root.statements, 0)), ElementsAre("Tables"));
}

TEST_F(InputStreamTest, OnlyACollapsedDashWarnsOnceAndBothTextsStayBetweenThePasses)
{
    auto root = root_of({lexicon({"Café"}, "A", {{"input", "normalized_literal"}})});
    auto& york = boost::get<node::Lexicon>(root.statements[0]);
    // The 7 is the line of the entry and comes back in the expected warning, "warning 128 7". Café
    // is rewritten too but changes just in case and accent, so it must not add a message.
    york.entries.push_back(entry("New - York", 7));
    nox::compiler::input_stream::visit(fixture.blackboard, root);
    EXPECT_EQ(york.entries[1].text, "New - York");
    EXPECT_EQ(york.entries[1].canonical.value_or(""), "new york");
    nox::compiler::input_stream::apply(fixture.blackboard, root);
    run(root); // a second pass changes nothing and warns no more
    EXPECT_THAT(texts_of(york), ElementsAre("cafe", "new york"));
    EXPECT_THAT(fixture.messages(),
                ElementsAre("warning 128 7: lexicon entry 'New - York' has been normalized to 'new york'"));
}

TEST_F(InputStreamTest, IgnoredCodeStillRewrites)
{
    // Clears the bit of value 128, the code of the normalization warning, and leaves the other
    // bits set. The message disappears but the entry must still become "new york".
    fixture.blackboard.error_code_mask = ~std::uint64_t{128};
    auto const root = root_of({lexicon({"New - York"}, "A", {{"input", "normalized_stem"}})});
    run(root);
    EXPECT_THAT(texts_of(lexicon_at(root.statements, 0)), ElementsAre("new york"));
    EXPECT_TRUE(fixture.messages().empty());
}

TEST_F(InputStreamTest, NestedLexiconsAreRewrittenAndRulesUntouched)
{
    using namespace velmor_test::tree;
    node::Namespace space{"ns", {lexicon({"Tables"}, "T", {{"input", "head"}})}};
    // Puts the lexicon two levels down, in a namespace inside a priority group, with a rule beside
    // it that uses the same word. The lexicon must be reached and the rule's literal must keep its
    // capital.
    node::PriorityGroup chain{{space, rule("P", {token().literal("Tables")})}};
    auto const root = root_of({chain});
    // Copied before the passes run, because they change the tree in place and the rule could not
    // be compared afterwards.
    auto const before = root;
    run(root);
    auto const& group = boost::get<node::PriorityGroup>(root.statements[0]);
    auto const& nested = boost::get<node::Namespace>(group.statements[0]);
    EXPECT_THAT(texts_of(lexicon_at(nested.statements, 0)), ElementsAre("tables"));
    auto const& rule_after = boost::get<node::Rule>(group.statements[1]);
    auto const& rule_before =
        boost::get<node::Rule>(boost::get<node::PriorityGroup>(before.statements[0]).statements[1]);
    EXPECT_EQ(boost::get<node::RuleToken>(rule_after.capture.elements[0]).literal.value_or(""), "Tables");
    EXPECT_EQ(boost::get<node::RuleToken>(rule_before.capture.elements[0]).literal.value_or(""), "Tables");
}

TEST_F(InputStreamTest, RawEntryKeepsItsTextEvenWithATextAfterTheColon)
{
    auto root = root_of({lexicon({}, "A", {{"input", "normalized_stem"}})});
    auto& statement = boost::get<node::Lexicon>(root.statements[0]);
    statement.entries.push_back(entry(R"("""ABC""")"));
    // Sets a second text by hand, which apply would otherwise be expected to move into the entry.
    // For a raw entry the quoted text must win over "xyz".
    statement.entries.back().canonical = std::string("xyz");
    run(root);
    EXPECT_EQ(statement.entries[0].text, R"("""ABC""")");
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
