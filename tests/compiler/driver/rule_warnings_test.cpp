// Style warnings of one rule: the "on" statement advice (code 4) at the
// rule's line and the advice to merge the plain alternatives of an or into
// one token (code 8) at the or's "(", on hand-built trees, and through whole
// compilations.

#include "compiler/driver/rule_warnings.hpp"

#include "compiler/driver/compile_driver.hpp"
#include "compiler/frontend/visitor.hpp"
#include "core-afst/src/files_store.hpp"

#include "compile_context.hpp"
#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/variant/get.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using namespace velmor_test::tree;
using Type = node::RuleOperator::Type;
using nlohmann::json;

constexpr std::int32_t rule_line = 12;

// (line, column, code, message) of one warning.
using Warning = std::tuple<std::int32_t, std::int32_t, std::uint32_t, std::string>;

// The expected code 4 warning, which carries column 0 because this advice has no place inside the
// rule. The text is compared exactly, spaces included: "Person" and "Human" end in 'on Person:{
// map = [ Human ]};', and an empty target leaves just the two spaces between the brackets.
Warning on_statement(std::string const& concept, std::string const& target)
{
    return {rule_line, 0, 4, " Use a 'on' statement:  'on " + concept + ":{ map = [ " + target + " ]};'"};
}

// The expected code 8 text. The quote tells the two kinds of token apart: a double quote for
// literals gives "(w1|w2|w3)" instead of ("w1"|"w2"|"w3"), a single quote does the same for stems.
std::string reduce_or(char quote)
{
    std::string const q(1, quote);
    return " Try reducing the or statement in the literal or stem. ex: " + q + "(w1|w2|w3)" + q + " instead of (" + q +
           "w1" + q + "|" + q + "w2" + q + "|" + q + "w3" + q + ")";
}

// The advice for the or at `column` of the rule's line: the place of the
// group in the walk of its rule, see Placer.
Warning double_quoted(std::int32_t column)
{
    return {rule_line, column, 8, reduce_or('"')};
}

// The same advice when the alternatives are stems. It is also the one expected when the first
// token has both a literal and a stem and the later ones have only stems.
Warning single_quoted(std::int32_t column)
{
    return {rule_line, column, 8, reduce_or('\'')};
}

// Stands the groups of a hand-built rule where the parser would have read
// them: on the rule's line, each at the column of its place in the walk (the
// first group met at 1, the next at 2, ...), unless placed already.
struct Placer {
    // Runs for each group the visitor enters, an outer group before those inside it, so an or
    // nested in the first group of a rule gets column 2.
    bool enter(node::RuleGroup& group)
    {
        // Counted before the test below, so a group that already has its place still uses up a
        // number and the groups after it keep their place in the walk.
        ++met;
        // A group placed by at() has a line other than 0 and keeps its own column; two groups can
        // share a place only because of this.
        if (group.line == 0) {
            group.line = rule_line;
            group.column = met;
        }
        // The walk has to go on into the group, since the nested cases expect their inner ors to
        // be numbered too.
        return true;
    }
    std::int32_t met = 0;
};

// A group read at `column` of the rule's line.
node::RuleElement at(std::int32_t column, node::RuleElement element)
{
    // The reference form of get throws when the element holds something other than a group, so a
    // wrongly built case fails at once. It refers into the by-value parameter, which is why the
    // two assignments show up in the returned element.
    auto& read = boost::get<node::RuleGroup>(element);
    read.line = rule_line;
    read.column = column;
    return element;
}

node::RuleElement lit(std::string text)
{
    return token().literal(std::move(text));
}

node::RuleElement stem(std::string text)
{
    return token().stem(std::move(text));
}

// The "|" between two alternatives, the one operator in these trees that separates members of an
// or; gaps and the "%" family do not.
node::RuleElement bar()
{
    return op(Type::alternative);
}

node::RuleElement person()
{
    return concept_ref("Person");
}

// One hand-built rule with the warnings it should give. The members are filled by position in
// cases(), so their order matters, and the last two have defaults that most rows leave alone.
struct Case {
    char const* name;
    node::Rule rule;
    // The enclosing namespaces, outermost first. A single one is enough to silence the code 4
    // advice, while code 8 is given regardless.
    std::vector<std::string> namespaces;
    // Compared as a whole list, so the order of the warnings counts as well as their content.
    std::vector<Warning> expected;
    // Runs parallel to expected when given. Two warnings with the same text at the same place make
    // one entry with count 2, not two entries.
    std::vector<std::uint32_t> counts = {}; // how often each was reported; none: once each
    bool read = true;                       // false: its groups were not read from a source (no place)
};

// The first block covers the concept advice: the rule must consist of a lone plain concept, bare
// or in a generated "$" capture, outside any namespace. A named capture blocks it unless the
// rule's own target is generated, and then the capture's name becomes the target. The remaining
// rows cover the or advice, which needs at least three alternatives whose tokens are all plain
// literals or all plain stems; a part of speech, property, closure, pattern or length on one of
// them is enough to prevent it.
std::vector<Case> cases()
{
    // Counting by example: a | b | c .. d has three alternatives and warns, a | b .. c has two and
    // does not. A token with no operator before it is skipped, so "a b | c" counts only a and c,
    // while "a | b Nn | c" still counts three. An outer or also counts the tokens of groups,
    // captures and concept patterns inside it, so a | (b | c) warns at the outer group although
    // the inner one is too small.
    return {
        {"plain concept at the top level", rule("Human", {person()}), {}, {on_statement("Person", "Human")}},
        {"plain concept in a namespace", rule("Human", {person()}), {"n"}, {}},
        {"nested namespaces", rule("Human", {person()}), {"n", "m"}, {}},
        {"rule without target", rule("", {person()}), {}, {on_statement("Person", "")}},
        {"generated capture around the concept",
         rule("Human", {capture("$7", {person()})}),
         {},
         {on_statement("Person", "Human")}},
        {"named capture around the concept", rule("Human", {capture("Name", {person()})}), {}, {}},
        {"named capture, rule without target", rule("", {capture("Name", {person()})}), {}, {}},
        {"named capture, generated rule target",
         rule("$9", {capture("Name", {person()})}),
         {},
         {on_statement("Person", "Name")}},
        {"generated rule target only", rule("$9", {person()}), {}, {}},
        {"concept and token", rule("Human", {person(), lit("x")}), {}, {}},
        {"concept and operator in a capture", rule("Human", {capture("$7", {person(), op(Type::skip)})}), {}, {}},
        {"concept in a group", rule("Human", {group({person()})}), {}, {}},
        {"concept with a nested pattern", rule("Human", {concept_ref("Person", {}, {lit("x")})}), {}, {}},
        {"two concepts", rule("Human", {person(), concept_ref("Place")}), {}, {}},

        {"three literals", rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c")})}), {}, {double_quoted(1)}},
        {"three stems", rule("R", {group({stem("a"), bar(), stem("b"), bar(), stem("c")})}), {}, {single_quoted(1)}},
        {"first token with literal and stem",
         rule("R", {group({token().literal("a").stem("a"), bar(), stem("b"), bar(), stem("c")})}),
         {},
         {single_quoted(1)}},
        {"no or: a gap and '%' separate no alternatives",
         rule("R", {group({lit("a"), op(Type::skip), lit("b"), op(Type::unordered), lit("c")})}),
         {},
         {}},
        {"no or: '%%' with a gap in its last member",
         rule("R", {group({lit("red"), op(Type::unordered_shortest), lit("big"), op(Type::skip), lit("dog")})}),
         {},
         {}},
        {"no or: '%%' with a gap, a stem last",
         rule("R", {group({lit("red"), op(Type::unordered_shortest), lit("big"), op(Type::skip), stem("dog")})}),
         {},
         {}},
        {"no or: '%%%' with a gap in its last member",
         rule("R", {group({lit("red"), op(Type::unordered_longest), lit("big"), op(Type::skip), lit("dog")})}),
         {},
         {}},
        {"no or: '%' with a gap in its last member",
         rule("R", {group({lit("red"), op(Type::unordered), lit("big"), op(Type::skip), lit("dog")})}),
         {},
         {}},
        {"no or: '%%' between three literals",
         rule("R", {group({lit("a"), op(Type::unordered_shortest), lit("b"), op(Type::unordered_shortest), lit("c")})}),
         {},
         {}},
        {"no or: gaps between three stems",
         rule("R", {group({stem("a"), op(Type::any_tokens), stem("b"), op(Type::short_match), stem("c")})}),
         {},
         {}},
        {"an or of a token and a gap",
         rule("R", {group({lit("a"), bar(), lit("b"), op(Type::skip), lit("c")})}),
         {},
         {}},
        {"an or of three, a gap in the last member",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c"), op(Type::skip), lit("d")})}),
         {},
         {double_quoted(1)}},
        {"an or inside a '%%' group warns at its own place",
         rule("R", {group({group({lit("red"), bar(), lit("big"), bar(), lit("old")}), op(Type::unordered_shortest),
                           lit("big"), op(Type::skip), lit("dog")})}),
         {},
         {double_quoted(2)}},
        {"an or inside a '%%%' group warns at its own place",
         rule("R", {group({stem("a"), op(Type::unordered_longest),
                           capture("X", {group({stem("b"), bar(), stem("c"), bar(), stem("d")})})})}),
         {},
         {single_quoted(2)}},
        {"a '%%' group in an or is one alternative",
         rule("R",
              {group({lit("a"), bar(), group({lit("b"), op(Type::unordered_shortest), lit("c")}), bar(), lit("d")})}),
         {},
         {double_quoted(1)}},
        {"an or not read from a source",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c")})}),
         {},
         {},
         {},
         false},
        {"four literals",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c"), bar(), lit("d")})}),
         {},
         {double_quoted(1)}},
        {"two tokens, one operator", rule("R", {group({lit("a"), bar(), lit("b")})}), {}, {}},
        {"two elements are not tested", rule("R", {group({lit("a"), lit("b")})}), {}, {}},
        {"literal then stem", rule("R", {group({lit("a"), bar(), stem("b"), bar(), lit("c")})}), {}, {}},
        {"stem then literal", rule("R", {group({stem("a"), bar(), stem("b"), bar(), lit("c")})}), {}, {}},
        {"later token with literal and stem",
         rule("R", {group({lit("a"), bar(), token().literal("b").stem("b"), bar(), lit("c")})}),
         {},
         {}},
        {"part of speech on a later token",
         rule("R", {group({lit("a"), bar(), token().literal("b").pos("Nn"), bar(), lit("c")})}),
         {},
         {}},
        {"property on the first token",
         rule("R", {group({token().literal("a").property("nf"), bar(), lit("b"), bar(), lit("c")})}),
         {},
         {}},
        {"closure", rule("R", {group({lit("a"), bar(), token().literal("b").closure("+"), bar(), lit("c")})}), {}, {}},
        {"canonical pattern",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), token().literal("c").pattern("c'x'")})}),
         {},
         {}},
        {"head pattern",
         rule("R", {group({token().stem("a").h_text("h'x'"), bar(), stem("b"), bar(), stem("c")})}),
         {},
         {}},
        {"length closure",
         rule("R", {group({stem("a"), bar(), stem("b"), bar(), token().stem("c").length(1, 2)})}),
         {},
         {}},
        {"first token without literal or stem",
         rule("R", {group({token().pos("Nn"), bar(), lit("b"), bar(), lit("c")})}),
         {},
         {}},
        {"plain first token without literal or stem",
         rule("R", {group({token(), bar(), lit("b"), bar(), lit("c")})}),
         {},
         {}},
        {"token without an operator before it is ignored",
         rule("R", {group({lit("a"), lit("b"), bar(), lit("c")})}),
         {},
         {}},
        {"ignored token does not spoil the counted ones",
         rule("R", {group({lit("a"), bar(), lit("b"), token().pos("Nn"), bar(), lit("c")})}),
         {},
         {double_quoted(1)}},
        {"two operators in a row", rule("R", {group({lit("a"), bar(), bar(), lit("b"), bar(), lit("c")})}), {}, {}},
        {"trailing operator", rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c"), bar()})}), {}, {}},
        {"tokens in a capture are counted",
         rule("R", {group({lit("a"), bar(), capture("X", {lit("b")}), bar(), lit("c")})}),
         {},
         {double_quoted(1)}},
        {"tokens in a concept pattern are counted",
         rule("R", {group({lit("a"), bar(), concept_ref("P", {}, {lit("b")}), bar(), lit("c")})}),
         {},
         {double_quoted(1)}},
        {"inner group counted by the outer one and tested after it",
         rule("R", {group({stem("a"), bar(), group({stem("b"), bar(), stem("c"), bar(), stem("d")})})}),
         {},
         {single_quoted(1), single_quoted(2)}},
        {"outer group warns, inner group too small",
         rule("R", {group({lit("a"), bar(), group({lit("b"), bar(), lit("c")})})}),
         {},
         {double_quoted(1)}},
        {"outer group mixed, inner group warns",
         rule("R", {group({stem("a"), bar(), group({lit("b"), bar(), lit("c"), bar(), lit("d")})})}),
         {},
         {double_quoted(2)}},
        {"groups in captures and siblings are all tested",
         rule("R", {capture("X", {group({lit("a"), bar(), lit("b"), bar(), lit("c")})}),
                    group({stem("d"), bar(), stem("e"), bar(), stem("f")})}),
         {},
         {double_quoted(1), single_quoted(2)}},
        {"each or warns at its own place",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c")}),
                    group({stem("d"), bar(), stem("e"), bar(), stem("f")}),
                    group({lit("g"), bar(), lit("h"), bar(), lit("i")})}),
         {},
         {double_quoted(1), single_quoted(2), double_quoted(3)}},
        {"a warning again at its place is counted",
         rule("R", {at(5, group({lit("a"), bar(), lit("b"), bar(), lit("c")})),
                    at(5, group({lit("g"), bar(), lit("h"), bar(), lit("i")}))}),
         {},
         {double_quoted(5)},
         {2}},
        {"groups in a concept pattern are not tested",
         rule("R", {concept_ref("P", {}, {group({lit("a"), bar(), lit("b"), bar(), lit("c")})})}),
         {},
         {}},
        {"inside a namespace code 8 stays",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c")})}),
         {"n"},
         {double_quoted(1)}},
    };
}

TEST(RuleWarnings, Cases)
{
    // Taken by non-const reference because the loop writes the line and the group places into the
    // case's own tree.
    for (auto& c : cases()) {
        // check_for_warning is given no sink; what it reports is read back from this context,
        // which must therefore exist before the call. A new one for each case keeps warnings and
        // their counts from running into the next case.
        velmor_test::CompileContext const compile;
        c.rule.line = rule_line;
        if (c.read) {
            Placer placer;
            // Must come before the check, which reports an or at the line and column stored in its
            // group.
            nox::compiler::ast::visit(placer, c.rule);
        }
        nox::compiler::warnings::check_for_warning(c.rule, c.namespaces);
        std::vector<Warning> found;
        std::vector<std::uint32_t> counts;
        for (auto const& info : compile.sink()) {
            EXPECT_EQ(info.type, nox::compiler::DiagnosticsInfo::MessageType::warning) << c.name;
            found.emplace_back(info.line, info.column, info.code, info.message);
            counts.push_back(info.count);
        }
        EXPECT_EQ(found, c.expected) << c.name;
        // Empty counts stand for a list of ones as long as expected. A case that expects no
        // warning thus compares two empty lists.
        EXPECT_EQ(counts, c.counts.empty() ? std::vector<std::uint32_t>(c.expected.size(), 1) : c.counts) << c.name;
    }
}

// The option is a bit mask over the warning codes, not a list of them: 12 is 4 + 8 and drops both
// kinds, while 0x10 is 16, shares no bit with either code and leaves both.
TEST(RuleWarnings, IgnoreCodesDropsThem)
{
    // No Placer runs in this test, so the group needs its place from at(); without one the or
    // would not be reported and the counts below would be one too low.
    auto const statement = rule("R", {at(8, group({lit("a"), bar(), lit("b"), bar(), lit("c")}))});
    auto const on = rule("Human", {person()});
    struct Mask {
        char const* ignore_codes;
        // Entries left in the sink after both rules were checked: the or gives code 8 and the lone
        // concept code 4, so 2 without masking.
        std::size_t recorded; // of the two rules' warnings
    };
    for (Mask const mask : {Mask{"4", 1}, Mask{"8", 1}, Mask{"12", 0}, Mask{"0x10", 2}}) {
        // The mask is part of the context's options, so each value needs its own context, and both
        // rules are checked under it.
        velmor_test::CompileContext const compile({{"ignore_codes", mask.ignore_codes}});
        nox::compiler::warnings::check_for_warning(statement, {});
        nox::compiler::warnings::check_for_warning(on, {});
        EXPECT_EQ(compile.sink().size(), mask.recorded) << mask.ignore_codes;
    }
}

// A whole compilation: the warnings in the answer at their rules' lines,
// masked by "ignore_codes", and the stored rules the same either way.
class RuleWarningsCompileTest : public ::testing::Test {
protected:
    // Compiles whatever sources are in dir and returns the parsed answer. A null ignore_codes
    // leaves the option out altogether instead of passing an empty mask.
    json compile(char const* ignore_codes)
    {
        json options{{"domains", dir.path().string()}, {"force", "true"}};
        if (ignore_codes != nullptr) {
            options["ignore_codes"] = ignore_codes;
        }
        return json::parse(nox::compiler::build_domain(options.dump()));
    }

    // Reads the stored rules back from the domain file in dir, keyed by the first column of each
    // row with the second as value, so that the results of two compilations can be compared with
    // ==. It needs a compile() before it.
    std::map<std::string, std::string> rule_rows() const
    {
        std::map<std::string, std::string> rows;
        nox::afst::serialization::foreach_rule(
            nox::afst::serialization::open_file((dir.path() / "domain.dom").string()),
            [&](nox::afst::serialization::RuleRow const& row) {
                rows.emplace(std::get<0>(row), std::get<1>(row));
                return true;
            },
            "%rule:%");
        return rows;
    }

    // Holds both the sources and the domain.dom built from them.
    velmor_test::TempDir dir;
    velmor_test::TempDir tmp;
    // Declared after tmp because members are initialised in this order and the value is tmp's
    // path. Destruction runs in reverse, so this object goes before the directory it names.
    velmor_test::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
};

TEST_F(RuleWarningsCompileTest, AnswerShowsThemAndIgnoreCodesMasksThem)
{
    dir.write("a.qel", "rule:{ Person } = Human;\n"
                       "rule:{ ( <'go'> | <'walk'> | <'run'> ) } = Move;\n"
                       "namespace n { rule:{ Person } = Human; }\n"
                       "rule:{ ( <\"a\"> | <\"b\"> ) } = Pair;\n");
    // The answer's sink is keyed by the source's full path with links resolved, and canonical()
    // throws for a path that does not exist, so the file has to be written first.
    auto const source = std::filesystem::canonical(dir.path() / "a.qel").string();

    auto const answer = compile(nullptr);
    ASSERT_TRUE(answer["return"]) << answer.dump();
    EXPECT_EQ(answer["sink"][source],
              (json{{{"line", 1},
                     {"column", 0},
                     {"msg", std::get<3>(on_statement("Person", "Human"))},
                     {"type", "warning"},
                     {"code", 4}},
                    {{"line", 2}, {"column", 8}, {"msg", reduce_or('\'')}, {"type", "warning"}, {"code", 8}}}))
        << answer.dump();
    auto const rows = rule_rows();
    // Four rules with two rows each, the one in the namespace included.
    EXPECT_EQ(rows.size(), 8u); // "rule_" and "bitset_" of each rule

    auto const masked = compile("12");
    ASSERT_TRUE(masked["return"]) << masked.dump();
    // With both codes masked the source has no entry at all, as opposed to an entry with an empty
    // list.
    EXPECT_FALSE(masked["sink"].contains(source)) << masked.dump();
    // Masking changes the answer only; the second compilation must store the very same rows.
    EXPECT_EQ(rule_rows(), rows);
}

// The answer's list of code-8 warnings, each at its line and column with the
// advice for its quote.
struct OrAt {
    std::int32_t line;
    std::int32_t column;
    char quote;
    // Above 1, the answer still has a single entry for the place, and its message ends with the
    // number of reports.
    int times = 1; // reported at that place
};

json reduce_or_warnings(std::vector<OrAt> const& ors)
{
    // An explicit array, because a default json value is null and would not equal the empty array
    // expected for sources without warnings.
    json list = json::array();
    for (OrAt const& at : ors) {
        std::string message = reduce_or(at.quote);
        // The suffix appears from the second report on: 7 times adds " (reported 7 times)", a
        // single report adds nothing.
        if (at.times > 1) {
            message += " (reported " + std::to_string(at.times) + " times)";
        }
        list.push_back({{"line", at.line}, {"column", at.column}, {"msg", message}, {"type", "warning"}, {"code", 8}});
    }
    return list;
}

// Sources as the parser reads them: an or is reported at its "(", a group
// of "%", "%%", "%%%" or gaps not at all.
TEST_F(RuleWarningsCompileTest, AnOrOfTheSourceIsReportedAtItsBracket)
{
    struct Source {
        char const* text;
        std::vector<OrAt> expected;
    };
    std::vector<Source> const sources = {
        {"rule:{ (<\"red\"> %% <\"big\"> .. <\"dog\">) } = Pet;", {}},
        {"rule:{ (<\"red\"> %% <\"big\"> .. <'dog'>) } = Pet;", {}},
        {"rule:{ (<\"red\"> %%% <\"big\"> .. <\"dog\">) } = Pet;", {}},
        {"rule:{ (<\"red\"> % <\"big\"> % <\"old\">) } = Pet;", {}},
        {"rule:{ (<\"a\"> | <\"b\"> .. <\"c\">) } = Gap;", {}},
        {"rule:{ (<\"red\"> | <\"big\"> | <\"old\">) } = Pet;", {{1, 8, '"'}}},
        {"rule:{ ((<\"red\"> | <\"big\"> | <\"old\">) %% <\"big\"> .. <\"dog\">) } = Pet;", {{1, 9, '"'}}},
        {"rule:{ <\"the\">\n  {(<'go'> |\n <'walk'> | <'run'>)} } = Move;\nrule:{ (<'a'> | <'b'> | <'c'>) } = Abc;",
         {{2, 4, '\''}, {4, 8, '\''}}},
    };
    for (Source const& s : sources) {
        // Each round overwrites the same file, so only the current text is compiled and its line
        // numbers start at 1.
        dir.write("a.qel", s.text);
        auto const source = std::filesystem::canonical(dir.path() / "a.qel").string();
        auto const answer = compile(nullptr);
        ASSERT_TRUE(answer["return"]) << s.text << answer.dump();
        // A source without messages is missing from the sink, so the lookup falls back to an empty
        // array.
        json const found = answer["sink"].value(source, json::array());
        EXPECT_EQ(found, reduce_or_warnings(s.expected)) << s.text;
    }
}

// A definition that doubles a group: the rule holds 2^n - 1 ors, none of them
// written where the rule stands. They are one place, the reference's line,
// counted (however deep the doubling, the answer stays small); ors written in
// the rule itself stay at their "(".
TEST_F(RuleWarningsCompileTest, AnOrOfADefinitionIsReportedAtTheReferencesLine)
{
    dir.write("a.qel", "define: V0 = <\"a\">|<\"b\">;\n"
                       "define: V1 = (${V0}|${V0});\n"
                       "define: V2 = (${V1}|${V1});\n"
                       "define: V3 = (${V2}|${V2});\n"
                       "rule:{ ${V3} } = Doubled;\n"
                       "rule:{ ( <'go'> | <'walk'> | <'run'> ) ( <\"a\"> | <\"b\"> | <\"c\"> ) } = Move;\n"
                       "rule:{ <'x'> ${V1} ( <\"d\"> | <\"e\"> | <\"f\"> ) } = After;\n");
    auto const source = std::filesystem::canonical(dir.path() / "a.qel").string();
    auto const answer = compile(nullptr);
    ASSERT_TRUE(answer["return"]) << answer.dump();
    // The column of the or after a reference is the one in the text the
    // substitution made, as every message there.
    EXPECT_EQ(answer["sink"][source],
              reduce_or_warnings({{5, 0, '"', 7}, {6, 8, '\''}, {6, 40, '"'}, {7, 0, '"'}, {7, 40, '"'}}))
        << answer.dump();
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
