// Whole compilations of rule sources through the real grammars: variables
// collected over every source and substituted, diagnostics of the parse in
// the answer, and the build stopping at a faulty source.

#include "compiler/driver/compile_driver.hpp"
#include "core-afst/src/files_store.hpp"

#include "support/temp_dir.hpp"
#include "support/word_list_sources.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using namespace nox::compiler;
using nlohmann::json;
using ::testing::AllOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using velmor_test::ScopedEnv;
using velmor_test::TempDir;

namespace {

class CompileSourcesTest : public ::testing::Test {
protected:
    json compile() { return json::parse(build_domain(json{{"domains", dir.path().string()}}.dump())); }
    std::string canonical(std::string const& name) const { return fs::canonical(dir.path() / name).string(); }

    TempDir dir;
    TempDir tmp;
    ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    fs::path dom = dir.path() / "domain.dom";
};

// Definitions that double each other, V0 on line 2 and Vn on line n + 2: a
// few hundred bytes that would grow to gigabytes.
std::string doubling_definitions(int levels)
{
    std::string text = "// a\ndefine: V0 = <\"x\">;\n";
    for (int level = 1; level <= levels; ++level) {
        std::string const previous = "${V" + std::to_string(level - 1) + "}";
        text += "define: V" + std::to_string(level) + " = " + previous + " " + previous + ";\n";
    }
    return text;
}

// V21 holds 12,582,911 bytes; V22 would pass the floor.
std::string const doubling_refused =
    "Variable expansion too large: ${V21} would make the value of ${V22} longer than 16777216 bytes (16 times the "
    "size of the domain's sources, at least 16777216); split the file or put the word list in a lexicon.";

} // namespace

TEST_F(CompileSourcesTest, DefinitionsDecoratorsAndCommentsGiveTheEmptyDomain)
{
    dir.write("a.qel", "// people\ndefine: WHO = <\"john\">;\n@test: John works.\n/* block */\n");
    dir.write("b.qel", "define: WHERE = ${WHO} in;\n// ${WHERE}\n");
    EXPECT_EQ(compile(), (json{{"return", true}, {"sink", json::object()}}));
    EXPECT_TRUE(fs::exists(dom));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(CompileSourcesTest, SyntaxErrorIsReportedWithItsPosition)
{
    dir.write("a.qel", "// first\n\nrule:{ <\"a\" };\n");
    dir.write("b.qel", "rule:{ <\"b\"> ");
    auto const answer = compile();
    EXPECT_FALSE(answer["return"]);
    ASSERT_TRUE(answer["sink"].contains(canonical("a.qel"))) << answer.dump();
    EXPECT_FALSE(answer["sink"].contains(canonical("b.qel"))) << answer.dump();
    auto const& first = answer["sink"][canonical("a.qel")][0];
    EXPECT_EQ(first["type"], "error");
    EXPECT_EQ(first["line"], 3);
    EXPECT_THAT(first["msg"].get<std::string>(), HasSubstr("Invalid token format"));
    EXPECT_FALSE(fs::exists(dom));
}

TEST_F(CompileSourcesTest, UndefinedVariableStopsTheBuildAtItsLine)
{
    dir.write("a.qel", "define: KNOWN = x;\n");
    dir.write("b.qel", "// uses\n\n${KNOWN} ${UNKNOWN}\n");
    auto const answer = compile();
    EXPECT_FALSE(answer["return"]);
    EXPECT_EQ(
        answer["sink"][canonical("b.qel")],
        (json{{{"line", 3}, {"column", 0}, {"msg", "Variable ${UNKNOWN} has not been defined."}, {"type", "error"}}}))
        << answer.dump();
    EXPECT_FALSE(fs::exists(dom));
}

// A definition that cannot be resolved stops the compilation at its "define"
// in whichever source it is, with its own message and nothing else: its value
// cut where it failed would compile on into a shorter rule, or into a refusal
// of what the cut left, at a far column of another source.
TEST_F(CompileSourcesTest, UnresolvedDefinitionStopsTheBuildAtItsDefineInAnySource)
{
    struct Case {
        std::string what;
        std::string definitions;
        std::string rules;
        int line;
        std::string message;
    };
    Case const cases[] = {
        {"too large", doubling_definitions(25), "rule:{ ${V25} } = Doubled;\n", 24, doubling_refused},
        // The later source that defines it is named.
        {"used before its definition", "// a\n\ndefine: WHO = <\"smith\"> ${TITLE};\n",
         "define: TITLE = <\"dr\">;\nrule:{ ${WHO} } = Person;\n", 3,
         "Variable ${TITLE} is defined in a later source, " + (fs::canonical(dir.path()) / "b_rules.qel").string() +
             ": a define sees only the variables of its own and earlier sources, in input order."},
        {"defined nowhere", "// a\n\ndefine: WHO = <\"smith\"> ${TITLE};\n", "rule:{ ${WHO} } = Person;\n", 3,
         "Variable ${TITLE} has not been defined."},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        dir.write("a_defs.qel", test.definitions);
        dir.write("b_rules.qel", test.rules);
        auto const answer = compile();
        EXPECT_EQ(answer["return"], false);
        EXPECT_EQ(answer["sink"],
                  (json{{canonical("a_defs.qel"),
                         {{{"line", test.line}, {"column", 0}, {"msg", test.message}, {"type", "error"}}}}}))
            << answer.dump().substr(0, 800);
        EXPECT_FALSE(fs::exists(dom));
    }
}

// A variable whose name no reference can match is defined as it always was,
// and warned about at its name: "${A}" is text, not a reference to it.
TEST_F(CompileSourcesTest, NameNoReferenceCanUseIsWarnedAtItsDefine)
{
    dir.write("a.qel", "// a\n  define: A = <\"dog\">;\ndefine: _ab = <\"cat\">;\ndefine: ab = <\"cow\">;\n");
    dir.write("b.qel", "rule:{ ${ab} } = Cow;\n");
    auto const answer = compile();
    EXPECT_EQ(answer["return"], true);
    EXPECT_EQ(answer["sink"],
              (json{{canonical("a.qel"),
                     {{{"line", 2},
                       {"column", 11},
                       {"msg", "The variable name 'A' needs at least two characters: ${A} is no reference to it."},
                       {"type", "warning"},
                       {"code", 16384}},
                      {{"line", 3},
                       {"column", 9},
                       {"msg", "The variable name '_ab' must start with a letter or a digit: ${_ab} is no reference "
                               "to it."},
                       {"type", "warning"},
                       {"code", 16384}}}}}))
        << answer.dump();
    EXPECT_TRUE(fs::exists(dom));
}

// "define:" in an attribute value or a test sentence is no definition, and
// a lexicon's entries open no token or decorator whatever they hold: the
// sources compile as written, whichever source holds it, each rule with its
// concept, a variable defined after such a lexicon used in the other source.
TEST_F(CompileSourcesTest, TextThatLooksLikeADefinitionIsNone)
{
    struct Case {
        std::string first;
        std::string second;
        std::vector<std::pair<char const*, char const*>> rules; // source, concept
    };
    std::string const cat = "rule:{ <\"cat\"> } = Cat;\n";
    std::string const dog = "rule:{ ${DOG} } = Dog;\n";
    Case const cases[] = {
        {"rule:{ <\"dog\"> } = Animal@(note=\"define: pets\");\n", cat, {{"a.qel", "Animal"}, {"b.qel", "Cat"}}},
        {"@test: Please define: the dog.\nrule:{ <\"dog\"> } = Animal;\n",
         cat,
         {{"a.qel", "Animal"}, {"b.qel", "Cat"}}},
        {"lexicon:{ <\" } = OpenQuote;\ndefine: DOG = <\"dog\">;\nrule:{ <\"->\"> } = Arrow;\n",
         dog,
         {{"a.qel", "Arrow"}, {"b.qel", "Dog"}}},
        {"lexicon:{ admin@test: Admin } = Account; define: DOG = <\"dog\">;\n", dog, {{"b.qel", "Dog"}}},
        {"lexicon:{ redefine: Redefine, undefine: Undefine, define: Define } = Tt;\n", cat, {{"b.qel", "Cat"}}},
    };
    for (auto const& [first, second, expected] : cases) {
        SCOPED_TRACE(first);
        dir.write("a.qel", first);
        dir.write("b.qel", second);
        auto const answer = compile();
        EXPECT_EQ(answer, (json{{"return", true}, {"sink", json::object()}}));
        std::vector<std::string> rules;
        ser::foreach_rule(
            ser::open_file(dom.string()),
            [&](ser::RuleRow const& row) {
                rules.push_back(std::get<0>(row));
                return true;
            },
            "rule\\_%", '\\');
        std::vector<::testing::Matcher<std::string>> matchers;
        for (auto const& [source, concept_name] : expected) {
            matchers.push_back(AllOf(HasSubstr(source), HasSubstr(concept_name)));
        }
        EXPECT_THAT(rules, ElementsAreArray(matchers));
    }
}

TEST_F(CompileSourcesTest, VariableDefinedTwiceEndsTheCompilation)
{
    dir.write("a.qel", "define: SAME = 1;\n");
    dir.write("b.qel", "define: SAME = 2;\n");
    auto const answer = compile();
    EXPECT_FALSE(answer["return"]);
    EXPECT_THAT(answer.dump(), HasSubstr("is already defined in"));
    EXPECT_FALSE(fs::exists(dom));
}

TEST_F(CompileSourcesTest, RulesReachTheResultStore)
{
    dir.write("a.qel", "rule:{ { <\"john\"> } <\"smith\"> } = Person;\n");
    auto const answer = compile();
    EXPECT_TRUE(answer["return"]) << answer.dump();
    std::size_t rule_rows = 0;
    ser::foreach_rule(
        ser::open_file(dom.string()),
        [&](ser::RuleRow const&) {
            ++rule_rows;
            return true;
        },
        "%$MCF:0_a.qel__l001_rule:%");
    EXPECT_EQ(rule_rows, 2u); // "rule_" and "bitset_"
}

TEST_F(CompileSourcesTest, EntriesThatCannotBeKeptWholeAreErrorsAtTheirLine)
{
    struct Case {
        std::string what;
        std::string text;
        int line;
        std::string message;
        int column = 0; // 0: not checked
    };
    std::string const too_large = "The rule is too large: its network would hold more than 1000000 states, the limit "
                                  "of one rule's network; split the rule or bound its repetitions.";
    std::string const nul = "A token or lexicon entry may not hold a NUL character.";
    std::string const too_long = "A token or lexicon entry is longer than 65536 bytes.";
    std::string const longest(65536, 'a');
    // Definitions that double each other: a few hundred bytes would grow to
    // megabytes of one rule line.
    std::string const doubling = doubling_definitions(25) + "rule:{ ${V25} } = Doubled;\n";
    Case const cases[] = {
        {"doubling definitions", doubling, 24, doubling_refused},
        {"escaped NUL in a token", "// a\nrule:{ <\"x\\u0000y\"> } = Person;\n", 2, nul},
        {"escaped NUL in an entry", "// a\n\nlexicon:{ a\\u0000b } = Person;\n", 3, nul},
        {"escaped NUL after the colon", "lexicon:{ a : b\\u0000c } = Person;\n", 1, nul},
        {"raw NUL", std::string("// a\nrule:{ <\"x") + '\0' + "y\"> } = Person;\n", 2,
         "A source may not hold a NUL byte."},
        {"spaces only", "// a\nrule:{ <\"   \"> } = Person;\n", 2, "Token literal or stem holds only spaces."},
        {"long token", "// a\nrule:{ <\"" + longest + "b\"> } = Person;\n", 2, too_long},
        {"long entry", "// a\nlexicon:{ " + longest + "b } = Person;\n", 2, too_long},
        // The rule's own limit is named, at the rule's line and column.
        {"nested repetitions", "// a\n  rule:{ ((<\"a\">){1000}){1000} } = Person;\n", 2, too_large, 3},
        // Small once repeated, but its determinisation meets subsets of
        // thousands of states each.
        {"nested optional repetitions", "// a\nrule:{ ((<>{1,20}){1,20}){1,20} } = Rep;\n", 2, too_large, 1},
        // Each optional step reaches every later one by empty arcs: their
        // removal would add arcs with the square of the count.
        {"optional steps repeated", "// a\nrule:{ (<\"a\">?){2000} } = Rep;\n", 2, too_large, 1},
        {"count beyond any number", "rule:{\n (<\"a\">){99999999999999999999}\n} = Person;\n", 2,
         "Invalid closure value: the count is too large. [{99999999999999999999}]"},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        dir.write("a.qel", test.text);
        auto const answer = compile();
        EXPECT_EQ(answer["return"], false);
        ASSERT_TRUE(answer["sink"].contains(canonical("a.qel"))) << answer.dump().substr(0, 500);
        auto const& first = answer["sink"][canonical("a.qel")][0];
        EXPECT_EQ(first["type"], "error");
        EXPECT_EQ(first["msg"], test.message);
        EXPECT_EQ(first["line"], test.line);
        if (test.column != 0) {
            EXPECT_EQ(first["column"], test.column);
        }
    }
    // At the limit, an entry is kept.
    dir.write("a.qel", "rule:{ <\"" + longest + "\"> } = Person;\nlexicon:{ " + longest + " } = Person;\n");
    EXPECT_EQ(compile(), (json{{"return", true}, {"sink", json::object()}}));
    // Smaller forms of the refused ones stay within the budget.
    dir.write("a.qel", "rule:{ ((<>{1,10}){1,10}){1,10} } = Rep;\nrule:{ (<\"a\">?){200} } = Rep;\n");
    EXPECT_EQ(compile(), (json{{"return", true}, {"sink", json::object()}}));
}

// A word list defined in one file and used by every rule of another grows
// the rules' text to megabytes from a few dozen kilobytes of sources: it
// compiles, and compiles again unchanged, as loading the folder does. So does
// a list used by each phrase of one definition in another file, whose value
// alone grows to megabytes: 5,000 surnames after each of 20 titles, 1,000
// words after each of 100. Each shape is a suite of its own, so each runs in
// a process of its own, side by side with the others.
class CompileWordLists : public ::testing::TestWithParam<velmor_test::WordListShape> {};

TEST_P(CompileWordLists, CompilesAndCompilesAgainUnchanged)
{
    auto const& shape = GetParam();
    TempDir dir;
    auto const sources = velmor_test::word_list_sources(shape);
    dir.write("a_defs.qel", sources.definitions);
    if (!sources.phrases.empty()) {
        dir.write("ab_phrases.qel", sources.phrases);
    }
    dir.write("b_rules.qel", sources.rules);
    auto const options = json{{"domains", dir.path().string()}}.dump();
    auto const first = json::parse(build_domain(options));
    EXPECT_EQ(first["return"], true) << first.dump().substr(0, 500);
    auto const again = json::parse(build_domain(options));
    EXPECT_EQ(again["return"], true) << again.dump().substr(0, 500);
    EXPECT_EQ(again["sink"], json::object());
}

// alternatives x rules (x phrases): a list used by every rule, then by each
// phrase of one definition.
INSTANTIATE_TEST_SUITE_P(Rules2500, CompileWordLists, ::testing::Values(velmor_test::WordListShape{100, 2500}));
INSTANTIATE_TEST_SUITE_P(Rules1000, CompileWordLists, ::testing::Values(velmor_test::WordListShape{300, 1000}));
INSTANTIATE_TEST_SUITE_P(Rules200, CompileWordLists, ::testing::Values(velmor_test::WordListShape{1000, 200}));
INSTANTIATE_TEST_SUITE_P(Phrases20, CompileWordLists,
                         ::testing::Values(velmor_test::WordListShape{5000, 1, 20, "surname"}));
INSTANTIATE_TEST_SUITE_P(Phrases100, CompileWordLists, ::testing::Values(velmor_test::WordListShape{1000, 1, 100}));

// A walk of a rule tries a state's arcs one step each: a group of more
// alternatives than a walk may take steps would lose matches without a word.
TEST_F(CompileSourcesTest, GroupBeyondTheWalkLimitIsRefused)
{
    auto const rule = [](int words) {
        std::string text = "// many\nrule:{ ( ";
        for (int n = 0; n < words; ++n) {
            text += (n == 0 ? "<\"w" : " | <\"w") + std::to_string(n) + "\">";
        }
        return text + " ) } = Many;\n";
    };
    dir.write("a.qel", rule(9998));
    auto answer = compile();
    EXPECT_EQ(answer["return"], true) << answer.dump().substr(0, 500);
    dir.write("a.qel", rule(9999));
    answer = compile();
    EXPECT_EQ(answer["return"], false);
    ASSERT_TRUE(answer["sink"].contains(canonical("a.qel"))) << answer.dump().substr(0, 500);
    auto const& first = answer["sink"][canonical("a.qel")][0];
    EXPECT_EQ(first["type"], "error");
    EXPECT_EQ(first["line"], 2);
    EXPECT_EQ(first["msg"], "The rule has a group of 9999 alternatives, more than the 9998 a walk of a rule can try; "
                            "large word lists belong in a lexicon.");
}

TEST_F(CompileSourcesTest, ByteOrderMarkAtTheStartIsNoStatement)
{
    dir.write("a.qel", "\xEF\xBB\xBF"
                       "define: WHO = <\"john\">;\nrule:{ ${WHO} } = Person;\n");
    EXPECT_EQ(compile(), (json{{"return", true}, {"sink", json::object()}}));
}

TEST_F(CompileSourcesTest, InvalidStatementQuotesOnlyTheStartOfItsLine)
{
    dir.write("a.qel", "// a\nnonsense " + std::string(100000, 'x') + "\n");
    auto const answer = compile();
    EXPECT_EQ(answer["return"], false);
    auto const message = answer["sink"][canonical("a.qel")][0]["msg"].get<std::string>();
    EXPECT_EQ(message, "Invalid statement:nonsense " + std::string(191, 'x'));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
