// Rule execution: which rules run on which sentence, how often, and the
// actions that follow a rule cluster.

#include "runtime/rule_execution.hpp"

#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/match_dispatch.hpp"
#include "runtime/rule_candidates.hpp"
#include "support/applied_domain.hpp"
#include "support/quiet_profiler.hpp"
#include "support/captured_stream.hpp"
#include "support/exception_text.hpp"
#include "support/seeded_random.hpp"
#include "support/sentence_layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using nlohmann::json;
using ::testing::ElementsAre;
using velmor_test::AppliedDomain;

namespace {

// 25 rules, each making C<i> over what C<i-1> covers; C1 over the token "a".
std::string chained_rules()
{
    std::string rules = "rule:{ <\"a\"> } = C1;\n";
    for (int i = 2; i <= 25; ++i) {
        rules += "rule:{ C" + std::to_string(i - 1) + " } = C" + std::to_string(i) + ";\n";
    }
    return rules;
}

std::vector<std::string> chain_made(int last)
{
    std::vector<std::string> made;
    for (int i = last; i >= 1; --i) {
        made.push_back("C" + std::to_string(i) + ":a");
    }
    return made;
}

// Counts the executor's calls (passes) and what they were handed.
class CountingExecutor : public nox::IExecuteCandidates {
public:
    explicit CountingExecutor(nox::IExecuteCandidates& inner) : inner_(inner) {}
    void operator()(nox::RuleCandidateCollectionBase& candidates,
                    nox::AnnotationCollection const& sentence_annotations) override
    {
        sizes.push_back(candidates.size());
        inner_(candidates, sentence_annotations);
    }
    std::vector<std::size_t> sizes;

private:
    nox::IExecuteCandidates& inner_;
};

// The concepts (deleted ones too) the rules make over the text with a
// profiler, which tries every rule at every position.
std::vector<std::string> concepts_trying_everywhere(std::string const& rules, std::vector<std::string> const& text)
{
    AppliedDomain trying(rules);
    trying.lay_out(text);
    trying.document().profiler = std::make_shared<velmor_test::QuietProfiler>();
    trying.run();
    return trying.concepts(true);
}

// The concepts the rules make over the text run as the domain's step runs
// them, then with "rule_trigger" (collection by collection, every position
// visited, the debug lines swallowed); deleted ones too with `deleted`.
std::pair<std::vector<std::string>, std::vector<std::string>> concepts_both_ways(std::string const& rules,
                                                                                 std::vector<std::string> const& text,
                                                                                 bool deleted = false)
{
    AppliedDomain plain(rules);
    plain.lay_out(text);
    plain.run();
    AppliedDomain traced(rules, json{{"dbg", "rule_trigger"}});
    traced.lay_out(text);
    {
        velmor_test::CapturedStream out(std::cout);
        traced.run();
    }
    return {plain.concepts(deleted), traced.concepts(deleted)};
}

} // namespace

TEST(RuleExecution, LiteralRuleOverSeveralSentences)
{
    AppliedDomain applied("rule:{ <\"a\"> <\"b\"> } = AB;\n");
    applied.lay_out({"x a b", "a a b b", "b a"});
    applied.run();
    EXPECT_THAT(applied.concepts(), ElementsAre("AB:a b", "AB:a b"));
    for (nox::Sentence const* sentence : applied.sentences()) {
        EXPECT_FALSE(sentence->changed);
    }
}

// Each pass adds one link of the chain: a sentence gets at most 19 passes per
// collection, so C19 is made and C20 is not.
TEST(RuleExecution, NineteenPassesAtMost)
{
    AppliedDomain applied(chained_rules());
    applied.lay_out({"a", "b a"});
    applied.run();
    auto expected = chain_made(19);
    auto const both = applied.concepts();
    ASSERT_EQ(both.size(), 38U);
    EXPECT_EQ(std::vector<std::string>(both.begin(), both.begin() + 19), expected);
    EXPECT_EQ(std::vector<std::string>(both.begin() + 19, both.end()), expected);
    EXPECT_EQ(applied.find("C20"), nullptr);
}

namespace {

// The candidate counts the executor is handed, pass by pass, running the
// "unnamed" collection over the document through the declared per-sentence
// operations or through the start-label index.
std::vector<std::size_t> executor_calls(AppliedDomain& applied, bool declared)
{
    nox::Blackboard& document = applied.document();
    document.set_current_domain(applied.domain());
    auto const executor = nox::create_matcher(document, applied.domain(), *document.concept_collector);
    CountingExecutor counting(*executor);
    if (declared) {
        nox::match_sentence(*document.annotations, applied.collection(), counting, nox::run_sentence);
    } else {
        nox::match_rules_on_document(document, applied.collection(), *document.annotations, counting);
    }
    return counting.sizes;
}

} // namespace

// The per-sentence operations as declared (a fresh candidate list of every
// rule per sentence, asked again in every pass) and the start-label index
// give the executor the same candidates.
TEST(RuleExecution, PassesDeclaredAndThroughTheStartLabelIndex)
{
    for (bool const declared : {true, false}) {
        AppliedDomain applied(chained_rules());
        applied.lay_out({"a"});
        EXPECT_EQ(executor_calls(applied, declared), std::vector<std::size_t>(19, 1)) << declared;
        EXPECT_EQ(applied.concepts(), chain_made(19));
    }
    // Pass 3 finds nothing to run: through the index the executor is not
    // called for it (nor for any later pass).
    AppliedDomain short_chain("rule:{ <\"a\"> } = C1;\nrule:{ C1 } = C2;\nrule:{ <\"q\"> } = Qq;\n");
    short_chain.lay_out({"a b"});
    EXPECT_EQ(executor_calls(short_chain, false), (std::vector<std::size_t>{1, 1}));
    EXPECT_THAT(short_chain.concepts(), ElementsAre("C2:a", "C1:a"));
}

// A rule refused in pass 1 runs in pass 2 after a rule of its collection
// added the concept it needs; in a priority group (a chain) it never does.
TEST(RuleExecution, LaterPassesPlainAndPriority)
{
    AppliedDomain plain("rule:{ Xx } = Yy;\nrule:{ <\"a\"> } = Xx;\n");
    plain.lay_out({"a"});
    plain.run();
    EXPECT_THAT(plain.concepts(), ElementsAre("Yy:a", "Xx:a"));

    AppliedDomain chain("chain [\nrule:{ <\"a\"> } = Xx;\nrule:{ Xx } = Yy;\n]\n");
    chain.lay_out({"a"});
    chain.run();
    EXPECT_THAT(chain.concepts(), ElementsAre("Xx:a"));
}

TEST(RuleExecution, PriorityGroupScan)
{
    struct Case {
        char const* name;
        char const* sentence;
        std::vector<std::string> made;
    };
    // At each position the first rule that matches wins; the scan resumes
    // where the winner's first capture ends, with the first rule again.
    AppliedDomain applied("chain [\n"
                          "rule:{ <\"a\"> <\"b\"> } = AB;\n"
                          "rule:{ <\"b\"> <\"c\"> } = BC;\n"
                          "rule:{ <\"a\"> } = Aa;\n"
                          "rule:{ <\"c\"> } = Cc;\n"
                          "]\n");
    applied.lay_out({"a b c", "a d b c", "c a"});
    applied.run();
    EXPECT_THAT(applied.concepts(), ElementsAre("AB:a b", "Cc:c", "Aa:a", "BC:b c", "Cc:c", "Aa:a"));
}

// Collections outside the named clusters are skipped with their
// after-actions; the "last" actions run once, also when nothing ran.
TEST(RuleExecution, ClusterFilterAndNamespaceActions)
{
    std::string const rules = "on Tmp :{ scope=\"entities\" };\n"
                              "on Gone :{ scope=\"last\" };\n"
                              "namespace grammar { rule:{ <\"a\"> } = Tmp; rule:{ <\"b\"> } = Kept; }\n"
                              "namespace entities { rule:{ <\"c\"> } = Ent; }\n";
    struct Case {
        std::set<std::string> clusters;
        std::vector<std::string> made;
    };
    for (auto const& [clusters, made] : std::vector<Case>{
             {{}, {"Kept:b", "Ent:c"}},
             {{"grammar"}, {"Tmp:a", "Kept:b"}},
             {{"entities"}, {"Ent:c"}},
         }) {
        AppliedDomain applied(rules);
        applied.lay_out({"a b c"});
        applied.run(clusters);
        EXPECT_EQ(applied.concepts(), made) << ::testing::PrintToString(clusters);
    }
    // A thread keeps what it made for running a domain's clusters: run again
    // with another selection, the domain runs that one.
    {
        AppliedDomain twice("namespace grammar { rule:{ <\"a\"> } = Tmp; rule:{ <\"b\"> } = Kept; }\n"
                            "namespace entities { rule:{ <\"c\"> } = Ent; }\n");
        twice.lay_out({"a b c"});
        twice.run({"entities"});
        twice.run({"grammar"});
        EXPECT_EQ(twice.concepts(), (std::vector<std::string>{"Tmp:a", "Kept:b", "Ent:c"}));
    }
    // A domain changed in place between two runs: what was kept for it is
    // made again (the kept runs would read rules that are gone).
    {
        AppliedDomain changed("rule:{ <\"a\"> } = Aa;\nrule:{ <\"b\"> } = Bb;\n");
        changed.lay_out({"a b"});
        changed.run();
        for (auto& [cluster, collection] : changed.domain()->collections) {
            collection.rules.clear();
            collection.start_index = std::make_shared<nox::StartLabelIndex const>(collection);
        }
        changed.lay_out({"b a"});
        changed.run();
        EXPECT_EQ(changed.concepts(), (std::vector<std::string>{"Aa:a", "Bb:b"}));
    }

    AppliedDomain applied(rules);
    applied.lay_out({"a b c"});
    auto const tokens = velmor_test::tokens_in(*applied.sentences().front());
    auto& collector = *applied.document().concept_collector;
    ASSERT_NE(collector(tokens[0], tokens[1], "Gone", "", nullptr, "test"), nullptr);
    applied.run({"nothing"});
    EXPECT_TRUE(applied.concepts().empty());
    EXPECT_THAT(applied.concepts(true), ElementsAre("Gone:a"));
}

// The anaphora step follows the "anaphora" cluster only when the domain has
// anaphora rules and the document allows it.
TEST(RuleExecution, AnaphoraStepOnlyWhenAllowed)
{
    std::string const rules = "namespace anaphora {\n"
                              "rule:{ <\"a\"> } = Ref;\n"
                              "rule:{ { <\"b\"> } = qel::anaphora@(scope=\"-1:0\", concept=\"Ref\") };\n"
                              "}\n";
    AppliedDomain refused(rules, json::object(), json{{"anaphora", "false"}});
    refused.lay_out({"a", "b"});
    EXPECT_EQ(velmor_test::exception_text([&] { refused.run(); }), "<no nox::Exception>");
    EXPECT_THAT(refused.concepts(), testing::Contains("Ref:a"));
    EXPECT_THAT(refused.concepts(), testing::Not(testing::Contains("Ref:b"))) << "the document says no";

    AppliedDomain skipped(rules);
    skipped.lay_out({"a", "b"});
    EXPECT_EQ(velmor_test::exception_text([&] { skipped.run({"grammar"}); }), "<no nox::Exception>");
    EXPECT_THAT(skipped.concepts(), ElementsAre()) << "the anaphora cluster did not run";

    AppliedDomain allowed(rules);
    allowed.lay_out({"a", "b"});
    EXPECT_EQ(velmor_test::exception_text([&] { allowed.run(); }), "<no nox::Exception>");
    EXPECT_THAT(allowed.concepts(), testing::Contains("Ref:b")) << "\"b\" resolved to the Ref before it";
    nox::Concept const* const referent = allowed.find("Ref");
    ASSERT_NE(referent, nullptr);
    nox::Concept const* resolved = nullptr;
    for (nox::Annotation const* at : allowed.sentences()[1]->annotations) {
        if (at->type == nox::annotation_concept && static_cast<nox::Concept const*>(at)->uri == "Ref") {
            resolved = static_cast<nox::Concept const*>(at);
        }
    }
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->get_attribute("canonical"), "a");
}

TEST(RuleExecution, InsertionDebugLines)
{
    AppliedDomain applied("namespace grammar { rule:{ <\"a\"> } = Aa; }\n", json{{"dbg", "insertion"}});
    applied.lay_out({"b"});
    velmor_test::CapturedStream out(std::cout);
    applied.run();
    std::string dashes;
    for (int i = 0; i < 27; ++i) {
        dashes += " -";
    }
    std::string const name = applied.domain()->name();
    EXPECT_EQ(out.text(), "Cluster: " + name + ":grammar:grammar\n" + dashes + "\nCluster: " + name +
                              ":instances:instances\n" + dashes + "\nCluster: " + name +
                              ":unknown_things:unknown_things\n" + dashes + "\n");

    velmor_test::CapturedStream one(std::cout);
    auto const& collection = applied.domain()->collections.front().second;
    auto& collector = *applied.document().concept_collector;
    EXPECT_TRUE(nox::match_ids(applied.document(), applied.domain(), collection, collector));
    std::string long_dashes;
    for (int i = 0; i < 37; ++i) {
        long_dashes += " -";
    }
    EXPECT_EQ(one.text(), "Cluster: grammar:grammar\n" + long_dashes + " \n");
}

TEST(RuleExecution, RefusesWhatItCannotRun)
{
    AppliedDomain applied("rule:{ <\"a\"> } = Aa;\n");
    applied.lay_out({"a"});
    EXPECT_EQ(velmor_test::exception_text([&] { nox::match_ids(applied.document(), nullptr, {}); }),
              "nox::match_ids needs a domain.");
    // A document without sentences runs nothing.
    AppliedDomain empty("rule:{ <\"a\"> } = Aa;\n");
    empty.run();
    EXPECT_TRUE(empty.concepts().empty());
}

// Without function concepts, concept definitions, a profiler or debug
// output, a cluster's collections run sentence by sentence; the concepts are
// those of running them collection by collection ("rule_trigger" keeps that
// order).
TEST(RuleExecution, SentenceBySentenceMakesTheSameConcepts)
{
    std::string const rules = "namespace grammar {\n"
                              "rule:{ <\"aa\"> <\"bb\"> } = Pair;\n"
                              "chain [\nrule:{ Pair } = First;\nrule:{ <\"bb\"> } = Second;\n]\n"
                              "namespace inner { rule:{ First <\"cc\"> } = Third; rule:{ Second } = Fourth; }\n"
                              "}\n"
                              "namespace entities { rule:{ Third } = Ent; rule:{ Fourth <\"cc\"> } = Late; }\n"
                              "rule:{ Ent } = Top;\n";
    std::vector<std::string> const text = {"aa bb cc", "bb cc aa bb", "cc", "aa bb cc aa bb cc"};
    auto const [by_sentence, by_collection] = concepts_both_ways(rules, text);
    EXPECT_EQ(by_sentence, by_collection);
    EXPECT_THAT(by_sentence, ::testing::Contains("Top:aa bb cc"));
    EXPECT_THAT(by_sentence, ::testing::Contains("Late:bb cc"));
}

// The dispatch hands the document's collector each capture's name with the
// name's id in the domain. More names than its 64 name slots (names sharing
// a slot take it over from each other), and rules over the concepts made:
// every concept carries the id the domain gives its name, and the rules
// reading those ids find them, as in a profiled run (whose collector looks
// each name up).
TEST(RuleExecution, RuleConceptsCarryTheIdsOfTheirNames)
{
    std::string rules;
    std::string words;
    for (int i = 0; i < 80; ++i) {
        rules += "rule:{ <\"w" + std::to_string(i) + "\"> } = N" + std::to_string(i) + ";\n";
        words += (i == 0 ? "w" : " w") + std::to_string(i);
    }
    rules += "rule:{ N3 N67 } = Pair;\nrule:{ Pair N3 } = Triple;\n";
    std::vector<std::string> const text = {words, "w67 w3 w67 w3", "w3 w67 w3 w70"};
    AppliedDomain applied(rules);
    applied.lay_out(text);
    applied.run();
    std::size_t checked = 0;
    for (nox::Sentence const* sentence : applied.sentences()) {
        for (nox::Annotation const* a : sentence->annotations) {
            if (a->type != nox::annotation_concept || a == sentence->annotations.head) {
                continue;
            }
            auto const* const concept_ = static_cast<nox::Concept const*>(a);
            auto const known = applied.domain()->concept_to_id.find(concept_->uri);
            ASSERT_NE(known, applied.domain()->concept_to_id.end()) << concept_->uri;
            EXPECT_EQ(concept_->id, known->second) << concept_->uri;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 92u); // 80 words; then twice 4 words, a pair and a triple
    EXPECT_THAT(applied.concepts(), ::testing::Contains("Triple:w3 w67 w3"));
    EXPECT_EQ(applied.concepts(true), concepts_trying_everywhere(rules, text));
}

// Running sentence by sentence, the scans find their starts through an index
// of the sentence's tokens; with "rule_trigger" they visit every position.
// Priority groups whose rules all begin with a token (resuming after a
// capture ending at a token, a concept or the sentence's end, wins without a
// capture, several first tokens) and one that also begins with a concept,
// plain rules beginning with a token or a concept: the same concepts.
TEST(RuleExecution, TheTokenIndexFindsWhatEveryPositionFinds)
{
    std::string const rules = "chain [\n"
                              "rule:{ { <\"a\"> <\"b\"> } = AB <\"c\"> } = ABC;\n"
                              "rule:{ <\"b\"> <\"c\"> } = BC;\n"
                              "rule:{ <\"a\"> } = Aa;\n"
                              "rule:{ <\"c\"> <\"a\"> } = CA;\n"
                              "]\n"
                              "chain [\n"
                              "rule:{ <\"b\"> } = Bb;\n"
                              "rule:{ <\"d\"> } = Dd;\n"
                              "]\n"
                              "chain [\n"
                              "rule:{ Aa <\"b\"> } = AaB;\n"
                              "rule:{ <\"c\"> } = Cc;\n"
                              "]\n"
                              "rule:{ <\"a\"> <\"a\"> } = AA;\n"
                              "rule:{ <\"b\"> .. <\"d\"> } = BtoD;\n"
                              "rule:{ Bb <\"c\"> } = BbC;\n";
    std::vector<std::string> const text = {"a b c a b", "b c b c a d", "c a a b c b", "a b a b a b c",
                                           "d d b",     "x y z",       "a b c"};
    auto const [indexed, scanned] = concepts_both_ways(rules, text);
    EXPECT_EQ(indexed, scanned);
    EXPECT_THAT(indexed, ::testing::Contains("ABC:a b c"));
    EXPECT_THAT(indexed, ::testing::Contains("AaB:a b"));
    EXPECT_THAT(indexed, ::testing::Contains("BtoD:b c b c a d"));
}

// Without a profiler a priority group passes over the positions where a
// rule's first token or concept test fails, without trying the rule; with one
// every rule is tried everywhere. Groups whose rules begin with a concept
// (alone, after a capture start, where several concepts begin together, one
// of them deleted by a longer one): the same concepts.
TEST(RuleExecution, PassingOverFailedFirstTestsFindsWhatEveryTryFinds)
{
    std::string const rules = "rule:{ <\"a\"> } = Aa;\n"
                              "rule:{ <\"b\"> } = Bb;\n"
                              "rule:{ <\"a\"> <\"b\"> } = AB;\n"
                              "chain [\n"
                              "rule:{ Bb <\"c\"> } = BbC;\n"
                              "rule:{ { AB } = Cap <\"c\"> } = ABC;\n"
                              "rule:{ Aa } = AaOnly;\n"
                              "rule:{ <\"c\"> } = Cc;\n"
                              "]\n"
                              "chain [\n"
                              "rule:{ Cc <\"a\"> } = CcA;\n"
                              "rule:{ AaOnly } = Again;\n"
                              "]\n";
    std::vector<std::string> const text = {"a b c", "b c a b", "a a b c", "c b a", "x", "c a b c"};
    AppliedDomain passing(rules);
    passing.lay_out(text);
    passing.run();
    EXPECT_EQ(passing.concepts(true), concepts_trying_everywhere(rules, text));
    EXPECT_THAT(passing.concepts(), ::testing::Contains("ABC:a b c"));
    EXPECT_THAT(passing.concepts(), ::testing::Contains("CcA:c a"));
    EXPECT_THAT(passing.concepts(), ::testing::Contains("Again:a"));
}

namespace {

// Generated rule sets for the comparison below: token and concept tests over
// a few words and names, captures, chains whose rules begin with a concept
// (some mixed with token rules), and plain rules after them.
struct GeneratedRules {
    explicit GeneratedRules(std::uint64_t seed) : random(seed) {}

    std::string token() { return std::string("<\"") + "abcd"[random.below(4)] + "\">"; }
    std::string name() { return "K" + std::to_string(random.below(6)); }
    std::string element(bool concept_) { return concept_ ? name() : token(); }
    enum class First { token, concept_, capture };
    std::string rule(First first)
    {
        std::string body;
        if (first == First::capture) {
            body = "{ " + name() + (random.below(2) != 0 ? " " + element(random.below(2) != 0) : std::string()) +
                   " } = Cap" + std::to_string(random.below(2));
        } else {
            body = element(first == First::concept_);
        }
        for (std::size_t more = random.below(3); more > 0; --more) {
            body += " " + element(random.below(2) != 0);
        }
        return "rule:{ " + body + " } = " + name() + ";\n";
    }
    std::string rules()
    {
        std::string text;
        for (std::size_t n = 2 + random.below(4); n > 0; --n) {
            text += rule(First::token);
        }
        for (std::size_t chain = 1 + random.below(4); chain > 0; --chain) {
            text += "chain [\n";
            bool const mixed = random.below(3) == 0;
            for (std::size_t n = 1 + random.below(4); n > 0; --n) {
                First first = random.below(3) == 0 ? First::capture : First::concept_;
                if (mixed && random.below(2) == 0) {
                    first = First::token;
                }
                text += rule(first);
            }
            text += "]\n";
        }
        for (std::size_t n = random.below(3); n > 0; --n) {
            text += rule(random.below(2) != 0 ? First::concept_ : First::token);
        }
        return text;
    }
    std::vector<std::string> sentences()
    {
        std::vector<std::string> text;
        for (std::size_t s = 1 + random.below(4); s > 0; --s) {
            std::string sentence;
            for (std::size_t n = 1 + random.below(9); n > 0; --n) {
                sentence += (sentence.empty() ? "" : " ") + std::string(1, "abcdx"[random.below(5)]);
            }
            text.push_back(sentence);
        }
        return text;
    }

    velmor_test::SeededRandom random;
};

} // namespace

// The passing-over scans (by the sentence's token index, over stretches of
// concepts) against the profiler's try-everywhere path and the "rule_trigger"
// path, over generated rule sets and texts.
TEST(RuleExecution, GeneratedRulesFindWhatEveryTryFinds)
{
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        GeneratedRules generated(seed);
        std::string const rules = generated.rules();
        std::vector<std::string> const text = generated.sentences();
        auto const [passed, traced] = concepts_both_ways(rules, text, true);
        EXPECT_EQ(passed, concepts_trying_everywhere(rules, text)) << "seed " << seed << "\n" << rules;
        EXPECT_EQ(passed, traced) << "seed " << seed << "\n" << rules;
    }
}
