// Judging rule tests over hand-written result JSON read by the class
// wrapper's reader: collected concept texts, the comparison, the recorded
// outcome and the printed document.

#include "compiler/driver/rule_test_results.hpp"
#include "compile_context.hpp"
#include "velmor_result_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nox::compiler;

namespace {

using velmor::common::Annotation;
using velmor::common::RawPtrList;

// "New York is big ." with a Sentence concept, City over "New York" made by
// rule 3 of rules.qel, City over "York" without "_rule", a filter concept
// over "big" and a Place over "New York" made by two rules.
char const* const document = R"({"sentences": [[1, 0, 17, [
    [2, 0, 17, "Sentence"],
    [2, 0, 8, "City", {"_rule": ["people/x/rules.qel:3"], "kind": ["big"]}],
    [2, 0, 8, "Place", {"_rule": ["people/x/rules.qel:9", "people/x/other.qel:3"]}],
    [3, 0, 3, "New", [], [["new", "Adj"]]],
    [2, 4, 8, "City"],
    [3, 4, 8, "York", ["cap"], [["york", "Prop"]]],
    [3, 9, 11, "is", [], [["be", "V"]]],
    [2, 12, 15, "qel::filter_size"],
    [3, 12, 15, "big", [], [["big", "Adj"]]],
    [3, 16, 17, ".", [], []]]]]})";

class RuleTestResults : public ::testing::Test {
protected:
    RuleTestResults()
    {
        velmor::common::JsonToResult read;
        read.annotations = &sentences;
        velmor::common::json_to_nox_results_v2(read, document);
        collect.visit(sentences);
    }

    RawPtrList<Annotation> sentences;
    CollectConcepts collect;
};

TEST_F(RuleTestResults, ConceptsAreCollectedWithTheTextTheyCover)
{
    std::vector<std::string> seen;
    for (auto const& [concept_, data] : collect.concepts) {
        seen.push_back(concept_.uri + ":" + data.text + ":" + data.compact_text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"City:New York:NewYork", "Place:New York:NewYork", "City:York:York",
                                              "qel::filter_size:big:big"}));
    EXPECT_EQ(collect.concepts[0].first.attributes.size(), 2u);
}

TEST_F(RuleTestResults, ExpectationsAreFoundByUriTextAndRule)
{
    struct Case {
        char const* name;
        char const* expected;
        char const* rule_id;
        bool found;
        std::vector<std::string> messages;
    };
    Case const cases[] = {
        {"made by this rule", "New York = City", "x/rules.qel:3", true, {}},
        {"the first satisfying concept ends the scan",
         "York = City",
         "x/rules.qel:3",
         true,
         {"  @match(warning): rule matches also 'New York' as 'City'."}},
        {"made by another rule",
         "New York = City",
         "x/rules.qel:4",
         false,
         {"    Found overlapping rule : people/x/rules.qel:3",
          "    Rule matches but from rule : [people/x/rules.qel:3,]",
          "  @match(warning): rule matches also 'York' as 'City'."}},
        {"one of two rules",
         "New  York = Place",
         "x/other.qel:3",
         true,
         {"    Found overlapping rule : people/x/rules.qel:9"}},
        {"a dependency needs the concept and the text only", "New York = City", "", true, {}},
        {"a filter concept by its prefix", "big = qel::filter", "rules.qel:1", true, {}},
        {"the prefix alone is no filter", "big = qel::filt", "rules.qel:1", false, {}},
        {"no such text",
         "is = City",
         "rules.qel:1",
         false,
         {"  @match(warning): rule matches also 'New York' as 'City'.",
          "  @match(warning): rule matches also 'York' as 'City'."}},
    };
    for (Case const& c : cases) {
        std::vector<ExpectedResult> expected{ExpectedResult(c.expected)};
        collect_results(c.rule_id, expected, collect.concepts);
        EXPECT_EQ(expected[0].found, c.found) << c.name;
        EXPECT_EQ(expected[0].messages, c.messages) << c.name;
        EXPECT_EQ(check_for_errors(expected), !c.found) << c.name;
    }

    std::vector<ExpectedResult> none{ExpectedResult("New York = City")};
    collect_results("x/rules.qel:3", none, {});
    EXPECT_FALSE(none[0].found);

    std::vector<ExpectedResult> defaults{ExpectedResult("a"), ExpectedResult("b = B")};
    set_default_uri(defaults, "Rule");
    EXPECT_EQ(defaults[0].uri, "Rule");
    EXPECT_EQ(defaults[1].uri, "B");
}

TEST_F(RuleTestResults, OnlyTheFirstForbiddenConceptFoundIsReported)
{
    std::vector<NotExpectedResult> forbidden{{"Person", {}}, {"Place", {}}, {"City", {}}};
    EXPECT_TRUE(check_for_not_expected_results(forbidden, collect.concepts));
    EXPECT_TRUE(forbidden[0].messages.empty());
    EXPECT_EQ(forbidden[1].messages, std::vector<std::string>{"  @not_expected(failed)found : Place;"});
    EXPECT_TRUE(forbidden[2].messages.empty());
    std::vector<NotExpectedResult> absent{{"Person", {}}};
    EXPECT_FALSE(check_for_not_expected_results(absent, collect.concepts));
}

TEST(RuleTestOutcome, PassedTestsGiveNotesFailedOnesErrors)
{
    TestCase test{"New York is big",
                  {ExpectedResult("New York = City")},
                  {ExpectedResult("big = Size")},
                  {NotExpectedResult{"Person", {}}},
                  3,
                  "walks.qel"};
    test.expected[0].found = true;
    test.expected[0].messages.push_back("  @match(warning): near");
    test.dependencies[0].found = true;
    auto const recorded = [](velmor_test::CompileContext const& context) {
        std::vector<std::string> lines;
        for (DiagnosticsInfo const& info : context.sink()) {
            lines.push_back(diagnostic_type_to_string(info) + " " + std::to_string(info.line) + "," +
                            std::to_string(info.column) + " " + info.message);
        }
        return lines;
    };
    {
        velmor_test::CompileContext context;
        LOG_TEST_RESULTS(false, 7, test);
        EXPECT_EQ(recorded(context), (std::vector<std::string>{
                                         "note 7,0 @test(ok): New York is big",
                                         "note 7,0   @dependency(ok): { big } = Size;",
                                         "note 7,0   @expected(ok): { New York } = City;",
                                         "warning 7,0   @match(warning): near",
                                         "note 7,0   @not_expected(ok): Person; has been filterd.",
                                     }));
    }
    test.expected[0].found = false;
    test.not_expected[0].messages.push_back("  @not_expected(failed)found : Person;");
    {
        velmor_test::CompileContext context({{"ignore_codes", "1024"}});
        LOG_TEST_RESULTS(true, 7, test);
        EXPECT_EQ(recorded(context), (std::vector<std::string>{
                                         "error 7,0 @test(failed): New York is big",
                                         "error 7,0   @dependency(ok): { big } = Size;",
                                         "error 7,0   @expected(failed): { New York } = City;",
                                         "warning 7,0   @match(warning): near",
                                         "error 7,0   @not_expected(failed)found : Person;",
                                     }));
        // Notes of passed tests are dropped with the code 1024.
        LOG_TEST_RESULTS(false, 8, test);
        EXPECT_EQ(recorded(context).size(), 6u);
    }
    EXPECT_EQ(&status_msg(true), &status_msg(true));
    EXPECT_EQ(status_msg(false), "(failed)");
}

TEST_F(RuleTestResults, FailedTestsPrintTheirDocument)
{
    std::string const plain = print_test_document(sentences, false);
    EXPECT_EQ(plain.substr(0, 71), "s(0,17)\n"
                                   "   {Sentence\n"
                                   "   {City @ _rule=people/x/rules.qel:3; kind=big; \n");
    EXPECT_NE(plain.find("    t(4,8) \"York\" (cap)['york':Prop]\n   }City }Place }City\n"), std::string::npos)
        << plain;
    std::string const rich = print_test_document(sentences, true);
    EXPECT_NE(rich.find("    t(0,3) \"<literal>New</literal>\" ['<stem>new</stem>':Adj]\n"), std::string::npos) << rich;
    EXPECT_EQ(rich.substr(rich.size() - 13), "   }Sentence\n"); // ended with the printer
}

} // namespace
