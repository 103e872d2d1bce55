// Each rule matcher's edge cases as one table, over rules compiled from
// sources and sentences laid out by hand; chains longer than a matcher keeps
// in itself, a nested concept the forward form cannot enter, and the range
// of input symbols.

#include "runtime/matcher_interface.hpp"
#include "runtime/rule_facade.hpp"

#include "support/captured_stream.hpp"
#include "support/rule_matching.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using velmor_test::BothForms;
using velmor_test::default_matcher_limits;
using velmor_test::matcher_vocabulary;
using velmor_test::PlacedConcept;
using velmor_test::render;
using velmor_test::RuleDomain;
using velmor_test::RuleSentence;

// How a case calls the matcher.
enum class Call { match, anchored, free };

// One table row: a rule, the sentence it runs over, the way the matcher is called and the rendered
// matches expected.
struct Case {
    char const* what;
    char const* rule;
    char const* words;
    // Token offsets are inclusive at both ends: {0, 1, "Person"} over "a b c" covers a and b. A
    // fourth value of true marks the concept as deleted, and a fifth lists its attributes.
    std::vector<PlacedConcept> concepts;
    // With Call::match the whole sentence is searched and the two fields below are ignored.
    Call call;
    std::size_t at;   // match_location: token index
    bool at_concepts; // ... or the first concept standing before it
    // B names the element where a capture begins. After a final token, E names the element that
    // follows, so <"a"> <"b"> over "a b c" gives E:c. "end" is not only the end of the sentence: a
    // match closing on a Person over a and b shows E:end although c follows. Inner captures add
    // their own B and E within the same brackets, and an empty string means no match.
    char const* expected;
};

std::string run(nox::matcher::MatcherInterface& matcher, RuleSentence const& sentence, Case const& test)
{
    // Clearing first keeps matches of an earlier call on the same matcher out of the rendered
    // text.
    matcher.clear();
    if (test.call == Call::match) {
        matcher.match(sentence.begin(), sentence.end());
    } else {
        // Both location calls start at the same element; only the last argument differs, true for
        // anchored and false for free.
        matcher.match_location(sentence.at(test.at, test.at_concepts), sentence.end(), test.call == Call::anchored);
    }
    return render(matcher.matches());
}

// One domain per table: every case's rule on its own line.
RuleDomain compile_cases(std::vector<Case> const& cases)
{
    // Rules are joined in table order, so index n selects both a case and its compiled rule in
    // check_cases.
    std::string rules;
    for (auto const& test : cases) {
        rules += std::string(test.rule) + "\n";
    }
    return RuleDomain(rules, matcher_vocabulary);
}

using Rule = std::shared_ptr<nox::RuleInterface>;

// Each case's rule in the form `form` makes, over the case's sentence.
template <typename Form>
void check_cases(std::vector<Case> const& cases, Form&& form)
{
    // All the rules are compiled together before any case runs, so one rule that does not compile
    // affects the whole table and not just its own row.
    RuleDomain const rules = compile_cases(cases);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        auto const& test = cases[n];
        // Every row fails at the same EXPECT_EQ, so the trace is what tells which row it was. The
        // expectation is not fatal, and the remaining rows still run.
        SCOPED_TRACE(test.what);
        Rule const rule = form(rules, n);
        RuleSentence const sentence(rules, test.words, test.concepts);
        auto matcher = rule->get_matcher();
        EXPECT_EQ(run(*matcher, sentence, test), test.expected);
    }
}

TEST(FullAutomatonMatcher, EdgeCases)
{
    // The expected texts hold only under the default limits. With a limit of one result, for
    // example, the alternatives row would lose one of its two matches.
    if (!default_matcher_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    // Several rows work as pairs that differ in one thing. For <"b"> with Person and Org before b,
    // the free call matches and begins at Person, where the walk started, not at b; the anchored
    // call finds nothing. For Org behind Person, match reports B:Org, while match_location started
    // at Person steps on to Org and reports B:Person. In the alternatives row both branches accept
    // b, and the two equal matches are kept, not merged. In the nested Person row E is "end" and
    // not c, because the outer Person closes between b and c.
    std::vector<Case> const cases = {
        {"a token rule matches once: the sentence concept fails the anchored "
         "token test",
         "rule:{ <\"a\"> } = Found;",
         "a",
         {},
         Call::match,
         0,
         false,
         "[B:a E:end]"},
        {"unanchored, the token test passes over two concepts",
         "rule:{ <\"b\"> } = Found;",
         "a b",
         {{1, 1, "Person"}, {1, 1, "Org"}},
         Call::free,
         1,
         true,
         "[B:Person E:end]"},
        {"anchored, it does not",
         "rule:{ <\"b\"> } = Found;",
         "a b",
         {{1, 1, "Person"}, {1, 1, "Org"}},
         Call::anchored,
         1,
         true,
         ""},
        {"match: a first concept label looks at the start concept only",
         "rule:{ Org } = Found;",
         "a b",
         {{0, 1, "Person"}, {0, 1, "Org"}},
         Call::match,
         0,
         false,
         "[B:Org E:end]"},
        {"match_location: it tries the next concepts at the place",
         "rule:{ Org } = Found;",
         "a b",
         {{0, 1, "Person"}, {0, 1, "Org"}},
         Call::anchored,
         0,
         true,
         "[B:Person E:end]"},
        {"nested concepts of one id: the first end marker listing it ends the "
         "concept",
         "rule:{ Person <\"b\"> } = Found;",
         "a b c",
         {{0, 1, "Person"}, {0, 0, "Person"}},
         Call::match,
         0,
         false,
         "[B:Person E:end] [B:Person E:end]"},
        {"the longer concept alone does not end before b",
         "rule:{ Person <\"c\"> } = Found;",
         "a b c",
         {{0, 1, "Person"}},
         Call::match,
         0,
         false,
         "[B:Person E:end]"},
        {"deleted concepts are passed over",
         "rule:{ <\"a\"> Person } = Found;",
         "a b",
         {{1, 1, "Person", true}},
         Call::match,
         0,
         false,
         ""},
        {"a deleted concept before the one sought",
         "rule:{ <\"a\"> Person } = Found;",
         "a b",
         {{1, 1, "Org", true}, {1, 1, "Person"}},
         Call::match,
         0,
         false,
         "[B:a E:end]"},
        {"a gap matches up to the nearest b only",
         "rule:{ <\"a\"> .. <\"b\"> } = Found;",
         "a x b b",
         {},
         Call::match,
         0,
         false,
         "[B:a E:b]"},
        {"a negated part that matches makes the rule fail",
         "rule:{ <\"a\"> !(<\"b\">) <\"c\"> } = Found;",
         "a b c",
         {},
         Call::match,
         0,
         false,
         ""},
        {"a negated part that does not match lets it pass",
         "rule:{ <\"a\"> !(<\"b\">) <\"c\"> } = Found;",
         "a c",
         {},
         Call::match,
         0,
         false,
         "[B:a E:end]"},
        {"alternatives: every way is a match",
         "rule:{ <\"a\"> (<\"b\"> | <>) } = Found;",
         "a b",
         {},
         Call::match,
         0,
         false,
         "[B:a E:end] [B:a E:end]"},
        // The inside walk begins at the concept (or the first concept before it
        // with the same offsets), so does a capture opening it.
        {"an inner capture inside a concept comes from the stored inside walk",
         "rule:{ Person[^ { <\"a\"> } = Inner ... ] } = Found;",
         "a b c",
         {{0, 1, "Person"}},
         Call::match,
         0,
         false,
         "[B:Person B:Person E:b E:end]"},
        {"the inside walk capturing the most tokens is kept",
         "rule:{ Person[ { <\"a\"> ... } = Inner ] } = Found;",
         "a b c",
         {{0, 1, "Person"}},
         Call::match,
         0,
         false,
         "[B:Person B:Person E:end E:end]"},
        {"the inside walk begins at the first concept with the same offsets",
         "rule:{ Person[^ { <\"a\"> } = Inner ... ] } = Found;",
         "a b c",
         {{0, 1, "Org"}, {0, 1, "Person"}},
         Call::match,
         0,
         false,
         "[B:Person B:Org E:b E:end]"},
        {"a concept inside that does not match",
         "rule:{ Person[^ <\"b\"> ] } = Found;",
         "a b",
         {{0, 1, "Person"}},
         Call::match,
         0,
         false,
         ""},
        {"an attribute test on the concept matched",
         "rule:{ Person@(gender=\"m\") <> } = Found;",
         "a b c",
         {{0, 0, "Person", false, {{"gender", "m"}}}, {1, 1, "Person"}},
         Call::match,
         0,
         false,
         "[B:Person E:end]"},
    };
    // The declared return type converts the full form to the common Rule pointer, so check_cases
    // can serve the forward form as well.
    check_cases(cases, [](RuleDomain const& rules, std::size_t n) -> Rule { return rules.full(n); });
}

// Several rows repeat a rule and sentence from the full matcher's table with the same expected
// text; a change to one of these should be checked against the other table.
TEST(ForwardMatcher, EdgeCases)
{
    if (!default_matcher_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    // The last two rows trace the retries. In "a b x b c" the b at index 1 is followed by x, so
    // the gap moves on to the b at index 3, which c follows. In "a b c b c x" the c at index 2 is
    // followed by b, not x, so the inner gap goes on to the c at index 4. Without a gap there is
    // no such search: <"a"> <"b"> fails on "a x b".
    std::vector<Case> const cases = {
        {"a chain matches where it starts",
         "rule:{ <\"a\"> <\"b\"> } = Found;",
         "a b c",
         {},
         Call::match,
         0,
         false,
         "[B:a E:c]"},
        {"no backtracking over a token between",
         "rule:{ <\"a\"> <\"b\"> } = Found;",
         "a x b",
         {},
         Call::match,
         0,
         false,
         ""},
        {"a gap reaches the next b",
         "rule:{ <\"a\"> .. <\"b\"> } = Found;",
         "a x y b",
         {},
         Call::match,
         0,
         false,
         "[B:a E:end]"},
        {"a gap stops at the nearest b",
         "rule:{ <\"a\"> .. <\"b\"> } = Found;",
         "a x b b",
         {},
         Call::match,
         0,
         false,
         "[B:a E:b]"},
        {"every start that matches gives its match",
         "rule:{ <\"a\"> } = Found;",
         "a a",
         {},
         Call::match,
         0,
         false,
         "[B:a E:a] [B:a E:end]"},
        {"the second concept at a place is tried when the first lacks the id",
         "rule:{ <\"a\"> Org } = Found;",
         "a b",
         {{1, 1, "Person"}, {1, 1, "Org"}},
         Call::match,
         0,
         false,
         "[B:a E:end]"},
        {"a rule starting with a concept starts at that concept only",
         "rule:{ Org <\"b\"> } = Found;",
         "a b",
         {{0, 0, "Person"}, {0, 0, "Org"}},
         Call::match,
         0,
         false,
         "[B:Org E:end]"},
        {"nested concepts of one id",
         "rule:{ Person <\"b\"> } = Found;",
         "a b c",
         {{0, 1, "Person"}, {0, 0, "Person"}},
         Call::match,
         0,
         false,
         "[B:Person E:end] [B:Person E:end]"},
        {"deleted concepts are passed over",
         "rule:{ <\"a\"> Person } = Found;",
         "a b",
         {{1, 1, "Person", true}},
         Call::match,
         0,
         false,
         ""},
        {"unanchored location passes over concepts",
         "rule:{ <\"b\"> } = Found;",
         "a b",
         {{1, 1, "Person"}, {1, 1, "Org"}},
         Call::free,
         1,
         true,
         "[B:Person E:end]"},
        {"anchored location does not",
         "rule:{ <\"b\"> } = Found;",
         "a b",
         {{1, 1, "Person"}, {1, 1, "Org"}},
         Call::anchored,
         1,
         true,
         ""},
        {"any token", "rule:{ <\"a\"> <> } = Found;", "a x", {}, Call::match, 0, false, "[B:a E:end]"},
        {"a gap followed by two elements looks past a place where only the "
         "first of them matches",
         "rule:{ <\"a\"> .. <\"b\"> <\"c\"> } = Found;",
         "a b x b c",
         {},
         Call::match,
         0,
         false,
         "[B:a E:end]"},
        {"two gaps: the inner one searches again for each place of the outer",
         "rule:{ <\"a\"> .. <\"b\"> .. <\"c\"> <\"x\"> } = Found;",
         "a b c b c x",
         {},
         Call::match,
         0,
         false,
         "[B:a E:end]"},
    };
    check_cases(cases, [](RuleDomain const& rules, std::size_t n) -> Rule { return rules.forward(n); });
}

// Chains longer than a matcher keeps in itself: matched, failed at the last
// element, and with a gap, each as the full matcher finds it.
TEST(ForwardMatcher, LongChainsFindWhatTheFullMatcherFinds)
{
    if (!default_matcher_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    std::string chain;
    std::string words;
    // The chain has 70 elements, from a at index 0 to b at index 69, and the sentence starts with
    // the same 70 words.
    for (std::size_t k = 0; k < 70; ++k) {
        chain += k % 2 == 0 ? " <\"a\">" : " <\"b\">";
        words += k % 2 == 0 ? "a " : "b ";
    }
    // These words bring the sentence to 73 tokens, so the plain chain fits from index 0 and again
    // from index 2.
    words += "a b c";
    // The second rule fails only at its last element: after 70 tokens it needs b but meets a from
    // index 0 and c from index 2. The fourth needs 140 tokens, more than the sentence has.
    std::string const rules_text = "rule:{" + chain + " } = Found;\n" + "rule:{" + chain + " <\"b\"> } = Found;\n" +
                                   "rule:{" + chain + " .. <\"c\"> } = Found;\n" + "rule:{" + chain + chain +
                                   " } = Found;\n";
    RuleDomain const rules(rules_text, matcher_vocabulary);
    // The loop below indexes a four-element array by rule number, so a different count must stop
    // the test here.
    ASSERT_EQ(rules.size(), 4u);
    RuleSentence const sentence(rules, words, {});
    bool const matches_expected[] = {true, false, true, false};
    for (std::size_t n = 0; n < rules.size(); ++n) {
        SCOPED_TRACE(n);
        BothForms const forms(rules, n, sentence);
        EXPECT_EQ(render(forms.full->matches()), render(forms.forward->matches()));
        // The comparison above would also pass if both forms wrongly found nothing, so this fixes
        // which rules must match.
        EXPECT_EQ(!forms.forward->matches().empty(), matches_expected[n]);
    }
}

// The forward matcher reports the nested concept on std::cout and does not throw: the call returns
// normally with no matches.
TEST(ForwardMatcher, NestedConceptEndsTheAttemptWithAMessage)
{
    RuleDomain const rules("rule:{ Person[ <\"a\"> ] } = Found;", matcher_vocabulary);
    auto const rule = rules.forward(0);
    RuleSentence const sentence(rules, "a", {{0, 0, "Person"}});
    auto matcher = rule->get_matcher();
    // The capture has to be in place before the call, since the message is written while matching.
    velmor_test::CapturedStream out(std::cout);
    // The start is the Person concept standing before token 0, so the attempt meets the nested
    // concept straight away.
    matcher->match_location(sentence.at(0, true), sentence.end(), true);
    EXPECT_TRUE(matcher->matches().empty());
    EXPECT_NE(out.text().find("invalid id_type: 30000000\n"), std::string::npos) << out.text();
}

TEST(RuleMatchers, InputSymbolRangeChecked)
{
    RuleDomain const rules("rule:{ <\"a\"> } = Found;", matcher_vocabulary);
    // Both rules are held by the same base pointer type, which gives the two get_matcher calls one
    // result type, as the braced list in the loop requires.
    std::shared_ptr<nox::RuleInterface> const full = rules.full(0);
    std::shared_ptr<nox::RuleInterface> const forward = rules.forward(0);
    for (auto const& matcher : {full->get_matcher(), forward->get_matcher()}) {
        // Symbol 0 is the lowest valid number and has a text; -1 falls just below the range, and 1
        // << 24 (16777216) lies above it. Both must throw and not return null.
        EXPECT_NE(matcher->input_symbol(0), nullptr);
        EXPECT_THROW(matcher->input_symbol(-1), std::out_of_range);
        EXPECT_THROW(matcher->input_symbol(1 << 24), std::out_of_range);
    }
}

} // namespace VELMOR_TEST_FILE_ID
