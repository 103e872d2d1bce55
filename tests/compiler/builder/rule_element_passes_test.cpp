/*
 * Checks three passes over a rule's element tree and the order they need. expand_multi_tokens
 * first splits tokens whose literal or stem has several words, collect_ids then enters captures,
 * concepts and token patterns in the store's tables, and assign_ids last writes the numbers from
 * those tables into the nodes. The expansion tests compare rules by their printed text; the id
 * tests read the tables and the id fields.
 */
#include "compiler/builder/rule_element_passes.hpp"

#include "compiler/builder/result_store.hpp"
#include "compiler/frontend/rule_printer.hpp"

#include "store_fixture.hpp"
#include "support/rule_tree.hpp"

#include <boost/variant/get.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace node = nox::compiler::ast::node;
using namespace nox::compiler;
using namespace velmor_test::tree;
using ::testing::ElementsAre;

namespace {

// The id form of each element of a list.
std::vector<std::string> printed(node::RuleElements const& elements)
{
    // An element is wrapped in a rule of its own, since the text comes from streaming a whole
    // rule; lists can then be compared one element at a time.
    std::vector<std::string> texts;
    for (auto const& element : elements) {
        std::ostringstream out;
        out << rule("P", {element});
        texts.push_back(out.str());
    }
    return texts;
}

std::string printed(node::RuleElement const& element)
{
    return printed(node::RuleElements{element}).front();
}

node::RuleElements expanded(node::RuleElements elements)
{
    // The pass works in place on a rule, so the list goes in as the rule's elements and is read
    // back from its capture.
    auto made = rule("P", std::move(elements));
    detail::expand_multi_tokens(made);
    return made.capture.elements;
}

using ExpansionTest = velmor_test::StoreFixture;

TEST_F(ExpansionTest, WordsOfALiteralOrStemBecomeTokensInARow)
{
    struct Case {
        node::RuleElements input;
        node::RuleElements expected;
    };
    // pos and property are set so that a piece that loses them in the split shows up in the
    // printed text.
    auto const w = [](char const* text) { return token().literal(text).pos("Nn").property("p"); };
    std::vector<Case> const cases = {
        {{w("a b c")}, {w("a"), w("b"), w("c")}},
        {{w("  a  b ")}, {w("a"), w("b")}},
        {{token().stem("x y")}, {token().stem("x"), token().stem("y")}},
        {{token().literal("ab").stem("x y")}, {token().literal("ab").stem("x"), token().literal("ab").stem("y")}},
        // Only the space separates words; components and heads stay whole.
        {{token().literal("a\tb").h_text("c d").pattern("e f")},
         {token().literal("a\tb").h_text("c d").pattern("e f")}},
        // The literal is split first; the first piece keeps the whole stem,
        // every later piece (visited next) has its stem split in turn.
        {{token().literal("a b").stem("x y")},
         {token().literal("a").stem("x y"), token().literal("b").stem("x"), token().literal("b").stem("y")}},
        // Nested lists are expanded in place, what follows keeps its order.
        {{capture("C", {token().literal("a b")}), group({concept_ref("K", {}, {token().stem("s t")})}, "*"),
          op(node::RuleOperator::skip), token().literal("z")},
         {capture("C", {token().literal("a"), token().literal("b")}),
          group({concept_ref("K", {}, {token().stem("s"), token().stem("t")})}, "*"), op(node::RuleOperator::skip),
          token().literal("z")}},
    };
    for (auto const& test : cases) {
        EXPECT_EQ(printed(expanded(test.input)), printed(test.expected)) << printed(test.input).front();
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(ExpansionTest, SpacesOnlyAreAnErrorAndTheTokenStaysWhole)
{
    static std::string const text = "x";
    node::RuleToken blank = token().literal("   ").stem("a b");
    // The 9 set here comes back at the start of the error text.
    blank.location = SourceIterator(text.begin(), 9);
    // The stem "a b" would split by itself, but the token with the blank literal is left whole;
    // the pass then goes on and still splits "c d".
    auto const result = expanded({blank, token().literal("c d")});
    EXPECT_EQ(printed(result), printed({blank, token().literal("c"), token().literal("d")}));
    EXPECT_THAT(errors(), ElementsAre("9:Token literal or stem holds only spaces."));
}

TEST_F(ExpansionTest, ManyWordsAreSplicedAtOnce)
{
    std::string literal;
    for (int i = 0; i < 2000; ++i) {
        // The space after the last word adds no empty token.
        literal += "w" + std::to_string(i) + " ";
    }
    auto const result = expanded({token().literal(literal).stem("s t")});
    // The first piece keeps the stem "s t" whole; each of the other 1999 is split again into one
    // token for "s" and one for "t", 3999 in all.
    ASSERT_EQ(result.size(), 1U + 1999U * 2U);
    EXPECT_EQ(printed(result[0]), printed(token().literal("w0").stem("s t")));
    EXPECT_EQ(printed(result.back()), printed(token().literal("w1999").stem("t")));
}

TEST_F(ExpansionTest, ExpandingAnElementThatIsNoTokenThrows)
{
    node::RuleElements elements{op(node::RuleOperator::skip)};
    // Element 0 is an operator, and reading it as a token throws.
    EXPECT_THROW(detail::expand_multi_token(elements, 0), boost::bad_get);
}

using IdPassesTest = velmor_test::StoreFixture;

TEST_F(IdPassesTest, CollectionRegistersInPreOrderAndAssignmentWritesConceptIds)
{
    auto s = store();
    auto made = rule("P", {token().literal("t1"), op(node::RuleOperator::skip),
                           capture("C", {token().literal("t2"), concept_ref("K")}),
                           group({token().literal("t1"), concept_ref("P")})});
    // Pre-order gives P 1 and C 2 in both tables, then K 3 among the concepts; the later reference
    // to P finds 1 again. The second "t1" likewise reuses token id 1, so "t2" is the only other
    // pattern.
    collect_ids(*s, made);
    EXPECT_EQ(s->capture_ids, (Id2Info{{"P", {1}}, {"C", {2}}}));
    EXPECT_EQ(s->concept_ids, (Id2Info{{"P", {1}}, {"C", {2}}, {"K", {3}}}));
    EXPECT_EQ(s->token_ids.size(), 2U);
    EXPECT_EQ(s->token_ids.at(make_id(token().literal("t1"))), IdInfo{1});
    EXPECT_EQ(s->token_ids.at(make_id(token().literal("t2"))), IdInfo{2});

    // Collection changes no id field; assignment does, and again alike.
    EXPECT_EQ(made.capture.id, 0U);
    assign_ids(*s, made);
    // A copy from before the second call, so that an id written by the first one can still be
    // checked below.
    auto const first = made;
    assign_ids(*s, made);
    auto const& elements = made.capture.elements;
    EXPECT_EQ(made.capture.id, 1U);
    EXPECT_EQ(boost::get<node::RuleToken>(elements[0]).id, 1U);
    auto const& c = boost::get<node::RuleCapture>(elements[2]);
    EXPECT_EQ(c.id, 2U);
    EXPECT_EQ(boost::get<node::RuleToken>(c.elements[0]).id, 2U);
    EXPECT_EQ(boost::get<node::RuleConcept>(c.elements[1]).id, 3U);
    auto const& g = boost::get<node::RuleGroup>(elements[3]);
    EXPECT_EQ(boost::get<node::RuleToken>(g.elements[0]).id, 1U);
    EXPECT_EQ(boost::get<node::RuleConcept>(g.elements[1]).id, 1U);
    EXPECT_EQ(boost::get<node::RuleToken>(first.capture.elements[0]).id, 1U);

    // A second collection over the same rule changes no table.
    auto const tokens = s->token_ids;
    collect_ids(*s, made);
    EXPECT_EQ(s->token_ids, tokens);
    EXPECT_EQ(s->concept_ids.size(), 3U);
}

TEST_F(IdPassesTest, AConceptSeenBeforeAsCaptureKeepsItsConceptId)
{
    auto s = store();
    auto referrer = rule("Q", {concept_ref("Person")});
    collect_ids(*s, referrer);
    auto target = rule("Person", {});
    collect_ids(*s, target);
    assign_ids(*s, target);
    // Capture table: Q 1, Person 2; concept table: Q 1, Person 2 as well,
    // but the rule carries the concept id either way.
    EXPECT_EQ(s->capture_ids.at("Person"), IdInfo{2});
    EXPECT_EQ(target.capture.id, s->concept_ids.at("Person").id);

    auto s2 = store();
    // Fills the concept table alone: "Other" takes concept id 1, so "Person" becomes concept 2 but
    // capture 1, and the rule's id shows which table it came from.
    s2->add_concept([] {
        node::RuleConcept c;
        c.uri = "Other";
        return c;
    }());
    auto r = rule("Person", {});
    collect_ids(*s2, r);
    assign_ids(*s2, r);
    EXPECT_EQ(s2->capture_ids.at("Person"), IdInfo{1});
    EXPECT_EQ(r.capture.id, 2U);
}

TEST_F(IdPassesTest, RulesPassThroughTheStatementVisitor)
{
    auto s = store();
    s->open("/r/a.qel");
    // The multi-word token reaches the tables as two patterns.
    s->collect(root_of({rule("P", {token().literal("a b")})}));
    // Two entries show that collect expands the rule before it gathers ids; the other way round "a
    // b" would be one pattern.
    EXPECT_EQ(s->token_ids.size(), 2U);
    EXPECT_EQ(s->token_ids.count(make_id(token().literal("a"))), 1U);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
