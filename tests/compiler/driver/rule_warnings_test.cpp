// Style warnings of one rule: the "on" statement advice (code 4) and the
// advice to merge plain alternatives into one token (code 8), on hand-built
// trees, and once through a whole compilation.

#include "compiler/driver/rule_warnings.hpp"

#include "compiler/driver/compile_driver.hpp"
#include "core-afst/src/files_store.hpp"

#include "compile_context.hpp"
#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using namespace velmor_test::tree;
using Type = node::RuleOperator::Type;
using nlohmann::json;

// (code, message) of one warning.
using Warning = std::pair<std::uint32_t, std::string>;

Warning on_statement(std::string const& concept, std::string const& target)
{
    return {4, " Use a 'on' statement:  'on " + concept + ":{ map = [ " + target + " ]};'"};
}

Warning reduce_or(char quote)
{
    std::string const q(1, quote);
    return {8, " Try reducing the or statement in the literal or stem. ex: " + q + "(w1|w2|w3)" + q + " instead of (" +
                   q + "w1" + q + "|" + q + "w2" + q + "|" + q + "w3" + q + ")"};
}

Warning const double_quoted = reduce_or('"');
Warning const single_quoted = reduce_or('\'');

node::RuleElement lit(std::string text)
{
    return token().literal(std::move(text));
}

node::RuleElement stem(std::string text)
{
    return token().stem(std::move(text));
}

node::RuleElement bar()
{
    return op(Type::alternative);
}

node::RuleElement person()
{
    return concept_ref("Person");
}

struct Case {
    char const* name;
    node::Rule rule;
    std::vector<std::string> namespaces;
    std::vector<Warning> expected;
    std::vector<std::uint32_t> counts = {}; // how often each was reported; none: once each
};

std::vector<Case> cases()
{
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

        {"three literals", rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c")})}), {}, {double_quoted}},
        {"three stems", rule("R", {group({stem("a"), bar(), stem("b"), bar(), stem("c")})}), {}, {single_quoted}},
        {"first token with literal and stem",
         rule("R", {group({token().literal("a").stem("a"), bar(), stem("b"), bar(), stem("c")})}),
         {},
         {single_quoted}},
        {"any operator kind counts",
         rule("R", {group({lit("a"), op(Type::skip), lit("b"), op(Type::unordered), lit("c")})}),
         {},
         {double_quoted}},
        {"four literals",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c"), bar(), lit("d")})}),
         {},
         {double_quoted}},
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
         {double_quoted}},
        {"two operators in a row", rule("R", {group({lit("a"), bar(), bar(), lit("b"), bar(), lit("c")})}), {}, {}},
        {"trailing operator", rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c"), bar()})}), {}, {}},
        {"tokens in a capture are counted",
         rule("R", {group({lit("a"), bar(), capture("X", {lit("b")}), bar(), lit("c")})}),
         {},
         {double_quoted}},
        {"tokens in a concept pattern are counted",
         rule("R", {group({lit("a"), bar(), concept_ref("P", {}, {lit("b")}), bar(), lit("c")})}),
         {},
         {double_quoted}},
        {"inner group counted by the outer one and tested after it",
         rule("R", {group({stem("a"), bar(), group({stem("b"), bar(), stem("c"), bar(), stem("d")})})}),
         {},
         {single_quoted},
         {2}},
        {"outer group warns, inner group too small",
         rule("R", {group({lit("a"), bar(), group({lit("b"), bar(), lit("c")})})}),
         {},
         {double_quoted}},
        {"outer group mixed, inner group warns",
         rule("R", {group({stem("a"), bar(), group({lit("b"), bar(), lit("c"), bar(), lit("d")})})}),
         {},
         {double_quoted}},
        {"groups in captures and siblings are all tested",
         rule("R", {capture("X", {group({lit("a"), bar(), lit("b"), bar(), lit("c")})}),
                    group({stem("d"), bar(), stem("e"), bar(), stem("f")})}),
         {},
         {double_quoted, single_quoted}},
        {"a warning again at the rule's line is counted, another stays apart",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c")}),
                    group({stem("d"), bar(), stem("e"), bar(), stem("f")}),
                    group({lit("g"), bar(), lit("h"), bar(), lit("i")})}),
         {},
         {double_quoted, single_quoted},
         {2, 1}},
        {"groups in a concept pattern are not tested",
         rule("R", {concept_ref("P", {}, {group({lit("a"), bar(), lit("b"), bar(), lit("c")})})}),
         {},
         {}},
        {"inside a namespace code 8 stays",
         rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c")})}),
         {"n"},
         {double_quoted}},
    };
}

TEST(RuleWarnings, Cases)
{
    for (auto& c : cases()) {
        velmor_test::CompileContext const compile;
        c.rule.line = 12;
        nox::compiler::warnings::check_for_warning(c.rule, c.namespaces);
        std::vector<Warning> found;
        std::vector<std::uint32_t> counts;
        for (auto const& info : compile.sink()) {
            EXPECT_EQ(info.type, nox::compiler::DiagnosticsInfo::MessageType::warning) << c.name;
            EXPECT_EQ(info.line, 12) << c.name;
            EXPECT_EQ(info.column, 0) << c.name;
            found.emplace_back(info.code, info.message);
            counts.push_back(info.count);
        }
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_EQ(counts, c.counts.empty() ? std::vector<std::uint32_t>(c.expected.size(), 1) : c.counts) << c.name;
    }
}

TEST(RuleWarnings, IgnoreCodesDropsThem)
{
    auto const statement = rule("R", {group({lit("a"), bar(), lit("b"), bar(), lit("c")})});
    auto const on = rule("Human", {person()});
    struct Mask {
        char const* ignore_codes;
        std::size_t recorded; // of the two rules' warnings
    };
    for (Mask const mask : {Mask{"4", 1}, Mask{"8", 1}, Mask{"12", 0}, Mask{"0x10", 2}}) {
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
    json compile(char const* ignore_codes)
    {
        json options{{"domains", dir.path().string()}, {"force", "true"}};
        if (ignore_codes != nullptr) {
            options["ignore_codes"] = ignore_codes;
        }
        return json::parse(nox::compiler::build_domain(options.dump()));
    }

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

    velmor_test::TempDir dir;
    velmor_test::TempDir tmp;
    velmor_test::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
};

TEST_F(RuleWarningsCompileTest, AnswerShowsThemAndIgnoreCodesMasksThem)
{
    dir.write("a.qel", "rule:{ Person } = Human;\n"
                       "rule:{ ( <'go'> | <'walk'> | <'run'> ) } = Move;\n"
                       "namespace n { rule:{ Person } = Human; }\n"
                       "rule:{ ( <\"a\"> | <\"b\"> ) } = Pair;\n");
    auto const source = std::filesystem::canonical(dir.path() / "a.qel").string();

    auto const answer = compile(nullptr);
    ASSERT_TRUE(answer["return"]) << answer.dump();
    auto const on = on_statement("Person", "Human");
    EXPECT_EQ(answer["sink"][source],
              (json{{{"line", 1}, {"column", 0}, {"msg", on.second}, {"type", "warning"}, {"code", 4}},
                    {{"line", 2}, {"column", 0}, {"msg", single_quoted.second}, {"type", "warning"}, {"code", 8}}}))
        << answer.dump();
    auto const rows = rule_rows();
    EXPECT_EQ(rows.size(), 8u); // "rule_" and "bitset_" of each rule

    auto const masked = compile("12");
    ASSERT_TRUE(masked["return"]) << masked.dump();
    EXPECT_FALSE(masked["sink"].contains(source)) << masked.dump();
    EXPECT_EQ(rule_rows(), rows);
}

// A definition that doubles a group: the rule holds 2^n - 1 groups of one
// line, each with the same warning, answered once with its count.
TEST_F(RuleWarningsCompileTest, AWarningRepeatedAtItsLineIsAnsweredOnceWithItsCount)
{
    dir.write("a.qel", "define: V0 = <\"a\">|<\"b\">;\n"
                       "define: V1 = (${V0}|${V0});\n"
                       "define: V2 = (${V1}|${V1});\n"
                       "define: V3 = (${V2}|${V2});\n"
                       "rule:{ ${V3} } = Doubled;\n"
                       "rule:{ ( <'go'> | <'walk'> | <'run'> ) ( <\"a\"> | <\"b\"> | <\"c\"> ) } = Move;\n");
    auto const source = std::filesystem::canonical(dir.path() / "a.qel").string();
    auto const answer = compile(nullptr);
    ASSERT_TRUE(answer["return"]) << answer.dump();
    EXPECT_EQ(answer["sink"][source],
              (json{{{"line", 5},
                     {"column", 0},
                     {"msg", double_quoted.second + " (reported 7 times)"},
                     {"type", "warning"},
                     {"code", 8}},
                    {{"line", 6}, {"column", 0}, {"msg", single_quoted.second}, {"type", "warning"}, {"code", 8}},
                    {{"line", 6}, {"column", 0}, {"msg", double_quoted.second}, {"type", "warning"}, {"code", 8}}}))
        << answer.dump();
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
