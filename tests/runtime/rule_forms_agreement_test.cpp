// The rule forms compared: random rules over random sentences (plain chains
// in both forms, and the form make_rule chooses against the full-automaton
// form), sentences the test language analysed, and threads sharing rules.

#include "runtime/matcher_interface.hpp"
#include "runtime/rule_facade.hpp"

#include "runtime/id_stream.hpp"
#include "support/document_fixture.hpp"
#include "support/rule_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using nox::matcher::Position;
using velmor_test::BothForms;
using velmor_test::default_matcher_limits;
using velmor_test::matcher_vocabulary;
using velmor_test::PlacedConcept;
using velmor_test::render;
using velmor_test::RuleDomain;
using velmor_test::RuleSentence;

using Rule = std::shared_ptr<nox::RuleInterface>;

// A sentence of `shortest` to `shortest + spread - 1` words drawn from
// a b c x, with a Person or Org of one to three tokens opened at about every
// third place, none overlapping.
struct RandomSentence {
    std::string text;
    std::vector<PlacedConcept> concepts;
};
RandomSentence random_sentence(std::mt19937& random, std::size_t shortest, std::size_t spread)
{
    char const* const words[] = {"a", "b", "c", "x"};
    RandomSentence made;
    std::size_t const length = shortest + random() % spread;
    for (std::size_t k = 0; k < length; ++k) {
        made.text += std::string(k == 0 ? "" : " ") + words[random() % 4];
    }
    for (std::size_t first = 0; first < length; ++first) {
        if (random() % 3 == 0) {
            std::size_t const last = std::min(length - 1, first + random() % 3);
            made.concepts.push_back({first, last, random() % 2 == 0 ? "Person" : "Org"});
            first = last;
        }
    }
    return made;
}
// Plain chains of tokens and concepts over sentences with at most one
// concept at a place: both forms find the same matches, by `match` and by
// `match_location` at every place.
TEST(RuleMatchers, BothFormsAgreeOnPlainChains)
{
    if (!default_matcher_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    std::mt19937 random(7);
    char const* const elements[] = {"<\"a\">", "<\"b\">", "<\"c\">", "<>", "Person", "Org"};
    std::string source;
    std::size_t const rule_count = 40;
    for (std::size_t n = 0; n < rule_count; ++n) {
        source += "rule:{";
        std::size_t const length = 1 + random() % 4;
        for (std::size_t k = 0; k < length; ++k) {
            source += std::string(" ") + elements[random() % (k == 0 ? 3 : 6)];
        }
        source += " } = Found;\n";
    }
    RuleDomain const rules(source, matcher_vocabulary);
    ASSERT_EQ(rules.size(), rule_count);
    std::size_t compared = 0;
    for (std::size_t s = 0; s < 60; ++s) {
        RandomSentence const made = random_sentence(random, 2, 8);
        std::string const& text = made.text;
        RuleSentence const sentence(rules, text, made.concepts);
        for (std::size_t n = 0; n < rule_count; ++n) {
            SCOPED_TRACE(rules.row(n).first + " over " + text);
            ASSERT_NE(rules.row(n).second.find("rt=2"), std::string::npos);
            BothForms const forms(rules, n, sentence);
            auto const& full = forms.full;
            auto const& forward = forms.forward;
            EXPECT_EQ(render(full->matches()), render(forward->matches()));
            compared += full->matches().size();
            for (Position at = sentence.begin(); at != sentence.end(); ++at) {
                full->clear();
                forward->clear();
                full->match_location(at, sentence.end(), true);
                forward->match_location(at, sentence.end(), true);
                EXPECT_EQ(render(full->matches()), render(forward->matches()));
            }
        }
    }
    EXPECT_GT(compared, 0u);
}

// Random rules with gaps, negated parts and optional elements: the form
// make_rule chooses at this process's optimisation level (CTest runs this
// once more at level 0) finds what the full-automaton form finds, by `match`
// and by `match_location` at every place; so does the forward form of every
// rule the compiler stores as a plain chain.
TEST(RuleMatchers, ChosenFormFindsWhatTheFullFormFinds)
{
    std::mt19937 random(11);
    char const* const firsts[] = {"<\"a\">", "<\"b\">", "<\"c\">", "Person"};
    char const* const elements[] = {"<\"a\">",    "<\"b\">",       "<\"c\">",        "<>",
                                    "Person",     "Org",           "!(<\"x\">)",     "!(<\"b\">)",
                                    "(<\"b\">)?", "(<\"c\"> <>)?", "(<\"x\"> | Org)"};
    std::string source;
    std::size_t const rule_count = 80;
    for (std::size_t n = 0; n < rule_count; ++n) {
        source += std::string("rule:{ ") + firsts[random() % 4];
        std::size_t const length = 1 + random() % 5;
        bool gap = false;
        for (std::size_t k = 0; k < length; ++k) {
            // A gap stands between two elements, never twice in a row.
            if (!gap && k + 1 < length && random() % 3 == 0) {
                source += " ..";
                gap = true;
            } else {
                gap = false;
            }
            source += std::string(" ") + elements[random() % (std::size(elements))];
        }
        source += " } = Found;\n";
    }
    RuleDomain const rules(source, matcher_vocabulary);
    ASSERT_EQ(rules.size(), rule_count);
    std::size_t compared = 0;
    std::size_t chains = 0;
    for (std::size_t s = 0; s < 50; ++s) {
        RandomSentence const made = random_sentence(random, 3, 10);
        std::string const& text = made.text;
        RuleSentence const sentence(rules, text, made.concepts);
        for (std::size_t n = 0; n < rule_count; ++n) {
            SCOPED_TRACE(rules.row(n).first + " over " + text);
            std::vector<Rule> forms = {rules.full(n), rules.rule(n)};
            if (rules.row(n).second.find("rt=2") != std::string::npos) {
                forms.push_back(rules.forward(n));
                chains += s == 0;
            }
            std::vector<std::shared_ptr<nox::matcher::MatcherInterface>> matchers;
            for (auto const& form : forms) {
                matchers.push_back(form->get_matcher());
                matchers.back()->match(sentence.begin(), sentence.end());
            }
            std::string const expected = render(matchers[0]->matches());
            compared += matchers[0]->matches().size();
            for (std::size_t m = 1; m < matchers.size(); ++m) {
                EXPECT_EQ(render(matchers[m]->matches()), expected) << "form " << m;
            }
            for (Position at = sentence.begin(); at != sentence.end(); ++at) {
                for (auto& matcher : matchers) {
                    matcher->clear();
                    matcher->match_location(at, sentence.end(), true);
                }
                for (std::size_t m = 1; m < matchers.size(); ++m) {
                    EXPECT_EQ(render(matchers[m]->matches()), render(matchers[0]->matches())) << "form " << m;
                }
            }
        }
    }
    EXPECT_GT(compared, 0u);
    // Plain chains with gaps are among the rules.
    EXPECT_GT(chains, 10u);
}

// Sentences of the test language, cut by its tokenizer and encoded with the
// domain's token encoder.
TEST(RuleMatchers, AnalysedSentencesEncodedByTheDomain)
{
    if (!default_matcher_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    RuleDomain const rules("rule:{ <\"john\"> <\"smith\"> } = Found;\nrule:{ <\"john\"> .. <\"works\"> } = Found;",
                           matcher_vocabulary);
    velmor_test::AnalysedDocument analysed;
    std::string const text = "john smith works. smith john works here.";
    analysed.handle->analyzer->text_to_annotations_v2(*analysed.document, text.data(), text.size());
    nox::encode_stream(*analysed.document->annotations, *rules.facade());
    std::vector<std::string> found;
    for (nox::Annotation* sentence : *analysed.document->annotations) {
        auto const& list = static_cast<nox::Sentence*>(sentence)->annotations;
        for (std::size_t n = 0; n < rules.size(); ++n) {
            std::shared_ptr<nox::RuleInterface> const forms[] = {rules.full(n), rules.forward(n)};
            for (auto const& rule : forms) {
                auto matcher = rule->get_matcher();
                matcher->match(nox::matcher::begin_position(list), nox::matcher::end_position());
                found.push_back(render(matcher->matches()));
            }
        }
    }
    // One sentence (the test language splits at no full stop); per rule the
    // full-automaton form, then the forward one.
    EXPECT_EQ(found, (std::vector<std::string>{"[B:john E:works]", "[B:john E:works]", "[B:john E:.] [B:john E:here]",
                                               "[B:john E:.] [B:john E:here]"}));
}

// Eight threads share one set of rules, each with matchers of its own.
TEST(RuleMatchers, ThreadsSharingRulesFindWhatOneThreadFinds)
{
    RuleDomain const rules("rule:{ <\"a\"> .. <\"b\"> } = Found;\n"
                           "rule:{ Person[ { <\"a\"> ... } = Inner ] } = Found;\n"
                           "rule:{ <\"a\"> !(<\"x\">) <> } = Found;\n",
                           matcher_vocabulary);
    std::vector<std::shared_ptr<nox::RuleInterface>> shared;
    for (std::size_t n = 0; n < rules.size(); ++n) {
        shared.push_back(rules.full(n));
        shared.push_back(rules.forward(n));
    }
    auto const run_all = [&](std::string& out) {
        RuleSentence const sentence(rules, "a x b a b c a", {{0, 2, "Person"}, {3, 6, "Person"}});
        for (int round = 0; round < 50; ++round) {
            out.clear();
            for (auto const& rule : shared) {
                auto matcher = rule->get_matcher();
                matcher->match(sentence.begin(), sentence.end());
                out += render(matcher->matches()) + "|";
            }
        }
    };
    std::string expected;
    run_all(expected);
    std::vector<std::string> found(8);
    std::vector<std::thread> threads;
    for (auto& out : found) {
        threads.emplace_back([&] { run_all(out); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto const& out : found) {
        EXPECT_EQ(out, expected);
    }
}

} // namespace VELMOR_TEST_FILE_ID
