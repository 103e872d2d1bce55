// The two rule matchers over damaged rule networks (what each finds and
// writes, the step limit and its warning, symbol numbers out of range) and a
// pattern failing on the text, whose error names the rule.

#include "runtime/matcher_interface.hpp"
#include "runtime/rule_facade.hpp"

#include "core-afst/src/network_rows.hpp"
#include "support/captured_stream.hpp"
#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/rule_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using velmor_test::default_matcher_limits;
using velmor_test::matcher_vocabulary;
using velmor_test::render;
using velmor_test::RuleDomain;
using velmor_test::RuleSentence;

// A damaged rule network: the row of rule `n` made of `arcs` (state, label,
// target) from start state 0 to `final_state`, with the row's symbol tables
// and attributes.
struct Arc {
    int state;
    std::uint32_t label;
    int target;
};
void damage(RuleDomain const& rules, std::size_t n, std::vector<Arc> const& arcs, int final_state = 3)
{
    namespace ser = nox::afst::serialization;
    auto const& key = rules.row(n).first;
    auto const [attributes, stored] = ser::get_fsm_attr(rules.db(), key);
    ASSERT_NE(stored, nullptr);
    nox::afst::Network made;
    made.SetInputSymbols(stored->InputSymbols());
    made.SetOutputSymbols(stored->OutputSymbols());
    int states = final_state + 1;
    for (auto const& arc : arcs) {
        states = std::max({states, arc.state + 1, arc.target + 1});
    }
    for (int state = 0; state < states; ++state) {
        made.AddState();
    }
    made.SetStart(0);
    for (auto const& arc : arcs) {
        made.AddArc(arc.state, fst::StdArc(static_cast<int>(arc.label), 0, 0, arc.target));
    }
    made.SetFinal(final_state, 0);
    ser::store_fsm(made, rules.db(), key, attributes);
}

constexpr std::uint32_t capbeg = 0x60000001;
constexpr std::uint32_t capend = 0x70000001;

TEST(RuleMatchers, DamagedNetworks)
{
    if (!default_matcher_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    RuleDomain rules("rule:{ <\"a\"> } = Found;", matcher_vocabulary);
    std::uint32_t const a = 0x10000000 | rules.token_id("a");
    struct Damage {
        char const* what;
        std::vector<Arc> arcs;
        char const* full;
        char const* forward;
        char const* output; // written by the full matcher (and the forward one, "|"
                            // between)
    };
    std::vector<Damage> const damages = {
        {"a gap closing the chain", {{0, capbeg, 1}, {1, a, 2}, {2, 0x80000000, 3}}, "", "", "|"},
        {"a cycle of capture begins",
         {{0, capbeg, 1}, {1, capbeg, 1}, {1, a, 2}, {2, capend, 3}},
         "",
         "[B:a B:a E:x]",
         "|"},
        {"a cycle of gaps", {{0, capbeg, 1}, {1, 0x80000000, 1}, {1, a, 2}, {2, capend, 3}}, "", "[B:a E:x]", "|"},
        {"matches found before the step limit stay",
         {{0, capbeg, 1}, {1, a, 2}, {1, capbeg, 4}, {4, capbeg, 4}, {2, capend, 3}},
         "[B:a E:x]",
         "[B:a B:x E:x]",
         "|"},
        {"an unknown kind",
         {{0, capbeg, 1}, {1, 0xD0000000, 2}, {1, a, 2}, {2, capend, 3}},
         "[B:a E:x]",
         "",
         // The forward rule starts at every token (its first content is no
         // token).
         "invalid id_type: d0000000\n|invalid id_type: d0000000\ninvalid "
         "id_type: d0000000\n"},
    };
    RuleSentence const sentence(rules, "a x");
    for (auto const& test : damages) {
        SCOPED_TRACE(test.what);
        damage(rules, 0, test.arcs);
        std::string output;
        {
            velmor_test::CapturedStream out(std::cout);
            auto const rule = rules.full(0);
            auto full = rule->get_matcher();
            full->match(sentence.begin(), sentence.end());
            EXPECT_EQ(render(full->matches()), test.full);
            output = out.text() + "|";
        }
        {
            velmor_test::CapturedStream out(std::cout);
            auto const rule = rules.forward(0);
            auto forward = rule->get_matcher();
            forward->match(sentence.begin(), sentence.end());
            EXPECT_EQ(render(forward->matches()), test.forward);
            output += out.text();
        }
        EXPECT_EQ(output, test.output);
    }
}

// What lies past a walk cut short at the step limit is lost: the rule's
// author learns of it once per rule.
TEST(RuleMatchers, WalkCutShortIsLoggedOncePerRule)
{
    if (!default_matcher_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    RuleDomain rules("rule:{ <\"a\"> } = Found;", matcher_vocabulary);
    std::uint32_t const a = 0x10000000 | rules.token_id("a");
    RuleSentence const sentence(rules, "a x");
    velmor_test::LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::warning);
    auto const whole = rules.full(0);
    for (int run = 0; run < 3; ++run) {
        whole->get_matcher()->match(sentence.begin(), sentence.end());
    }
    EXPECT_TRUE(log.texts(nox::wlog::warning).empty()); // it walks to its end

    damage(rules, 0, {{0, capbeg, 1}, {1, a, 2}, {1, capbeg, 4}, {4, capbeg, 4}, {2, capend, 3}});
    auto const looping = rules.full(0);
    for (int run = 0; run < 3; ++run) {
        looping->get_matcher()->match(sentence.begin(), sentence.end());
    }
    auto const warnings = log.texts(nox::wlog::warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0], "Rule " + looping->id() +
                               ": a walk was cut short after 10000 steps; its matches there may be missing (large "
                               "word lists belong in a lexicon)");
}

// A forward matcher's start that spends its step budget (gaps searched
// inside gaps over a long run of "a") is warned about once per rule, as a
// walk cut short is.
TEST(RuleMatchers, AStartThatSpendsItsBudgetIsLoggedOncePerRule)
{
    if (!default_matcher_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    RuleDomain rules("rule:{ <\"a\"> .. <\"a\"> .. <\"a\"> .. <\"a\"> .. <\"b\"> <\"c\"> } = Found;\n"
                     "rule:{ <\"a\"> .. <\"b\"> <\"c\"> } = Short;",
                     matcher_vocabulary);
    std::string text = "a";
    for (int n = 1; n < 80; ++n) {
        text += " a";
    }
    RuleSentence const sentence(rules, text);
    velmor_test::LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::warning);
    auto const short_rule = rules.forward(1);
    short_rule->get_matcher()->match(sentence.begin(), sentence.end());
    EXPECT_TRUE(log.texts(nox::wlog::warning).empty()) << "its starts end within the budget";

    auto const rule = rules.forward(0);
    for (int run = 0; run < 2; ++run) {
        auto matcher = rule->get_matcher();
        matcher->match(sentence.begin(), sentence.end());
        EXPECT_TRUE(matcher->matches().empty());
    }
    auto const warnings = log.texts(nox::wlog::warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0], "Rule " + rule->id() +
                               ": a start was cut short after 1000000 steps; its matches there may "
                               "be missing");
}

TEST(RuleMatchers, SymbolNumberBeyondTheTextsThrows)
{
    RuleDomain rules("rule:{ <\"a\"> } = Found;", matcher_vocabulary);
    std::uint32_t const a = 0x10000000 | rules.token_id("a");
    damage(rules, 0, {{0, capbeg, 1}, {1, a, 2}, {2, 0x00FFFFF0, 3}});
    RuleSentence const sentence(rules, "a");
    std::shared_ptr<nox::RuleInterface> const full = rules.full(0);
    std::shared_ptr<nox::RuleInterface> const forward = rules.forward(0);
    EXPECT_THROW(full->get_matcher()->match(sentence.begin(), sentence.end()), std::out_of_range);
    EXPECT_THROW(forward->get_matcher()->match(sentence.begin(), sentence.end()), std::out_of_range);
}

// A pattern whose search over the document's text runs into the regular
// expression library's complexity limit.
TEST(RuleMatchers, RegexFailureOnTheTextNamesTheRule)
{
    RuleDomain const rules("rule:{ Person@(_match=/(a|aa)*b/) } = Found;", matcher_vocabulary);
    std::shared_ptr<nox::RuleInterface> const forms[] = {rules.full(0), rules.forward(0)};
    RuleSentence const sentence(rules, "a", {{0, 0, "Person", false, {{"canonical", std::string(200, 'a')}}}});
    for (auto const& rule : forms) {
        auto matcher = rule->get_matcher();
        auto const text = velmor_test::exception_text([&] { matcher->match(sentence.begin(), sentence.end()); });
        EXPECT_NE(text.find(" [rule " + rules.row(0).first + "]"), std::string::npos) << text;
    }
}

} // namespace VELMOR_TEST_FILE_ID
