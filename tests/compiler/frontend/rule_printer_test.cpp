#include "compiler/frontend/rule_printer.hpp"

#include "foundation/exception.hpp"
#include "support/rule_tree.hpp"
#include "support/streamed.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <locale>
#include <sstream>
#include <string>

using namespace nox::compiler;
using namespace nox::compiler::ast::node;
using namespace velmor_test::tree;
using velmor_test::streamed;

namespace {

std::string display(Rule const& rule_node)
{
    std::ostringstream out;
    ast_print(out, rule_node);
    return out.str();
}

std::string display(RuleToken const& token_node)
{
    std::ostringstream out;
    print_qel_token(out, token_node);
    return out.str();
}

std::string id_form(RuleElement const& element)
{
    return streamed(rule("", {element}));
}

std::string display_form(RuleElement const& element)
{
    return display(rule("", {element}));
}

Rule person_rule()
{
    return rule("Person",
                {capture("Name", {token().stem("john")}), op(RuleOperator::skip), concept_ref("Title"),
                 group({token().pos("Nn").property("nf")}, "*")},
                {{"gender", "m"}});
}

} // namespace

TEST(RulePrinter, WorkedExample)
{
    Rule const person = person_rule();
    EXPECT_EQ(streamed(person), "rule:Person@(gender=m){Name{'john'}..Title(Nn,nf)*}");
    EXPECT_EQ(make_id(person), "rule:Person@(gender=m){Name{sjohns}..Title(Nn,nf)*}");
    EXPECT_EQ(display(person), "{ { 'john' }= Name .. Title  ( Nn,+nf )* }= Person@(gender=m) ");
}

TEST(RulePrinter, TokenForms)
{
    struct Case {
        char const* name;
        RuleToken token;
        char const* id;
        char const* key;
        char const* shown;
    };
    Case const cases[] = {
        {"stem, pos, properties", token().stem("the").pos("Det").property("b").property("a"), "'the',Det,a;b",
         "sthes,Det,a;b", "'the',Det,+a,+b"},
        {"no part at all", token(), "", "", "<>"},
        {"length range only", token().length(2, 4), "len(2,4)", "len(2,4)", "<>"},
        {"length minimum only", token().length(3), "len(3)", "len(3)", "<>"},
        {"negative length", token().length(-1, -2), "len(-1,-2)", "len(-1,-2)", "<>"},
        {"properties and a pattern", token().property("q").property("p").pattern("x"), "p;q,c'x'", "p;q,csxs",
         "+p,+q,c'x'"},
        {"literal with an apostrophe", token().literal("it's"), "\"it's\"", "litssl", "\"it's\""},
        {"every part, in order",
         token().literal("L").stem("S").pos("P").property("r").pattern("y").pattern("x").h_text("H").length(1, 2),
         "len(1,2),\"L\",'S',P,r,c'x';c'y'", "len(1,2),lLl,sSs,P,r,csxs;csys", "\"L\",'S',P,+r,c'x';c'y',h'H'"},
        {"h-text only", token().h_text("H"), "", "", "h'H'"},
        {"closure is not printed", token().pos("Nn").closure("+"), "Nn", "Nn", "Nn"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(streamed(c.token), c.id);
        EXPECT_EQ(make_id(c.token), c.key);
        EXPECT_EQ(display(c.token), c.shown);
    }
}

TEST(RulePrinter, TokenIdIsLossy)
{
    // Stored keys: different tokens can share one id. h_text is left out and
    // quotes become letters.
    EXPECT_EQ(make_id(token().stem("a").h_text("x")), make_id(token().stem("a").h_text("y")));
    EXPECT_EQ(make_id(token().literal("a's")), make_id(token().literal("ass")));
    EXPECT_EQ(make_id(token().literal("a's")), "lassl");
}

TEST(RulePrinter, ElementForms)
{
    struct Case {
        char const* name;
        RuleElement element;
        char const* id;
        char const* shown;
    };
    Case const cases[] = {
        {"capture with attributes", capture("C", {token().pos("Nn")}, {{"k", "v"}, {"a", "b"}}),
         "rule:{C@(k=v;a=b){Nn}}", "{ { Nn }= C@(k=v,a=b) }=  "},
        {"unnamed empty capture", capture("", {}), "rule:{{}}", "{ { }=  }=  "},
        {"concept with attributes", concept_ref("K", {{"x", "1"}}), "rule:{K@(x=1)}", "{ K@(x=1)  }=  "},
        {"concept with nested elements", concept_ref("K", {}, {token().pos("A"), token().pos("B")}), "rule:{K[AB]}",
         "{ K[ A B ] }=  "},
        {"negated group", negation({token().pos("Nn")}), "rule:{!(Nn)}", "{ !( Nn ) }=  "},
        {"group with a range closure", group({token().pos("Nn")}, "2,3"), "rule:{(Nn)[2,3]}", "{ ( Nn ){2,3} }=  "},
        {"group with plus", group({token()}, "+"), "rule:{()+}", "{ ( <> )+ }=  "},
        {"group with question mark", group({token()}, "?"), "rule:{()?}", "{ ( <> )? }=  "},
        {"closure starting with a star", group({token()}, "*2"), "rule:{()[*2]}", "{ ( <> )*2 }=  "},
        {"empty group", group({}), "rule:{()}", "{ ( ) }=  "},
        {"attribute text is not escaped", concept_ref("K", {{"a", "x;y=)"}}), "rule:{K@(a=x;y=))}",
         "{ K@(a=x;y=))  }=  "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(id_form(c.element), c.id);
        EXPECT_EQ(display_form(c.element), c.shown);
    }
}

TEST(RulePrinter, OperatorTexts)
{
    char const* const ids[] = {">>", "..", "|", "%", "%%", "%%%", ".?", "..."};
    char const* const shown[] = {" ", ".. ", "| ", "% ", "%% ", "%%% ", ".? ", "... "};
    for (std::uint32_t type = 0; type <= 7; ++type) {
        SCOPED_TRACE(type);
        Rule const joined = rule("", {token().pos("A"), op(RuleOperator::Type(type)), token().pos("B")});
        EXPECT_EQ(streamed(joined), std::string("rule:{A") + ids[type] + "B}");
        EXPECT_EQ(display(joined), std::string("{ A ") + shown[type] + "B }=  ");
    }
}

TEST(RulePrinter, InvalidOperatorThrowsAfterWhatWasWritten)
{
    Rule const bad = rule("R", {token().pos("A"), op(RuleOperator::Type(9)), token().pos("B")});
    for (bool id_form_wanted : {true, false}) {
        std::ostringstream out;
        try {
            if (id_form_wanted) {
                out << bad;
            } else {
                ast_print(out, bad);
            }
            ADD_FAILURE() << "no exception";
        } catch (nox::Exception const& e) {
            EXPECT_STREQ(e.what(), "Velmorian Parser: invalid operator.[9]");
        }
        EXPECT_EQ(out.str(), id_form_wanted ? "rule:R{A" : "{ A ");
    }
    EXPECT_THROW(make_id(bad), nox::Exception);
}

TEST(RulePrinter, SingleElementForms)
{
    auto const nested = boost::get<RuleConcept>(concept_ref("K", {{"a", "b"}}, {token().pos("A")}));
    EXPECT_EQ(streamed(nested), "K@(a=b)");
    EXPECT_EQ(make_id(nested), "K");
    auto const named = boost::get<RuleCapture>(capture("C", {token().pos("A")}, {{"a", "b"}}));
    EXPECT_EQ(streamed(named), "C");
    EXPECT_EQ(make_id(named), "C");

    nox::AttributePairs const pairs = {{"gender", "m"}, {"kind", "x"}};
    EXPECT_EQ(streamed(attribute_printer(pairs)), "@(gender=m;kind=x)");
    EXPECT_EQ(streamed(attribute_printer(nox::AttributePairs{})), "");
    std::ostringstream shown;
    print_attributes(shown, pairs);
    print_attributes(shown, {});
    EXPECT_EQ(shown.str(), "@(gender=m,kind=x)");
}

namespace {

// Groups digits in threes, to show that stored ids ignore the locale.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(RulePrinter, IdsDoNotFollowTheLocale)
{
    RuleToken const long_token = token().length(12000, 32767);
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new Grouping));
    out << long_token;
    EXPECT_EQ(out.str(), "len(12000,32767)");

    std::locale const saved = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    std::string const key = make_id(long_token);
    std::locale::global(saved);
    EXPECT_EQ(key, "len(12000,32767)");
}

TEST(RulePrinter, TabWritesSpacesToStandardOutput)
{
    std::ostringstream captured;
    auto* const saved = std::cout.rdbuf(captured.rdbuf());
    tab(3);
    tab(0);
    tab(-2);
    std::cout.rdbuf(saved);
    EXPECT_EQ(captured.str(), "   ");
}

TEST(RulePrinter, DeepestParsedTreesPrintCopyAndDestroy)
{
    // The parser accepts 100 nesting levels; mix every kind that nests.
    constexpr int depth = 100;
    RuleElement inner = token().pos("X");
    std::string id = "X";
    for (int level = 0; level < depth; ++level) {
        switch (level % 4) {
        case 0:
            inner = group({inner}, "*");
            id = "(" + id + ")*";
            break;
        case 1:
            inner = negation({inner});
            id = "!(" + id + ")";
            break;
        case 2:
            inner = capture("C", {inner});
            id = "C{" + id + "}";
            break;
        default:
            inner = concept_ref("K", {}, {inner});
            id = "K[" + id + "]";
            break;
        }
    }
    Rule const deep = rule("R", {inner});
    Rule const copy = deep;
    EXPECT_EQ(make_id(copy), "rule:R{" + id + "}");
    EXPECT_EQ(make_id(deep), make_id(copy));
    EXPECT_FALSE(display(deep).empty());
}
