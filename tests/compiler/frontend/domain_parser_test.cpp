// The statement grammar through the test parse: trees of whole sources and
// the diagnostics of faulty ones.

#include "compiler/frontend/parse_exception.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "compiler/frontend/source_parser.hpp"
#include "support/fresh_thread.hpp"
#include "support/grammar_parse.hpp"
#include "support/rule_tree.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler;
using namespace velmor_test::tree;
using Type = node::RuleOperator::Type;
using velmor_test::messages_of;
using velmor_test::run_on_fresh_thread;

namespace {

// Parses on a thread of its own. The lambda writes to a local by reference, so this relies on
// run_on_fresh_thread not returning before the lambda has ended.
unit_test::ParseDataResult parse(std::string const& text)
{
    unit_test::ParseDataResult outcome;
    run_on_fresh_thread([&] { outcome = unit_test::parse_data(text, velmor_test::grammar_parse_source); });
    return outcome;
}

// Trees are compared through their printed form, so two rules count as equal when they print the
// same, and whatever the printer leaves out is not compared.
std::string id_of(node::Rule const& rule)
{
    std::ostringstream out;
    out << rule;
    return out.str();
}

// The single rule of a source that must parse.
node::Rule only_rule(std::string const& text)
{
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
    auto const outcome = parse(text);
    EXPECT_TRUE(outcome.ok) << text << "\n" << (outcome.errors.empty() ? "" : outcome.errors.front());
    EXPECT_EQ(outcome.root.statements.size(), 1U) << text;
    // Index 1 is the place of node::Rule in the statement variant. Returning an empty rule for
    // another kind keeps boost::get from throwing and lets the caller's comparison fail instead.
    if (outcome.root.statements.size() != 1 || outcome.root.statements[0].which() != 1) {
        return {};
    }
    return boost::get<node::Rule>(outcome.root.statements[0]);
}

// Both percent signs are in the reported text; they are compared as they stand.
std::string const missing_curly =
    "Missing closing bracket '}', or maybe you used a operator without round brackets. ( left %% right )";
std::string const bad_element = "Invalid expression. Missing < for a token or an invalid group name";
std::string const bad_rule = "Invalid rule syntax: rule:{ ... };";

// The messages without their "test.qel(line,column): " prefix.
std::vector<std::string> texts_of(std::vector<std::string> const& errors)
{
    std::vector<std::string> texts;
    for (auto const& message : messages_of(errors)) {
        // Cuts after the "): " that closes the position. Were it absent, npos + 3 would wrap to 2
        // and cut two characters, so the messages passed in need the prefix.
        texts.push_back(message.substr(message.find("): ") + 3));
    }
    return texts;
}

} // namespace

TEST(DomainParser, RuleBodiesBuildTheirElements)
{
    struct Case {
        char const* text;
        node::Rule expected;
    };
    // Shared by the expected trees, so that the cases below differ only in structure.
    auto const a = token().literal("a");
    auto const b = token().literal("b");
    auto const c = token().literal("c");
    // Neighbouring tokens have no operator between them, while "..", ".?" and "..." each become an
    // element of their own, with or without blanks around them. The longest spelling wins: "..."
    // is any_tokens and not a skip followed by a dot. Attribute values keep their quotes, and a
    // comment may stand between a group's last token and its bracket.
    Case const cases[] = {
        {"rule:{ <\"x\"> };", rule("", {token().literal("x")})},
        {"rule:{ <\"x\"> } = Person;", rule("Person", {token().literal("x")})},
        {"rule:{ <\"a\"> .. <\"b\"> };", rule("", {a, op(Type::skip), b})},
        {"rule:{ <\"a\"> <\"b\"> };", rule("", {a, b})},
        {"rule:{ <\"a\">.?<\"b\">...<\"c\"> };", rule("", {a, op(Type::short_match), b, op(Type::any_tokens), c})},
        {"rule:{ (<\"a\"> | <\"b\">) };", rule("", {group({a, op(Type::alternative), b})})},
        {"rule:{ (<\"a\"> %%% <\"b\"> %%% <\"c\">) };",
         rule("", {group({a, op(Type::unordered_longest), b, op(Type::unordered_longest), c})})},
        {"rule:{ (<\"a\"> | <\"b\"> .. <\"c\">) };",
         rule("", {group({a, op(Type::alternative), b, op(Type::skip), c})})},
        {"rule:{ !(<\"a\"> <\"b\">) };", rule("", {negation({a, b})})},
        {"rule:{ (<\"a\">)+ };", rule("", {group({a}, "+")})},
        {"rule:{ (<\"a\"> /* c */ )* };", rule("", {group({a}, "*")})},
        {"rule:{ <\"a\"> ... };", rule("", {a, op(Type::any_tokens)})},
        {"rule:{ { <\"a\"> } = Name@(k=\"v\") <\"b\"> };", rule("", {capture("Name", {a}, {{"k", "\"v\""}}), b})},
        {"rule:{ Person@(gender=\"m\") };", rule("", {concept_ref("Person", {{"gender", "\"m\""}})})},
        {"rule:{ Person[^ <\"a\"> ... ] };", rule("", {concept_ref("Person", {}, {a, op(Type::any_tokens)})})},
        {"rule:{ ((<\"a\">) { Nn } ) } = Xy@(k=\"1\");",
         rule("Xy", {group({group({a}), capture("", {token().pos("Nn")})})}, {{"k", "\"1\""}})},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(id_of(only_rule(c.text)), id_of(c.expected)) << c.text;
    }
}

TEST(DomainParser, ConceptAnchorsAndLines)
{
    auto const parsed = only_rule("\n\n  rule:{ Person[^ <\"Mr\"> ... ] };");
    EXPECT_EQ(parsed.line, 3);
    ASSERT_EQ(parsed.capture.elements.size(), 1U);
    // The "^" is kept as a flag of the concept and not as an element, which is why two elements
    // are expected for "^", the token and "...".
    auto const& concept_ref = boost::get<node::RuleConcept>(parsed.capture.elements[0]);
    EXPECT_TRUE(concept_ref.begin_anchor);
    EXPECT_FALSE(concept_ref.end_anchor);
    ASSERT_EQ(concept_ref.elements.size(), 2U);
    EXPECT_EQ(boost::get<node::RuleOperator>(concept_ref.elements[1]).type, Type::any_tokens);

    // The same sign after the last element sets the other flag and leaves the first one unset.
    auto const closing = only_rule("rule:{ Person[<\"Mr\"> ^] };");
    auto const& end = boost::get<node::RuleConcept>(closing.capture.elements[0]);
    EXPECT_FALSE(end.begin_anchor);
    EXPECT_TRUE(end.end_anchor);
}

TEST(DomainParser, StatementsOfEveryKind)
{
    // Eight statements at the top level, with comments before and after them that must leave no
    // trace in the tree. The line breaks matter, because line numbers are checked below.
    std::string const text = "// comment\n"
                             "define: CITY = Paris;\n"
                             "@test: John works in Paris.\n"
                             "lexicon:{ a, , b, } = Xa;\n"
                             "lexicon:{} = Ya;\n"
                             "lexicon:{ colour : color } = Za;\n"
                             "on Person :{ scope=\"sentence\" };\n"
                             "namespace ns { rule:{ <\"a\"> }; namespace inner { } chain [ rule:{ <\"b\"> }; ] }\n"
                             "chain [ @test: x\n rule:{ <\"c\"> }; ]\n"
                             "/* end */ ";
    auto const outcome = parse(text);
    ASSERT_TRUE(outcome.ok) << (outcome.errors.empty() ? "" : outcome.errors.front());
    auto const& statements = outcome.root.statements;
    std::vector<int> kinds;
    for (auto const& statement : statements) {
        kinds.push_back(statement.which());
    }
    // These are positions in the statement variant: 5 for define, 7 for @test, 0 for the three
    // lexicons, 6 for "on", 2 for the namespace and 4 for the chain. Reordering the variant
    // changes them.
    EXPECT_EQ(kinds, (std::vector<int>{5, 7, 0, 0, 0, 6, 2, 4}));

    auto const& first = boost::get<node::Lexicon>(statements[2]);
    // Blank entries are dropped: "a, , b, " has four places between commas and gives two entries.
    ASSERT_EQ(first.entries.size(), 2U);
    EXPECT_EQ(first.entries[0].text, "a");
    EXPECT_EQ(first.entries[1].text, "b");
    EXPECT_EQ(first.assignment.uri(), "Xa");
    EXPECT_EQ(first.line, 4);
    EXPECT_TRUE(boost::get<node::Lexicon>(statements[3]).entries.empty());
    auto const& canonical = boost::get<node::Lexicon>(statements[4]).entries;
    ASSERT_EQ(canonical.size(), 1U);
    // The part before the colon is the entry's text, and the part after it is the canonical form.
    EXPECT_EQ(canonical[0].text, "colour");
    EXPECT_EQ(canonical[0].canonical.value_or(""), "color");
    // An entry has a location of its own; the 6 is the line on which this lexicon stands in the
    // text above.
    EXPECT_EQ(canonical[0].location.position(), 6U);

    auto const& space = boost::get<node::Namespace>(statements[6]);
    EXPECT_EQ(space.name, "ns");
    // The rule, the inner namespace and the chain are nested as statements, and the empty inner
    // namespace is kept.
    ASSERT_EQ(space.statements.size(), 3U);
    EXPECT_EQ(space.statements[1].which(), 2);
    EXPECT_EQ(space.statements[2].which(), 4);
    // The @test text ends with its line, so the rule on the next line is a second statement and
    // not part of the test sentence.
    EXPECT_EQ(boost::get<node::PriorityGroup>(statements[7]).statements.size(), 2U);
}

TEST(DomainParser, OnlyCommentsAndBlanksGiveAnEmptyTree)
{
    for (char const* text : {"", "  \n\t", "/* a /* b */ // c\n", "\v\f\r\n"}) {
        auto const outcome = parse(text);
        EXPECT_TRUE(outcome.ok) << text;
        EXPECT_TRUE(outcome.root.statements.empty()) << text;
        EXPECT_TRUE(outcome.errors.empty()) << text;
    }
}

TEST(DomainParser, FaultsReportTheirMessages)
{
    struct Case {
        std::string text;
        // Further messages may follow the ones listed, as one fault can be reported at several
        // levels.
        std::vector<std::string> messages; // first messages, in order
    };
    // Some cases turn on a small detail. An alternative directly in a rule body, outside round
    // brackets, is reported as a missing '}'. "Invalid statement" quotes the input only up to the
    // end of the line. A line comment without a line break is not accepted as a comment, and a
    // no-break space (C2 A0) is not skipped as a blank, so the rule after it is refused along with
    // it.
    Case const cases[] = {
        {"rule { <\"a\"> };", {bad_rule}},
        {"rulex:{ <\"a\"> };", {bad_rule}},
        {"rule:{ <\"a\"> }", {bad_rule}},
        {"rule:{ <\"a\"> | <\"b\"> };", {missing_curly}},
        {"rule:{ (<\"a\"> % <\"b\"> | <\"c\">) };",
         {"Cannot mix operators in a group '()': '%' and '|' in one group; put the part with '%' in brackets of its "
          "own, as in '((a % b) | c)'."}},
        {"rule:{ (<\"a\"> <\"b\"> };", {bad_element}},
        {"rule:{ !(<\"a\"> (<\"b\">)) };",
         {"Invalid negation expression. Only tokens or concepts are allowed in "
          "expression. Operators, Capture and Groups are not allowed. "}},
        {"rule:{ Person@(k=\"v\" };", {"Missing closing bracket ')'"}},
        {"rule:{ Person[<\"a\"> };", {"Missing closing bracket ']'"}},
        {"lexicon{ a } = Xa;", {"Missing ':' after keyword"}},
        {"lexicon: a } = Xa;", {"Missing '{' after keyword"}},
        {"lexicon:{ a } Xa;", {"Error in lexicon statement, syntax: 'lexicon:{ entry, ... } = Annotation;'"}},
        {"lexicon:{ a } = Xa", {"Missing ';' or '@' for attributes"}},
        {"lexicon:{ a* } = Xa;",
         {"Invalid regular expression character, if you want to use this character as is you will need to escape "
          "it"}},
        {"namespace ns { define: A = b; }", {"Invalid namespace syntax ex: namespace my_name {...}"}},
        {"chain [ lexicon:{ a } = Xa; ]", {"Invalid chain syntax , ex: chain [ ... ] "}},
        {"rule:{ <\"a\"> }; what is this\nnext line", {"Invalid statement:what is this"}},
        {"// unterminated comment", {"Invalid statement:// unterminated comment"}},
        {"rule:{ <\"a\"> };\xc2\xa0rule:{ <\"b\"> };", {"Invalid statement:\xc2\xa0rule:{ <\"b\"> };"}},
    };
    for (Case const& c : cases) {
        auto const outcome = parse(c.text);
        EXPECT_FALSE(outcome.ok) << c.text;
        auto const texts = texts_of(outcome.errors);
        // Makes sure the indexing below stays inside texts; extra messages are allowed.
        ASSERT_GE(texts.size(), c.messages.size()) << c.text;
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(texts[i], c.messages[i]) << c.text;
        }
    }
}

TEST(DomainParser, MixedGroupOperatorsAreRefused)
{
    // At the second kind of operator, alone: the group is read on.
    auto const outcome = parse("rule:{ (<\"a\"> | <\"b\"> % <\"c\">) } = Mixed;");
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.errors.size(), 1u);
    // Column 23 is the "%", counted from 1: the position is that of the second kind of operator
    // and not the start of the group.
    EXPECT_EQ(outcome.errors[0], "test.qel(1,23): Cannot mix operators in a group '()': '|' and '%' in one group; put "
                                 "the part with '|' in brackets of its own, as in '((a | b) % c)'.");
    // A gap after the group's last "|" or "%" stays in its last member; one
    // before a "|" or "%" mixes, and the group is refused once.
    EXPECT_TRUE(parse("rule:{ (<\"a\"> | <\"b\"> .? <\"c\">) } = Gap;").ok);
    EXPECT_TRUE(parse("rule:{ (<\"a\"> %%% <\"b\"> ... <\"c\">) } = Gap;").ok);
    // In each text a gap stands before a "|" or "%". The second follows a legal start, "a | b .?
    // c", and becomes mixed only at the later "|".
    for (char const* text :
         {"rule:{ (<\"a\"> .. <\"b\"> | <\"c\">) } = Gap;", "rule:{ (<\"a\"> | <\"b\"> .? <\"c\"> | <\"d\">) } = Gap;",
          "rule:{ (<\"a\"> .. <\"b\"> % <\"c\"> % <\"d\"> % <\"e\">) } = Gap;"}) {
        auto const refused = parse(text);
        EXPECT_FALSE(refused.ok) << text;
        // One message per group even where more operators follow, as in the last text with its
        // three "%".
        EXPECT_EQ(refused.errors.size(), 1u) << text;
    }
}

// Parsing stops at the first faulty statement. What was read before it stays in the result, and
// nothing after it is read.
TEST(DomainParser, AFaultyStatementEndsTheParse)
{
    auto const first_faulty = parse("rule:{ <\"a\" };\nrule:{ <\"b\"> };\nrule:{ <\"c\"> };");
    EXPECT_FALSE(first_faulty.ok);
    EXPECT_TRUE(first_faulty.root.statements.empty());
    for (auto const& message : messages_of(first_faulty.errors)) {
        EXPECT_EQ(message.rfind("test.qel(1,", 0), 0U) << message;
    }

    auto const later = parse("rule:{ <\"a\"> };\nrule:{ <\"b\"> };\nrule:{ <\"c\" };\nrule:{ <\"d\"> };");
    EXPECT_FALSE(later.ok);
    EXPECT_EQ(later.root.statements.size(), 2U);
    auto const texts = messages_of(later.errors);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().rfind("test.qel(3,", 0), 0U) << texts.front();
}

TEST(DomainParser, LexiconInputTypeFollowsEachStatement)
{
    // The second lexicon names no input type, so it must parse after a statement that chose
    // "stem".
    auto const outcome = parse("lexicon:(input=\"stem\"){ walking } = Aa;\nlexicon:{ walking } = Bb;");
    EXPECT_TRUE(outcome.ok) << (outcome.errors.empty() ? "" : outcome.errors.front());
    ASSERT_EQ(outcome.root.statements.size(), 2U);
    auto const& stem = boost::get<node::Lexicon>(outcome.root.statements[0]);
    ASSERT_EQ(stem.attributes.size(), 1U);
    // The value is stored with its quotes, as it was written.
    EXPECT_EQ(stem.attributes[0].second, "\"stem\"");

    auto const unknown = parse("lexicon:(input=\"nothing\"){ a } = Aa;");
    EXPECT_FALSE(unknown.ok);
    ASSERT_FALSE(unknown.errors.empty());
    // This entry starts with sixteen blanks and has no source position. messages_of leaves it out,
    // which is why the comparison below finds only the statement error.
    EXPECT_EQ(unknown.errors[0], std::string(16, ' ') +
                                     "Invalid lexicon input type, [ literal, stem, normalized_literal, "
                                     "normalized_stem, component, head ]");
    EXPECT_EQ(texts_of(unknown.errors),
              std::vector<std::string>{"Error in lexicon statement, syntax: 'lexicon:{ entry, ... } = Annotation;'"});
}

TEST(DomainParser, NestingPastTheLimitEndsTheParse)
{
    // The rule body is the first level: 99 brackets inside it reach the
    // limit, one more ends the parse (even long before the brackets close).
    for (std::string const open : {"(", "{", "Ab[", "!("}) {
        // Picks the closing bracket for each opening text; "(" and "!(" share the round one.
        std::string const close = open == "Ab[" ? "]" : open == "{" ? "}" : ")";
        // Builds a rule with the given number of brackets around one token. For "!(" only the
        // innermost bracket is a negation and the others are plain groups, so depth 3 gives
        // "((!(". With closed false the brackets stay open, and the limit has to be noticed while
        // they are being opened.
        auto nested = [&](int depth, bool closed) {
            std::string text = "rule:{ ";
            for (int i = 0; i < depth; ++i) {
                text += open == "!(" && i + 1 < depth ? "(" : open;
            }
            text += "<\"a\">";
            for (int i = 0; closed && i < depth; ++i) {
                text += close;
            }
            return text + " };";
        };
        if (open != "!(") {
            auto const outcome = parse(nested(99, true));
            EXPECT_TRUE(outcome.ok) << open << (outcome.errors.empty() ? "" : outcome.errors.front());
        }
        // 100 is the first depth past the limit, because the rule body already counts as one
        // level. 5000 goes far beyond it, so the parse has to end early instead of descending
        // through all the brackets.
        for (int depth : {100, 5000}) {
            bool ended = false;
            run_on_fresh_thread([&] {
                try {
                    // Called directly and caught inside the lambda, because an exception that
                    // leaves a thread's function ends the whole process.
                    unit_test::parse_data(nested(depth, false), "test.qel");
                } catch (ParseException const&) {
                    // Set only by the exception: a parse that returned normally with errors in its
                    // result would not count as ended here.
                    ended = true;
                }
            });
            EXPECT_TRUE(ended) << open << depth;
        }
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
