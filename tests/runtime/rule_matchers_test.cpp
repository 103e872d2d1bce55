// The two rule matchers over rules compiled from sources and sentences laid
// out by hand: each matcher's edge cases as one table, the two forms compared
// over plain chains, damaged networks, the limits, and threads sharing rules.

#include "runtime/matcher_interface.hpp"
#include "runtime/rule_facade.hpp"

#include "core-afst/src/network_rows.hpp"
#include "runtime/id_stream.hpp"
#include "support/captured_stream.hpp"
#include "support/document_fixture.hpp"
#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/rule_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nox::matcher::Position;
using velmor_test::PlacedConcept;
using velmor_test::render;
using velmor_test::RuleDomain;
using velmor_test::RuleSentence;

// Names given to each RuleDomain in this file: the words the hand-laid sentences use and the two
// concept types placed over them. A case that needs another word or concept name has to add it
// here.
char const vocabulary[] = "a b c x y Person Org";

// How a case calls the matcher.
enum class Call { match, anchored, free };

// One row of a matcher table. `at` and `at_concepts` are read for the two match_location calls and
// ignored for Call::match, so those rows carry 0 and false. `expected` is the rendered match list:
// B: names what stands where a capture begins and E: what stands where it ends, so <"a"> <"b">
// over "a b c" gives "[B:a E:c]". An empty string means no match. E:end does not imply the end of
// the sentence: a concept over the first two words of "a b c" also ends at E:end.
struct Case {
    char const* what;
    char const* rule;
    char const* words;
    std::vector<PlacedConcept> concepts;
    Call call;
    std::size_t at;   // match_location: token index
    bool at_concepts; // ... or the first concept standing before it
    char const* expected;
};

// Clears the matcher first, so that the text returned describes this call alone even if the
// matcher has run before. Call::anchored and Call::free differ just in the last argument of
// match_location: true holds the rule to the given place, false lets its first token test move
// past concepts standing there.
std::string run(nox::matcher::MatcherInterface& matcher, RuleSentence const& sentence, Case const& test)
{
    matcher.clear();
    if (test.call == Call::match) {
        matcher.match(sentence.begin(), sentence.end());
    } else {
        matcher.match_location(sentence.at(test.at, test.at_concepts), sentence.end(), test.call == Call::anchored);
    }
    return render(matcher.matches());
}

// One domain per table: every case's rule on its own line.
RuleDomain compile_cases(std::vector<Case> const& cases)
{
    // The rules are joined in table order with one line each, so case n becomes rule n of the
    // domain. check_cases depends on this when it asks for rule n by the case's index; a case
    // whose rule text held two rules would shift all the later ones.
    std::string rules;
    for (auto const& test : cases) {
        rules += std::string(test.rule) + "\n";
    }
    return RuleDomain(rules, vocabulary);
}

using Rule = std::shared_ptr<nox::RuleInterface>;

// A rule's two forms, each with a matcher that ran over the whole sentence.
struct BothForms {
    // Runs both matchers at construction, so a caller can compare their matches at once. To try
    // single places afterwards it must call clear() on both first, or the results of the whole
    // sentence would still be there.
    BothForms(RuleDomain const& rules, std::size_t n, RuleSentence const& sentence)
        : full_rule(rules.full(n)), forward_rule(rules.forward(n)), full(full_rule->get_matcher()),
          forward(forward_rule->get_matcher())
    {
        full->match(sentence.begin(), sentence.end());
        forward->match(sentence.begin(), sentence.end());
    }
    // The rules are declared before the matchers because members are initialised in declaration
    // order and each matcher is made from its rule. Destruction runs the other way round, so a
    // matcher is gone before the rule it came from is released.
    Rule full_rule;
    Rule forward_rule;
    std::shared_ptr<nox::matcher::MatcherInterface> full;
    std::shared_ptr<nox::matcher::MatcherInterface> forward;
};

// Each case's rule in the form `form` makes, over the case's sentence.
template <typename Form>
void check_cases(std::vector<Case> const& cases, Form&& form)
{
    // The domain is compiled once for the table, while the rule, sentence and matcher are new for
    // each case, so no case sees what an earlier one left behind. `form` takes the domain and an
    // index and returns the rule in the form under test. A failed expectation does not stop the
    // loop: the trace names the case and the remaining ones still run.
    RuleDomain const rules = compile_cases(cases);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        auto const& test = cases[n];
        SCOPED_TRACE(test.what);
        Rule const rule = form(rules, n);
        RuleSentence const sentence(rules, test.words, test.concepts);
        auto matcher = rule->get_matcher();
        EXPECT_EQ(run(*matcher, sentence, test), test.expected);
    }
}

// True when neither variable is set at all. The value is not looked at, so a variable set to its
// default, or to an empty string, also counts as a changed limit and the tests that ask here are
// skipped.
bool default_limits()
{
    return std::getenv("VELMOR_MAX_RESULTS") == nullptr && std::getenv("VELMOR_OPTIMIZATION_LEVEL") == nullptr;
}

TEST(FullAutomatonMatcher, EdgeCases)
{
    if (!default_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    // Concepts listed for the same place stand there in list order: with Person before Org over
    // the same words, `at_concepts` finds Person. That is why the anchored search for Org reports
    // B:Person, the place it was started from, although Org is what matched. Equal matches are not
    // merged: in "a b" the b satisfies both <"b"> and <>, so the alternatives give the same text
    // twice.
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
    // Asks for the full-automaton form directly, so rules that are plain chains are also run by
    // the full matcher here.
    check_cases(cases, [](RuleDomain const& rules, std::size_t n) -> Rule { return rules.full(n); });
}

TEST(ForwardMatcher, EdgeCases)
{
    if (!default_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    // The last two rows show how a gap retries. In "a b x b c" the gap first stops at the b in
    // second place, finds x where c is needed, and moves on to the b before c. In "a b c b c x"
    // the inner gap first takes the c in third place, where b follows instead of x, then takes the
    // later c, which x does follow.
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
    // Asks for the forward form by name instead of the form rules.rule(n) would choose, so the
    // table does not depend on that choice.
    check_cases(cases, [](RuleDomain const& rules, std::size_t n) -> Rule { return rules.forward(n); });
}

// Chains longer than a matcher keeps in itself: matched, failed at the last
// element, and with a gap, each as the full matcher finds it.
TEST(ForwardMatcher, LongChainsFindWhatTheFullMatcherFinds)
{
    if (!default_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    // Seventy elements, a and b in turn, and a sentence of the same seventy words followed by "a b
    // c". The chain therefore fits twice, from the first word and from the third; from the fifth
    // it would need an a where the c stands.
    std::string chain;
    std::string words;
    for (std::size_t k = 0; k < 70; ++k) {
        chain += k % 2 == 0 ? " <\"a\">" : " <\"b\">";
        words += k % 2 == 0 ? "a " : "b ";
    }
    words += "a b c";
    // The second rule needs a b after the chain, but the two places where the chain fits are
    // followed by a and by c, so it fails on its last element. The third crosses a gap to the
    // closing c. The fourth has 140 elements against 73 words and runs out of sentence.
    std::string const rules_text = "rule:{" + chain + " } = Found;\n" + "rule:{" + chain + " <\"b\"> } = Found;\n" +
                                   "rule:{" + chain + " .. <\"c\"> } = Found;\n" + "rule:{" + chain + chain +
                                   " } = Found;\n";
    RuleDomain const rules(rules_text, vocabulary);
    ASSERT_EQ(rules.size(), 4u);
    RuleSentence const sentence(rules, words, {});
    // Kept apart from the comparison of the two forms, because two matchers that both found
    // nothing would agree as well.
    bool const matches_expected[] = {true, false, true, false};
    for (std::size_t n = 0; n < rules.size(); ++n) {
        SCOPED_TRACE(n);
        BothForms const forms(rules, n, sentence);
        EXPECT_EQ(render(forms.full->matches()), render(forms.forward->matches()));
        EXPECT_EQ(!forms.forward->matches().empty(), matches_expected[n]);
    }
}

TEST(ForwardMatcher, NestedConceptEndsTheAttemptWithAMessage)
{
    // The test on what stands inside the concept makes this rule more than a plain chain. The
    // forward form can still be built from it; it is while matching that the matcher meets an
    // element it has no handling for, prints the element's kind and gives up the attempt without a
    // match.
    RuleDomain const rules("rule:{ Person[ <\"a\"> ] } = Found;", vocabulary);
    auto const rule = rules.forward(0);
    RuleSentence const sentence(rules, "a", {{0, 0, "Person"}});
    auto matcher = rule->get_matcher();
    // The capture has to be in place before the matcher runs, since the message goes to std::cout
    // and not to the log.
    velmor_test::CapturedStream out(std::cout);
    matcher->match_location(sentence.at(0, true), sentence.end(), true);
    EXPECT_TRUE(matcher->matches().empty());
    EXPECT_NE(out.text().find("invalid id_type: 30000000\n"), std::string::npos) << out.text();
}

TEST(RuleMatchers, InputSymbolRangeChecked)
{
    RuleDomain const rules("rule:{ <\"a\"> } = Found;", vocabulary);
    std::shared_ptr<nox::RuleInterface> const full = rules.full(0);
    std::shared_ptr<nox::RuleInterface> const forward = rules.forward(0);
    // The same bounds hold for both kinds of matcher: number 0 has a text, while a negative number
    // and 1 << 24 (16777216), far beyond the symbols of this small domain, throw instead of
    // returning null.
    for (auto const& matcher : {full->get_matcher(), forward->get_matcher()}) {
        EXPECT_NE(matcher->input_symbol(0), nullptr);
        EXPECT_THROW(matcher->input_symbol(-1), std::out_of_range);
        EXPECT_THROW(matcher->input_symbol(1 << 24), std::out_of_range);
    }
}

// A damaged rule network: the row of rule `n` made of `arcs` (state, label,
// target) from start state 0 to `final_state`, with the row's symbol tables
// and attributes.
struct Arc {
    int state;
    // Unsigned, since labels such as 0x80000000 and 0xD0000000 do not fit a positive int. They are
    // cast to the arc's int label only when the network is built.
    std::uint32_t label;
    int target;
};
// Replaces the stored network of rule `n` and keeps its key, attributes and symbol tables, so the
// arcs are all that differs from a compiled rule. The domain is const here, yet its database is
// written to. The tests ask for a rule form after calling this, so that it is made from the new
// network.
void damage(RuleDomain const& rules, std::size_t n, std::vector<Arc> const& arcs, int final_state = 3)
{
    namespace ser = nox::afst::serialization;
    auto const& key = rules.row(n).first;
    auto const [attributes, stored] = ser::get_fsm_attr(rules.db(), key);
    // A failed assertion leaves this function but not the calling test, which would then go on
    // with the undamaged rule. The check also guards the uses of `stored` just below.
    ASSERT_NE(stored, nullptr);
    nox::afst::Network made;
    made.SetInputSymbols(stored->InputSymbols());
    made.SetOutputSymbols(stored->OutputSymbols());
    // Counts the states before any arc is added, because both ends of an arc must exist by then.
    // With final state 3 there are at least four; an arc from 1 to 4 raises the count to five.
    // States are numbered from 0 in the order they are added.
    int states = final_state + 1;
    for (auto const& arc : arcs) {
        states = std::max({states, arc.state + 1, arc.target + 1});
    }
    for (int state = 0; state < states; ++state) {
        made.AddState();
    }
    made.SetStart(0);
    for (auto const& arc : arcs) {
        // The cast keeps the bits of the label, so one with the top bit set is stored as a
        // negative int: 0xD0000000 becomes -805306368. Output label and weight are 0, the neutral
        // weight for this arc type, so no path is preferred to another.
        made.AddArc(arc.state, fst::StdArc(static_cast<int>(arc.label), 0, 0, arc.target));
    }
    made.SetFinal(final_state, 0);
    ser::store_fsm(made, rules.db(), key, attributes);
}

// The labels that open and close a capture in the hand-made networks. A sound chain for this rule
// would be capbeg, the token, capend, leading from state 0 to state 3; the networks below bend or
// extend that chain.
constexpr std::uint32_t capbeg = 0x60000001;
constexpr std::uint32_t capend = 0x70000001;

TEST(RuleMatchers, DamagedNetworks)
{
    if (!default_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    RuleDomain rules("rule:{ <\"a\"> } = Found;", vocabulary);
    // A token's label is its kind in the top digit joined with its id in this domain. The id is
    // looked up, not written out, because it is assigned when the domain is built.
    std::uint32_t const a = 0x10000000 | rules.token_id("a");
    // The two forms have a column each because they need not agree on a damaged network. `output`
    // is compared whole, so "|" alone states that neither form printed anything.
    struct Damage {
        char const* what;
        std::vector<Arc> arcs;
        char const* full;
        char const* forward;
        char const* output; // written by the full matcher (and the forward one, "|"
                            // between)
    };
    // In the two cycles, state 1 loops back to itself without consuming a token: the full matcher
    // ends with no match there, while the forward one still finds the a. In the fourth network the
    // full matcher has recorded its match along the a arc before it enters the endless loop at
    // state 4, and the cut does not take that match away. With the unknown kind, the full matcher
    // reports it and still follows the other arc, but the forward one finds nothing.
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
    // One sentence serves all the networks: damage() carries the symbol tables over, so the token
    // ids in it stay valid however often the rule's row is replaced.
    RuleSentence const sentence(rules, "a x");
    for (auto const& test : damages) {
        SCOPED_TRACE(test.what);
        damage(rules, 0, test.arcs);
        std::string output;
        {
            // Each form has a capture of its own in its own block. The text is copied into
            // `output` before the block ends, which keeps the two forms' messages apart on either
            // side of the "|".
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
    if (!default_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    RuleDomain rules("rule:{ <\"a\"> } = Found;", vocabulary);
    std::uint32_t const a = 0x10000000 | rules.token_id("a");
    RuleSentence const sentence(rules, "a x");
    velmor_test::LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::warning);
    auto const whole = rules.full(0);
    // Each run makes a new matcher from the same rule object. Whatever remembers that the warning
    // was given must therefore outlive a single matcher, or the second loop would log it three
    // times.
    for (int run = 0; run < 3; ++run) {
        whole->get_matcher()->match(sentence.begin(), sentence.end());
    }
    EXPECT_TRUE(log.texts(nox::wlog::warning).empty()); // it walks to its end

    // State 4 leads back to itself on a label that consumes no token, so the walk through it
    // cannot end by running out of sentence, only by the step limit.
    damage(rules, 0, {{0, capbeg, 1}, {1, a, 2}, {1, capbeg, 4}, {4, capbeg, 4}, {2, capend, 3}});
    // Asked for after the damage, so this rule is made from the looping network; `whole` above was
    // made from the sound one.
    auto const looping = rules.full(0);
    for (int run = 0; run < 3; ++run) {
        looping->get_matcher()->match(sentence.begin(), sentence.end());
    }
    auto const warnings = log.texts(nox::wlog::warning);
    // Stops the test if the count is wrong, because the next line reads the first element.
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0], "Rule " + looping->id() +
                               ": a walk was cut short after 10000 steps; its matches there may be missing (large "
                               "word lists belong in a lexicon)");
}

TEST(RuleMatchers, SymbolNumberBeyondTheTextsThrows)
{
    RuleDomain rules("rule:{ <\"a\"> } = Found;", vocabulary);
    std::uint32_t const a = 0x10000000 | rules.token_id("a");
    // The chain is sound up to the token; the last arc then carries symbol number 0x00FFFFF0, far
    // past the end of the symbol table.
    damage(rules, 0, {{0, capbeg, 1}, {1, a, 2}, {2, 0x00FFFFF0, 3}});
    RuleSentence const sentence(rules, "a");
    // Both forms are built outside the checks for the exception, so building a rule from such a
    // network must succeed. The error may come no earlier than the matcher.
    std::shared_ptr<nox::RuleInterface> const full = rules.full(0);
    std::shared_ptr<nox::RuleInterface> const forward = rules.forward(0);
    EXPECT_THROW(full->get_matcher()->match(sentence.begin(), sentence.end()), std::out_of_range);
    EXPECT_THROW(forward->get_matcher()->match(sentence.begin(), sentence.end()), std::out_of_range);
}

// A pattern whose search over the document's text runs into the regular
// expression library's complexity limit.
TEST(RuleMatchers, RegexFailureOnTheTextNamesTheRule)
{
    RuleDomain const rules("rule:{ Person@(_match=/(a|aa)*b/) } = Found;", vocabulary);
    std::shared_ptr<nox::RuleInterface> const forms[] = {rules.full(0), rules.forward(0)};
    // Two hundred letters a with no b after them. The pattern can split a run of a into ones and
    // twos in very many ways (five letters already give eight), and with no b to end on, a
    // backtracking search tries them all before it can fail.
    RuleSentence const sentence(rules, "a", {{0, 0, "Person", false, {{"canonical", std::string(200, 'a')}}}});
    for (auto const& rule : forms) {
        auto matcher = rule->get_matcher();
        auto const text = velmor_test::exception_text([&] { matcher->match(sentence.begin(), sentence.end()); });
        // The rule's key has to be part of the message, since an error from the regular expression
        // library alone would not tell which of a domain's rules holds the pattern.
        EXPECT_NE(text.find(" [rule " + rules.row(0).first + "]"), std::string::npos) << text;
    }
}

// Plain chains of tokens and concepts over sentences with at most one
// concept at a place: both forms find the same matches, by `match` and by
// `match_location` at every place.
TEST(RuleMatchers, BothFormsAgreeOnPlainChains)
{
    if (!default_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    // A fixed seed and plain remainders in place of the library's distributions, whose results may
    // differ between implementations: the rules and sentences are the same on each run and
    // platform, so a failure can be repeated.
    std::mt19937 random(7);
    char const* const elements[] = {"<\"a\">", "<\"b\">", "<\"c\">", "<>", "Person", "Org"};
    std::string source;
    std::size_t const rule_count = 40;
    for (std::size_t n = 0; n < rule_count; ++n) {
        source += "rule:{";
        std::size_t const length = 1 + random() % 4;
        for (std::size_t k = 0; k < length; ++k) {
            // The first element is drawn from the first three entries, the named tokens, and later
            // ones from all six. The order of `elements` matters for this: the tokens must stay in
            // front.
            source += std::string(" ") + elements[random() % (k == 0 ? 3 : 6)];
        }
        source += " } = Found;\n";
    }
    RuleDomain const rules(source, vocabulary);
    ASSERT_EQ(rules.size(), rule_count);
    char const* const words[] = {"a", "b", "c", "x"};
    std::size_t compared = 0;
    for (std::size_t s = 0; s < 60; ++s) {
        std::string text;
        std::size_t const length = 2 + random() % 8;
        for (std::size_t k = 0; k < length; ++k) {
            text += std::string(k == 0 ? "" : " ") + words[random() % 4];
        }
        std::vector<PlacedConcept> concepts;
        for (std::size_t first = 0; first < length; ++first) {
            if (random() % 3 == 0) {
                std::size_t const last = std::min(length - 1, first + random() % 3);
                concepts.push_back({first, last, random() % 2 == 0 ? "Person" : "Org"});
                // Continues after the concept just placed, so no two concepts overlap or share a
                // place. With five words, a concept from 1 drawn two words longer covers 1 to 3
                // and the next can begin at 4. `last` is held to the final word, so a concept
                // never runs past the sentence.
                first = last;
            }
        }
        RuleSentence const sentence(rules, text, concepts);
        for (std::size_t n = 0; n < rule_count; ++n) {
            SCOPED_TRACE(rules.row(n).first + " over " + text);
            // "rt=2" in a row marks a rule stored as a plain chain. A rule without it would make
            // the comparison with the forward form meaningless, so the test stops there.
            ASSERT_NE(rules.row(n).second.find("rt=2"), std::string::npos);
            BothForms const forms(rules, n, sentence);
            auto const& full = forms.full;
            auto const& forward = forms.forward;
            EXPECT_EQ(render(full->matches()), render(forward->matches()));
            compared += full->matches().size();
            // Starting places that yielded no match in the whole-sentence run are compared too, so
            // a start that just one form accepts is noticed. Both matchers are cleared for each
            // place, or matches from the places before would pile up.
            for (Position at = sentence.begin(); at != sentence.end(); ++at) {
                full->clear();
                forward->clear();
                full->match_location(at, sentence.end(), true);
                forward->match_location(at, sentence.end(), true);
                EXPECT_EQ(render(full->matches()), render(forward->matches()));
            }
        }
    }
    // Guards against an empty success: if no rule matched any sentence, all the comparisons above
    // would hold without showing anything.
    EXPECT_GT(compared, 0u);
}

// Random rules with gaps, negated parts and optional elements: the form
// make_rule chooses at this process's optimisation level (CTest runs this
// once more at level 0) finds what the full-automaton form finds, by `match`
// and by `match_location` at every place; so does the forward form of every
// rule the compiler stores as a plain chain.
TEST(RuleMatchers, ChosenFormFindsWhatTheFullFormFinds)
{
    // This test does not ask for default limits, as it has to run with the optimisation level
    // changed as well. The full form is the reference at either level.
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
        // True when the element just added had a gap before it, in which case the next gets none.
        // The test on k + 1 also keeps a gap from standing before the last element, so a rule with
        // one element after its first has no gap and one with five has at most two.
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
    RuleDomain const rules(source, vocabulary);
    ASSERT_EQ(rules.size(), rule_count);
    char const* const words[] = {"a", "b", "c", "x"};
    std::size_t compared = 0;
    std::size_t chains = 0;
    for (std::size_t s = 0; s < 50; ++s) {
        std::string text;
        std::size_t const length = 3 + random() % 10;
        for (std::size_t k = 0; k < length; ++k) {
            text += std::string(k == 0 ? "" : " ") + words[random() % 4];
        }
        std::vector<PlacedConcept> concepts;
        for (std::size_t first = 0; first < length; ++first) {
            if (random() % 3 == 0) {
                std::size_t const last = std::min(length - 1, first + random() % 3);
                concepts.push_back({first, last, random() % 2 == 0 ? "Person" : "Org"});
                first = last;
            }
        }
        RuleSentence const sentence(rules, text, concepts);
        for (std::size_t n = 0; n < rule_count; ++n) {
            SCOPED_TRACE(rules.row(n).first + " over " + text);
            // The full form comes first and is what the others are compared with; the second is
            // the form chosen for this process. The forward form joins them just for rules stored
            // as plain chains, since it cannot express the rest.
            std::vector<Rule> forms = {rules.full(n), rules.rule(n)};
            if (rules.row(n).second.find("rt=2") != std::string::npos) {
                forms.push_back(rules.forward(n));
                // Adds one per chain during the first sentence alone, so the total counts rules
                // and not rule and sentence pairs.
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
            // All the matchers run at the place before any comparison, so that entry 0 holds the
            // reference for this very place and not for the one before.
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
    if (!default_limits()) {
        GTEST_SKIP() << "runs with the default limits";
    }
    RuleDomain const rules("rule:{ <\"john\"> <\"smith\"> } = Found;\nrule:{ <\"john\"> .. <\"works\"> } = Found;",
                           vocabulary);
    velmor_test::AnalysedDocument analysed;
    // The first rule matches once, since the second john is followed by works and not by smith.
    // The second rule matches twice: from the first john the gap covers smith, and from the second
    // it covers nothing, as works follows directly.
    std::string const text = "john smith works. smith john works here.";
    analysed.handle->analyzer->text_to_annotations_v2(*analysed.document, text.data(), text.size());
    // The sentences have to be encoded before matching, because the matchers compare token ids of
    // this domain and not the words themselves.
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
    // A gap, a capture inside a concept and a negated part, so the threads take different ways
    // through the matchers. The forward form is made for all three rules, including those it
    // cannot fully match; the test asks for equal results, not for particular ones.
    RuleDomain const rules("rule:{ <\"a\"> .. <\"b\"> } = Found;\n"
                           "rule:{ Person[ { <\"a\"> ... } = Inner ] } = Found;\n"
                           "rule:{ <\"a\"> !(<\"x\">) <> } = Found;\n",
                           vocabulary);
    std::vector<std::shared_ptr<nox::RuleInterface>> shared;
    for (std::size_t n = 0; n < rules.size(); ++n) {
        shared.push_back(rules.full(n));
        shared.push_back(rules.forward(n));
    }
    // The sentence and the matchers are local to the call, so the rules and their domain are what
    // the threads share. `out` is emptied at the start of each round and holds the last round's
    // text at the end.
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
    // Runs alone before any thread starts, so the expected text comes from undisturbed use of the
    // rules.
    run_all(expected);
    // Sized before the threads start and not changed afterwards: each thread writes through a
    // reference to its own string, and growing the vector would leave those references dangling.
    std::vector<std::string> found(8);
    std::vector<std::thread> threads;
    for (auto& out : found) {
        threads.emplace_back([&] { run_all(out); });
    }
    // All threads are joined before their strings are read. A thread still joinable when the
    // vector is destroyed would also end the process.
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto const& out : found) {
        EXPECT_EQ(out, expected);
    }
}

// VELMOR_MAX_RESULTS=1 (a CTest entry of its own: the limit is read once per
// process).
TEST(RuleMatchersLimit, OneResult)
{
    char const* limit = std::getenv("VELMOR_MAX_RESULTS");
    if (limit == nullptr || std::string(limit) != "1") {
        GTEST_SKIP() << "runs with VELMOR_MAX_RESULTS=1";
    }
    // Confirms that the matcher code really took the limit from the environment; without it, the
    // expectations below would fail in a confusing way.
    ASSERT_EQ(nox::matcher::max_results(), 1);
    RuleDomain const rules("rule:{ <\"a\"> } = Found;\nrule:{ <\"a\"> (<\"b\"> | <>) } = Found;", vocabulary);
    // The word a stands here twice, so without a limit the first rule would give "[B:a E:b]" two
    // times; one is left.
    RuleSentence const sentence(rules, "a b a b");
    auto const full_rule = rules.full(0);
    auto full = full_rule->get_matcher();
    full->match(sentence.begin(), sentence.end());
    EXPECT_EQ(render(full->matches()), "[B:a E:b]");
    // The second way of the first start is not walked.
    auto const alternatives_rule = rules.full(1);
    auto alternatives = alternatives_rule->get_matcher();
    // A single start shows that the limit also counts the matches of one place: the b after a
    // satisfies both alternatives, and both would end before the second a.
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
                           vocabulary);
    // a and b each occur twice, so after their first match another start is left and something is
    // dropped. x stands once, as the last word: its rule reaches the limit of one with nothing
    // left to try, and no warning is expected for it.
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
            // The explicit conversion gives both arms of the conditional the same type, whatever
            // pointer types full() and forward() return.
            forms.push_back(full ? Rule(rules.full(n)) : Rule(rules.forward(n)));
        }
        // A new capture for each form, so the full form's warnings are not counted again for the
        // forward one. The rule objects are new as well, and each form is expected to give its own
        // two warnings.
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::warning);
        // The second round repeats the matches with new matchers; a warning given per matcher or
        // per sentence would appear twice in the log.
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
    RuleDomain const rules("rule:{ <\"a\"> .. <\"b\"> } = Found;", vocabulary);
    auto const rule = rules.rule(0);
    // rules.rule(0) returns the form chosen for this process. The match text below is the same for
    // both forms, so the type of the rule is what proves that the full one was chosen.
    EXPECT_NE(dynamic_cast<nox::matcher::afst::RuleFacade const*>(rule.get()), nullptr);
    RuleSentence const sentence(rules, "a x b b");
    auto matcher = rule->get_matcher();
    matcher->match(sentence.begin(), sentence.end());
    EXPECT_EQ(render(matcher->matches()), "[B:a E:b]");
}

} // namespace
