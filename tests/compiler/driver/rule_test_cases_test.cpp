// The decorator walk that gathers a source's tests per rule, and the
// parsing of expected texts.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/driver/rule_test_cases.hpp"
#include "compiler/frontend/source_parser.hpp"
#include "support/fresh_thread.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nox::compiler;

namespace {

// One line per rule reached: its line and its pending tests as
// "text[expected...|dependencies...|not_expected...]".
struct Walked {
    std::vector<std::string> rules;
    std::vector<std::string> diagnostics; // "line:type:message"
    std::vector<TestCase> left;           // pending after the last source
};

std::string describe(TestCase const& test)
{
    std::string text = test.text + "[";
    for (ExpectedResult const& entry : test.expected) {
        text += entry.text + "=" + entry.uri + ";";
    }
    text += "|";
    for (ExpectedResult const& entry : test.dependencies) {
        text += entry.text + "=" + entry.uri + ";";
    }
    text += "|";
    for (NotExpectedResult const& entry : test.not_expected) {
        text += entry.uri + ";";
    }
    return text + "]";
}

Walked walk(std::vector<std::string> const& sources, std::string const& language)
{
    Walked walked;
    velmor_test::run_on_fresh_thread([&] {
        Blackboard blackboard;
        std::vector<TestCase> pending;
        auto const test = [&](ast::node::Rule const& rule) {
            std::string line = std::to_string(rule.line) + ":";
            for (TestCase const& case_ : pending) {
                line += " " + describe(case_);
            }
            walked.rules.push_back(line);
            pending.clear();
        };
        int index = 0;
        for (std::string const& source : sources) {
            std::string const name = "s" + std::to_string(index++) + ".qel";
            blackboard.set_source_filename(name);
            auto const parsed = parse_velmor_source(blackboard, source, name, nullptr);
            std::string problems;
            for (auto const& [sink, infos] : parsed.sinks) {
                for (auto const& info : infos) {
                    problems += sink + ":" + std::to_string(info.line) + ":" + info.message + "\n";
                }
            }
            ASSERT_TRUE(parsed.ok) << source << problems;
            get_ctx().set_blackboard(&blackboard);
            walk_test_decorators(parsed.root, pending, test, language);
        }
        for (auto const& [name, infos] : blackboard.results->sinks()) {
            for (auto const& info : infos) {
                walked.diagnostics.push_back(name + ":" + std::to_string(info.line) + ":" +
                                             diagnostic_type_to_string(info) + ":" + info.message + ":" +
                                             std::to_string(info.code));
            }
        }
        walked.left = pending;
    });
    return walked;
}

} // namespace

TEST(RuleTestCases, DecoratorsGatherTestsPerRule)
{
    struct Case {
        char const* name;
        std::vector<std::string> sources;
        std::string language;
        std::vector<std::string> rules;
        std::vector<std::string> diagnostics;
        std::size_t left = 0;
    };
    std::string const rule_a = "rule:{ <\"a\"> } = Aa;\n";
    Case const cases[] = {
        {"two tests before one rule, expectations go to the current test",
         {"@expected: ignored = X\n@test: a b\n@expected: a = A\n@test: a\n@expected: a\n@dependency: b = B\n"
          "@not_expected: C\n" +
          rule_a + rule_a},
         "",
         {"8: a b[a=A;||] a[a=;|b=B;|C;]", "9:"},
         {}},
        {"stem off disables tests with a warning, on restores the current test",
         {"@test: a\n@stem: off\n@test: b\n@expected: x = X\n@stem: on\n@expected: a = A\n" + rule_a,
          "@test: c\n" + rule_a},
         "",
         {"7: a[a=A;||]", "2: c[||]"},
         {"s0.qel:3:warning:Test disabled: 'b':256"}},
        {"namespaces and chains hold rules too", {"namespace x {\n@test: a\n" + rule_a + "}\n"}, "", {"3: a[||]"}, {}},
        {"tests after the last rule wait for the next source's first rule",
         {"@test: a\n", "@expected: a = A\n" + rule_a},
         "",
         {"2: a[||]"},
         {}},
        {"a malformed not_expected is an error at its line",
         {"@test: a\n@not_expected: Big City\n@not_expected: A=B\n" + rule_a},
         "",
         {"4: a[||]"},
         {"s0.qel:2:error:Invalid test statement '@not_expected' only accepts a URI, ex: '@not_expected: Person':0",
          "s0.qel:3:error:Invalid test statement '@not_expected' only accepts a URI, ex: '@not_expected: Person':0"}},
        {"another language removes the current test and drops the later ones",
         {"@test: a\n@language: german\n@test: b\n@expected: b\n" + rule_a + "@test: c\n" + rule_a,
          "@test: d\n" + rule_a},
         "english",
         {"5:", "7:", "2: d[||]"},
         {"s0.qel:2:warning:Test disabled: 'a':256"}},
        {"the compile language changes nothing",
         {"@language: english\n@test: a\n@language: english\n" + rule_a},
         "english",
         {"4: a[||]"},
         {}},
        {"without a compile language any language disables",
         {"@test: a\n@language: english\n" + rule_a},
         "",
         {"3:"},
         {"s0.qel:2:warning:Test disabled: 'a':256"}},
        {"pending tests are left for later", {rule_a + "@test: a\n"}, "", {"1:"}, {}, 1},
        {"a test before a lexicon tests nothing, the next rule runs none",
         {"@test: a\n@expected: a = A\nlexicon:{ dog } = Dog;\n" + rule_a},
         "",
         {"4:"},
         {"s0.qel:1:error:No rule follows the test 'a'; it is not run.:0"}},
        {"so does one before an annotation definition, or a lexicon in a namespace",
         {"@test: a\non Place :{ scope=\"sentence\" };\nnamespace x {\n@test: b\nlexicon:{ dog } = Dog;\n}\n"
          "@test: c\n" +
          rule_a},
         "",
         {"8: c[||]"},
         {"s0.qel:1:error:No rule follows the test 'a'; it is not run.:0",
          "s0.qel:4:error:No rule follows the test 'b'; it is not run.:0"}},
        {"a test left by an earlier source is reported in it, at its line",
         {rule_a + "@test: a\n", "\nlexicon:{ dog } = Dog;\n@test: b\n" + rule_a},
         "",
         {"1:", "4: b[||]"},
         {"s0.qel:2:error:No rule follows the test 'a'; it is not run.:0"}},
    };
    for (Case const& c : cases) {
        Walked const walked = walk(c.sources, c.language);
        EXPECT_EQ(walked.rules, c.rules) << c.name;
        EXPECT_EQ(walked.diagnostics, c.diagnostics) << c.name;
        EXPECT_EQ(walked.left.size(), c.left) << c.name;
    }
}

TEST(RuleTestCases, ExpectedTextsAndIdentifiers)
{
    struct Case {
        char const* decorator;
        char const* text;
        char const* compact;
        char const* uri;
    };
    Case const cases[] = {
        {"New York = City", "New York", "NewYork", "City"},
        {"a = b = C", "a = b", "a=b", "C"},
        {"New York", "New York", "NewYork", ""},
        {"york =", "york", "york", ""},
        {" \tit\xE2\x80\x99s  here \r= \x01 Place\x0d ", "it\xE2\x80\x99s  here", "it'shere", "Place"},
    };
    for (Case const& c : cases) {
        ExpectedResult const parsed(c.decorator);
        EXPECT_EQ(parsed.text, c.text) << c.decorator;
        EXPECT_EQ(parsed.compact_text, c.compact) << c.decorator;
        EXPECT_EQ(parsed.uri, c.uri) << c.decorator;
        EXPECT_FALSE(parsed.found);
    }

    // The default expectation maps both quotation marks and trims nothing.
    ExpectedResult const whole(" \xE2\x80\x98it\xE2\x80\x99s\tNew York ", "City");
    EXPECT_EQ(whole.text, " 'it's\tNew York ");
    EXPECT_EQ(whole.compact_text, "'it'sNewYork");
    EXPECT_EQ(whole.uri, "City");

    std::string text = "  New  York\xE2\x80\x99s \n";
    EXPECT_EQ(make_string_identifier(text), "NewYork's");
    EXPECT_EQ(text, "New  York\xE2\x80\x99s");
}
