// The rule matchers under the limits read once per process, each run by a
// CTest entry of its own with the variable set: a result limit of one, and
// optimisation level 0.

#include "runtime/matcher_interface.hpp"
#include "runtime/rule_facade.hpp"

#include "support/log_capture.hpp"
#include "support/rule_matching.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using velmor_test::matcher_vocabulary;
using velmor_test::render;
using velmor_test::RuleDomain;
using velmor_test::RuleSentence;

using Rule = std::shared_ptr<nox::RuleInterface>;

// VELMOR_MAX_RESULTS=1 (a CTest entry of its own: the limit is read once per
// process).
TEST(RuleMatchersLimit, OneResult)
{
    char const* limit = std::getenv("VELMOR_MAX_RESULTS");
    if (limit == nullptr || std::string(limit) != "1") {
        GTEST_SKIP() << "runs with VELMOR_MAX_RESULTS=1";
    }
    ASSERT_EQ(nox::matcher::max_results(), 1);
    RuleDomain const rules("rule:{ <\"a\"> } = Found;\nrule:{ <\"a\"> (<\"b\"> | <>) } = Found;", matcher_vocabulary);
    RuleSentence const sentence(rules, "a b a b");
    auto const full_rule = rules.full(0);
    auto full = full_rule->get_matcher();
    full->match(sentence.begin(), sentence.end());
    EXPECT_EQ(render(full->matches()), "[B:a E:b]");
    // The second way of the first start is not walked.
    auto const alternatives_rule = rules.full(1);
    auto alternatives = alternatives_rule->get_matcher();
    alternatives->match_location(sentence.at(0, false), sentence.end(), true);
    EXPECT_EQ(render(alternatives->matches()), "[B:a E:a]");
    // The forward matcher applies the limit as the full one does.
    auto const forward_rule = rules.forward(0);
    auto forward = forward_rule->get_matcher();
    forward->match(sentence.begin(), sentence.end());
    EXPECT_EQ(render(forward->matches()), "[B:a E:b]");
}

// A rule stopped at the limit with starts left is warned about once; a rule
// whose last start reaches it is not.
TEST(RuleMatchersLimit, WarnedOncePerRule)
{
    char const* limit = std::getenv("VELMOR_MAX_RESULTS");
    if (limit == nullptr || std::string(limit) != "1") {
        GTEST_SKIP() << "runs with VELMOR_MAX_RESULTS=1";
    }
    RuleDomain const rules("rule:{ <\"a\"> } = Found;\nrule:{ <\"b\"> } = Found;\nrule:{ <\"x\"> } = Found;",
                           matcher_vocabulary);
    RuleSentence const sentence(rules, "a b a b x");
    std::vector<std::string> expected;
    for (std::size_t n = 0; n < 2; ++n) {
        expected.push_back("rule " + rules.row(n).first +
                           " reached the limit of 1 matches in a sentence (VELMOR_MAX_RESULTS): further matches "
                           "there are dropped");
    }
    for (bool const full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "forward");
        std::vector<std::shared_ptr<nox::RuleInterface>> forms;
        for (std::size_t n = 0; n < rules.size(); ++n) {
            forms.push_back(full ? Rule(rules.full(n)) : Rule(rules.forward(n)));
        }
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::warning);
        for (int round = 0; round < 2; ++round) {
            for (auto const& rule : forms) {
                auto matcher = rule->get_matcher();
                matcher->match(sentence.begin(), sentence.end());
                EXPECT_EQ(matcher->matches().size(), 1u);
            }
        }
        EXPECT_EQ(log.texts(nox::wlog::warning), expected);
    }
}

// VELMOR_OPTIMIZATION_LEVEL=0: every rule, plain chains included, gets the
// full-automaton matcher, and finds what the forward one finds by default.
TEST(RuleMatchersLevelZero, ChainsRunTheFullMatcher)
{
    char const* level = std::getenv("VELMOR_OPTIMIZATION_LEVEL");
    if (level == nullptr || std::string(level) != "0") {
        GTEST_SKIP() << "runs with VELMOR_OPTIMIZATION_LEVEL=0";
    }
    RuleDomain const rules("rule:{ <\"a\"> .. <\"b\"> } = Found;", matcher_vocabulary);
    auto const rule = rules.rule(0);
    EXPECT_NE(dynamic_cast<nox::matcher::afst::RuleFacade const*>(rule.get()), nullptr);
    RuleSentence const sentence(rules, "a x b b");
    auto matcher = rule->get_matcher();
    matcher->match(sentence.begin(), sentence.end());
    EXPECT_EQ(render(matcher->matches()), "[B:a E:b]");
}

} // namespace VELMOR_TEST_FILE_ID
