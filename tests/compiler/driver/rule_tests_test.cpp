// Rule tests end to end: a compilation with "unit_test" runs the tests
// written before each rule on the domain it has just compiled, over the test
// language "xx" (and once over English), and answers with their outcome.

#include "compiler/driver/compile_driver.hpp"
#include "support/language_folder.hpp"
#include "support/set_up_data.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

class RuleTests : public ::testing::Test {
protected:
    RuleTests()
    {
        std::filesystem::create_directories(languages.path() / "zorvik");
        velmor_test::write_language_folder(languages.path() / "zorvik");
    }

    json compile(json options, std::string const& zorvik = std::string())
    {
        options["domains"] = sources.path().string();
        options["unit_test"] = "true";
        options["force"] = "true";
        options["zorvik"] = zorvik.empty() ? (languages.path() / "zorvik").string() : zorvik;
        return json::parse(nox::compiler::build_domain(options.dump()));
    }

    // "line type msg" of the source's diagnostics, the stem checks' warnings
    // left out and a printed document shown as "<document>"; the documents
    // go to `documents`.
    std::vector<std::string> outcome(json const& answer, std::string const& source)
    {
        std::vector<std::string> lines;
        for (json const& diagnostic : answer["sink"][(sources.path() / source).string()]) {
            if (diagnostic.value("code", 0) == 1) {
                continue;
            }
            std::string message = diagnostic["msg"];
            if (message.rfind("\n  s(", 0) == 0) {
                documents.push_back(message);
                message = "<document>";
            }
            lines.push_back(std::to_string(diagnostic["line"].get<int>()) + " " +
                            diagnostic["type"].get<std::string>() + " " + message);
        }
        return lines;
    }

    velmor_test::TempDir languages;
    velmor_test::TempDir sources;
    std::vector<std::string> documents;
};

std::string const walks_source = "@test: The dog walks.\n"
                                 "@expected: dog walks = Walk\n"
                                 "rule:{ <'dog', Nn> <'walk', V> } = Walk;\n"
                                 "@test: The dog walks.\n"
                                 "@expected: The dog = Dog\n"
                                 "rule:{ <'dog', Nn> } = Dog;\n"
                                 "@test: Paris\n"
                                 "@not_expected: Walk\n"
                                 "rule:{ <'Paris'> } = City;\n"
                                 "@test: The dog walks.\n"
                                 "@not_expected: Walk\n"
                                 "rule:{ <'walk', V> } = Move;\n"
                                 "@test: The dog walks.\n"
                                 "@dependency: dog = Animal\n"
                                 "rule:{ <'dog', Nn> } = Pet;\n"
                                 "rule:{ <'dog'> Unknown } = Bad;\n"
                                 "@test: The dog walks.\n"
                                 "@language: german\n"
                                 "rule:{ <'walk'> } = Step;\n";

TEST_F(RuleTests, OutcomesAreRecordedAtTheRulesLines)
{
    sources.write("walks.qel", walks_source);
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], false);
    EXPECT_EQ(outcome(answer, "walks.qel"),
              (std::vector<std::string>{
                  "3 note @test(ok): The dog walks.",
                  "3 note   @expected(ok): { dog walks } = Walk;",
                  "6 error @test(failed): The dog walks.",
                  "6 error   @expected(failed): { The dog } = Dog;",
                  "6 warning   @match(warning): rule matches also 'dog' as 'Dog'.",
                  "6 error   @match(failed): rule:{ 'dog',Nn }= Dog ",
                  "6 error <document>",
                  "9 note @test(ok): Paris",
                  "9 note   @expected(ok): { Paris } = City;",
                  "9 note   @not_expected(ok): Walk; has been filterd.",
                  "12 error @test(failed): The dog walks.",
                  "12 error   @expected(failed): { The dog walks. } = Move;",
                  "12 warning   @match(warning): rule matches also 'walks' as 'Move'.",
                  "12 error   @not_expected(failed)found : Walk;",
                  "12 error   @match(failed): rule:{ 'walk',V }= Move ",
                  "12 error <document>",
                  "15 error @test(failed): The dog walks.",
                  "15 error   @dependency(failed): { dog } = Animal;",
                  "15 error   @expected(failed): { The dog walks. } = Pet;",
                  "15 warning   @match(warning): rule matches also 'dog' as 'Pet'.",
                  "15 error   @match(failed): rule:{ 'dog',Nn }= Pet ",
                  "15 error <document>",
                  "16 error  Concept 'Unknown' is not found in project or in the dependencies of the project or you "
                  "meant 'Unknown' to be a literal or a stem.",
                  "18 warning Test disabled: 'The dog walks.'",
              }));
    EXPECT_EQ(answer["sink"]["app"],
              (json::array({{{"msg", "TestResult: 7 rules, 5 tests, 3 failed"}, {"type", "note"}}})));
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_THAT(documents[0], ::testing::StartsWith("\n  s(0,14)\n   {Sentence\n    t(0,3) \"The\" "));
    EXPECT_THAT(documents[0], ::testing::HasSubstr("    t(4,7) \"dog\" ['dog':Nn]\n   }Dog }Pet\n"));
    EXPECT_THAT(documents[0], ::testing::HasSubstr("walks.qel:6; \n"));
    // The output stays for the author to inspect.
    EXPECT_TRUE(std::filesystem::exists(sources.path() / "domain.dom"));
}

TEST_F(RuleTests, AFailedTestHidesNoLaterSource)
{
    sources.write("a.qel", "@test: The dog walks.\n"
                           "@expected: The dog = Dog\n"
                           "rule:{ <'dog', Nn> } = Dog;\n");
    sources.write("b.qel", "@test: zzz\n"
                           "rule:{ <\"dog\"> } = Dog;\n");
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], false);
    EXPECT_THAT(outcome(answer, "a.qel"), ::testing::Contains("3 error @test(failed): The dog walks."));
    EXPECT_THAT(outcome(answer, "b.qel"), ::testing::Contains("2 error @test(failed): zzz"));
    EXPECT_EQ(answer["sink"]["app"][0]["msg"], "TestResult: 2 rules, 2 tests, 2 failed");
}

// Three sources: a failing test, a source of a lexicon only, a namespace
// whose rule fails its test. The test before the lexicon is an error at its
// line; the one after it waits for the next source's first rule, inside the
// namespace, and fails there with that rule's own test.
TEST_F(RuleTests, EverySourceIsTestedPastFailuresAndLexiconOnlySources)
{
    sources.write("a.qel", "@test: The dog walks.\n"
                           "@expected: The dog = Dog\n"
                           "rule:{ <'dog', Nn> } = Dog;\n");
    sources.write("b.qel", "@test: Paris\n"
                           "lexicon:{ Paris } = City;\n"
                           "@test: Paris\n");
    sources.write("c.qel", "namespace n {\n"
                           "@test: zzz\n"
                           "rule:{ <\"dog\"> } = Dog2;\n"
                           "}\n");
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], false);
    EXPECT_THAT(outcome(answer, "a.qel"), ::testing::Contains("3 error @test(failed): The dog walks."));
    EXPECT_EQ(outcome(answer, "b.qel"),
              (std::vector<std::string>{"1 error No rule follows the test 'Paris'; it is not run."}));
    EXPECT_THAT(outcome(answer, "c.qel"),
                ::testing::IsSupersetOf({"3 error @test(failed): Paris", "3 error @test(failed): zzz"}));
    EXPECT_EQ(answer["sink"]["app"][0]["msg"], "TestResult: 2 rules, 3 tests, 3 failed");
}

// A syntax error in the middle source still ends the compilation before any
// test runs.
TEST_F(RuleTests, ACompileErrorRunsNoTests)
{
    sources.write("a.qel", "@test: zzz\n"
                           "rule:{ <'dog', Nn> } = Dog;\n");
    sources.write("b.qel", "rule:{ <'dog' } = Bad;\n");
    sources.write("c.qel", "@test: zzz\n"
                           "rule:{ <\"dog\"> } = Dog2;\n");
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], false);
    EXPECT_TRUE(answer["sink"].contains((sources.path() / "b.qel").string()));
    EXPECT_FALSE(answer["sink"].contains((sources.path() / "a.qel").string()));
    EXPECT_FALSE(answer["sink"].contains((sources.path() / "c.qel").string()));
    EXPECT_FALSE(answer["sink"].contains("app"));
}

TEST_F(RuleTests, TestsThatNoRuleFollowsAreErrorsAtTheirLines)
{
    // The test after a.qel's last rule waits for b.qel, whose lexicon ends
    // it and b.qel's own first test; b.qel's last test has no rule at all.
    sources.write("a.qel", "rule:{ <'dog', Nn> } = Dog;\n"
                           "@test: The dog walks.\n");
    sources.write("b.qel", "@test: Paris\n"
                           "lexicon:{ Paris } = City;\n"
                           "rule:{ <'walk', V> } = Walk;\n"
                           "@test: The dog walks.\n");
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], false);
    EXPECT_EQ(outcome(answer, "a.qel"),
              (std::vector<std::string>{"2 error No rule follows the test 'The dog walks.'; it is not run."}));
    EXPECT_EQ(outcome(answer, "b.qel"), (std::vector<std::string>{
                                            "1 error No rule follows the test 'Paris'; it is not run.",
                                            "4 error No rule follows the test 'The dog walks.'; it is not run.",
                                        }));
    EXPECT_EQ(answer["sink"]["app"][0]["msg"], "TestResult: 2 rules, 0 tests, 0 failed");
}

TEST_F(RuleTests, IgnoredNotesAndTaggedDocuments)
{
    sources.write("walks.qel", walks_source);
    json const answer = compile({{"language", "xx"}, {"ignore_codes", "1024"}, {"tag_output", "true"}});
    std::vector<std::string> const lines = outcome(answer, "walks.qel");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](std::string const& line) { return line.find(" note ") != std::string::npos; }),
              0);
    EXPECT_EQ(lines.front(), "6 error @test(failed): The dog walks.");
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_THAT(documents[0], ::testing::HasSubstr("    t(4,7) \"<literal>dog</literal>\" ['<stem>dog</stem>':Nn]\n"));
    EXPECT_EQ(answer["sink"]["app"][0]["msg"], "TestResult: 7 rules, 5 tests, 3 failed");
}

TEST_F(RuleTests, DependenciesAreReadOnceAndSupplyTheirConcepts)
{
    // Two domains naming each other as dependencies.
    velmor_test::TempDir other;
    other.write("animals.qel", "rule:{ <'dog', Nn> } = Animal;\n");
    ASSERT_EQ(json::parse(nox::compiler::build_domain(json{{"domains", other.path().string()}}.dump()))["return"],
              true);
    other.write("domain.dom_info", json{{"dependencies", {(sources.path() / "domain.dom").string()}}}.dump());
    sources.write("domain.dom_info",
                  json{{"dependencies", {(other.path() / "domain.dom").string()}}, {"imports", {"Imported"}}}.dump());
    sources.write("walks.qel", "@test: The dog walks.\n"
                               "@dependency: dog = Animal\n"
                               "@expected: dog walks\n"
                               "rule:{ Animal <'walk', V> } = Walk;\n"
                               "rule:{ Imported Nothing } = Other;\n");
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(outcome(answer, "walks.qel"),
              (std::vector<std::string>{
                  "4 note @test(ok): The dog walks.",
                  "4 note   @dependency(ok): { dog } = Animal;",
                  "4 note   @expected(ok): { dog walks } = Walk;",
                  "5 error  Concept 'Nothing' is not found in project or in the dependencies of the project or you "
                  "meant 'Nothing' to be a literal or a stem.",
              }));
    EXPECT_EQ(answer["sink"]["app"][0]["msg"], "TestResult: 2 rules, 1 tests, 0 failed");
}

// A relative dependency is found as a run finds it: beside the domain that
// names it (a folder of sources, compiled there), never in the working
// directory, which holds domains of the same names and stays untouched.
TEST_F(RuleTests, RelativeDependenciesIgnoreTheWorkingDirectory)
{
    struct WorkingDirectory {
        std::filesystem::path saved = std::filesystem::current_path();
        explicit WorkingDirectory(std::filesystem::path const& to) { std::filesystem::current_path(to); }
        ~WorkingDirectory() { std::filesystem::current_path(saved); }
    };
    velmor_test::TempDir working;
    std::filesystem::create_directories(sources.path() / "dep");
    std::filesystem::create_directories(working.path() / "dep");
    sources.write("dep/animals.qel", "rule:{ <'dog', Nn> } = Animal;\n");
    working.write("dep/cats.qel", "rule:{ <'cat', Nn> } = Cat;\n");
    working.write("rules.qel", "rule:{ <'cat', Nn> } = Cat;\n");
    sources.write("domain.dom_info", json{{"dependencies", {"dep", "."}}}.dump());
    sources.write("walks.qel", "@test: The dog walks.\n"
                               "@dependency: dog = Animal\n"
                               "@expected: dog walks\n"
                               "rule:{ Animal <'walk', V> } = Walk;\n");
    WorkingDirectory const in(working.path());
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], true) << answer.dump();
    EXPECT_EQ(outcome(answer, "walks.qel"), (std::vector<std::string>{
                                                "4 note @test(ok): The dog walks.",
                                                "4 note   @dependency(ok): { dog } = Animal;",
                                                "4 note   @expected(ok): { dog walks } = Walk;",
                                            }));
    EXPECT_EQ(answer["sink"]["app"][0]["msg"], "TestResult: 1 rules, 1 tests, 0 failed");
    EXPECT_FALSE(std::filesystem::exists(working.path() / "domain.dom"));
    EXPECT_FALSE(std::filesystem::exists(working.path() / "dep" / "domain.dom"));
}

// A dependency compiled while the tests start (a folder of sources) leaves
// the compilation under test as it was: what goes wrong after it is still
// reported.
TEST_F(RuleTests, ErrorsAfterADependencyIsCompiledAreReported)
{
    std::filesystem::create_directories(sources.path() / "dep");
    sources.write("dep/animals.qel", "rule:{ <'dog', Nn> } = Animal;\n");
    sources.write("dep/domain.dom_info", R"({"imports": ["Fine", 7]})");
    sources.write("domain.dom_info", json{{"dependencies", {"dep"}}}.dump());
    sources.write("walks.qel", "@test: The dog walks.\n"
                               "rule:{ Animal <'walk', V> } = Walk;\n");
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], false) << answer.dump();
    ASSERT_EQ(answer["sink"]["app"].size(), 1u) << answer.dump();
    EXPECT_THAT(answer["sink"]["app"][0]["msg"].get<std::string>(),
                ::testing::HasSubstr("type must be string, but is number"));
}

TEST_F(RuleTests, ParseOnlyTestsAnExistingOutput)
{
    sources.write("walks.qel", "@test: The dog walks.\n"
                               "@expected: dog walks\n"
                               "rule:{ <'dog', Nn> <'walk', V> } = Walk;\n");
    json options = {
        {"domains", sources.path().string()}, {"language", "xx"}, {"zorvik", (languages.path() / "zorvik").string()}};
    ASSERT_EQ(json::parse(nox::compiler::build_domain(options.dump()))["return"], true);
    options["parse_only"] = "true";
    options["unit_test"] = "true";
    json const answer = json::parse(nox::compiler::build_domain(options.dump()));
    EXPECT_EQ(answer["return"], true) << answer.dump();
    EXPECT_EQ(answer["sink"]["app"][0]["msg"], "TestResult: 1 rules, 1 tests, 0 failed");
}

// The tests parse the sources the build parsed: a warning of the sources is
// counted once at its place, while one the build really gave several times
// (a rule made of a definition that doubles a group) keeps its count.
TEST_F(RuleTests, WarningsOfTheSourcesAreCountedOnceAPlace)
{
    sources.write("a.qel", "define: A = <\"dog\">;\n"
                           "define: B = <\"cat\">;\n"
                           "define: V0 = <\"a\">|<\"b\">;\n"
                           "define: V1 = (${V0}|${V0});\n"
                           "define: V2 = (${V1}|${V1});\n"
                           "define: V3 = (${V2}|${V2});\n"
                           "rule:{ ${V3} } = Doubled;\n"
                           "@test: Paris\n"
                           "@expected: Paris = City\n"
                           "rule:{ <'Paris'> } = City;\n");
    auto const named = [](char const* name) {
        return std::string("The variable name '") + name + "' needs at least two characters: ${" + name +
               "} is no reference to it.";
    };
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], true) << answer.dump();
    EXPECT_EQ(outcome(answer, "a.qel"),
              (std::vector<std::string>{
                  "1 warning " + named("A"),
                  "2 warning " + named("B"),
                  "7 warning  Try reducing the or statement in the literal or stem. ex: \"(w1|w2|w3)\" instead of "
                  "(\"w1\"|\"w2\"|\"w3\") (reported 7 times)",
                  "10 note @test(ok): Paris",
                  "10 note   @expected(ok): { Paris } = City;",
              }));
}

TEST_F(RuleTests, MalformedDomainInformationEndsTheTests)
{
    sources.write("walks.qel", "@test: The dog walks.\n"
                               "rule:{ <'dog', Nn> <'walk', V> } = Walk;\n");
    sources.write("domain.dom_info", R"({"imports": ["Fine", 7]})");
    json const answer = compile({{"language", "xx"}});
    EXPECT_EQ(answer["return"], false);
    ASSERT_EQ(answer["sink"]["app"].size(), 1u) << answer.dump();
    EXPECT_THAT(answer["sink"]["app"][0]["msg"].get<std::string>(),
                ::testing::HasSubstr("type must be string, but is number"));
    EXPECT_EQ(answer["sink"]["app"][0]["type"], "error");
}

TEST_F(RuleTests, WithoutALanguageTheTestsCannotRun)
{
    sources.write("walks.qel", walks_source);
    json const answer = compile(json::object());
    EXPECT_EQ(answer["return"], false);
    EXPECT_EQ(answer["sink"]["app"], (json::array({{{"msg", "Language has not been set."}, {"type", "error"}}})));
    EXPECT_TRUE(std::filesystem::exists(sources.path() / "domain.dom"));

    // The tests read "generic" as English, which the test folder lacks.
    json const generic = compile({{"language", "generic"}});
    EXPECT_EQ(generic["sink"]["app"],
              (json::array({{{"msg", "Language file not found. english"}, {"type", "error"}}})));
}

TEST_F(RuleTests, EnglishVerses)
{
    std::filesystem::path const english = VELMOR_ENGLISH_DATA_DIR;
    VELMOR_REQUIRE_SET_UP_FILE(english / "english.language", "scripts/make-english.sh");
    sources.write("creation.qel", "@test: In the beginning God created the heaven and the earth.\n"
                                  "@expected: created the heaven\n"
                                  "@not_expected: Light\n"
                                  "rule:{ <'create'> <\"the\"> <\"heaven\"> } = Creation;\n"
                                  "@test: And God said, Let there be light: and there was light.\n"
                                  "@expected: light = Light\n"
                                  "rule:{ <\"light\"> } = Light;\n");
    json const answer = compile({{"language", "english"}}, english.string());
    EXPECT_EQ(answer["return"], true) << answer.dump(2);
    EXPECT_EQ(answer["sink"]["app"][0]["msg"], "TestResult: 2 rules, 2 tests, 0 failed");
}

} // namespace
