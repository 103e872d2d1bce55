/*
 * Drives the Builder through its operations and checks the resulting networks by the language they
 * accept or the input and output pairs they map. Rules are opened, filled with arcs and groups,
 * and closed; only then are they united and built. The operations on two networks act on a group
 * whose second member is current, and the tests also fix where the result is placed, since later
 * calls depend on the current item. Failures from OpenFst must surface as AFSTException and leave
 * the process running, also when several threads build at once.
 */
#include "core-afst/src/builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "builder_test_util.hpp"
#include "core-afst/src/log_hook.hpp"

namespace {

using namespace builder_test;
using nox::afst::Arc;
using nox::afst::Builder;
using nox::afst::Network;
using velmor_test::PathSet;

TEST(BuilderGroups, UnionThenContinuation)
{
    // a (b | c) d
    Builder builder;
    builder.open_rule();
    builder.pushArc("a");
    builder.open_group();
    builder.pushArc("b");
    builder.separator("union");
    builder.pushArc("c");
    builder.close_group("");
    // The union was appended to the rule; a collecting item follows.
    EXPECT_TRUE(builder.current->concat_group);
    // After close_group the current item is a fresh one for what follows, so the rule's own
    // network has to be reached through its parent.
    auto const& rule = *builder.current->parent->network;
    auto finals = 0;
    for (nox::afst::StateId s = 0; s < rule.NumStates(); ++s) {
        finals += rule.Final(s) != Arc::Weight::Zero() ? 1 : 0;
    }
    // Both branches end in one shared exit, the state added last. A second final state would give
    // "d" more than one place to be attached.
    EXPECT_EQ(finals, 1);
    auto const exit = rule.NumStates() - 1;
    EXPECT_NE(rule.Final(exit), Arc::Weight::Zero());
    builder.pushArc("d");
    builder.close_rule();
    EXPECT_EQ(inputs_of(builder, first_rule(builder)), (Inputs{"abd", "acd"}));
}

TEST(BuilderGroups, NestedUnionsWithRepetition)
{
    // (x | (y | z)+) w
    Builder builder;
    builder.open_rule();
    builder.open_group();
    builder.pushArc("x");
    builder.separator("union");
    builder.open_group();
    builder.pushArc("y");
    builder.separator("union");
    builder.pushArc("z");
    builder.close_group("+");
    builder.close_group("");
    builder.pushArc("w");
    builder.close_rule();
    // The "+" belongs to the inner group alone: "zzyw" repeats it, while "xyw" mixes both outer
    // branches and "w" takes neither.
    expect_language(inputs_of(builder, first_rule(builder), 16), {"xw", "yw", "zw", "yzw", "zzyw"},
                    {"w", "xyw", "x", "yz"});
}

// The letters are sorted first because next_permutation stops at the last order: starting from
// "ba" it would give that one alone. Repeated letters cause no duplicates, and "abc" gives six
// strings.
std::set<std::string> permutations(std::string letters)
{
    std::set<std::string> all;
    std::sort(letters.begin(), letters.end());
    do {
        all.insert(letters);
    } while (std::next_permutation(letters.begin(), letters.end()));
    return all;
}

void unordered_group(Builder& builder, std::string const& kind, std::string const& members)
{
    builder.open_rule();
    builder.open_group();
    bool first = true;
    for (char c : members) {
        if (!first) {
            // The separator goes between members, never before the first: "abc" is pushed as a,
            // separator, b, separator, c. One before the first would open an empty member.
            builder.unordered_separator(kind);
        }
        first = false;
        builder.pushArc(std::string(1, c));
    }
    builder.close_group("");
    builder.close_rule();
}

TEST(BuilderGroups, UnorderedAdjacentAcceptsEveryOrder)
{
    for (std::string const members : {"ab", "abc"}) {
        Builder builder;
        unordered_group(builder, "adjacent", members);
        EXPECT_EQ(inputs_of(builder, first_rule(builder)), permutations(members)) << members;
    }
}

TEST(BuilderGroups, UnorderedShortestPutsOneMarkBetweenMembers)
{
    Builder builder;
    unordered_group(builder, "shortest", "ab");
    // The mark is a label without a letter, shown by its number in brackets. Both orders carry
    // exactly one, and neither "ab" nor "ba" is accepted without it.
    EXPECT_EQ(inputs_of(builder, first_rule(builder)), (Inputs{"a[80000000]b", "b[80000000]a"}));
}

TEST(BuilderGroups, UnorderedLongestAllowsAnyTokensBetweenMembers)
{
    Builder builder;
    unordered_group(builder, "longest", "ab");
    Inputs expected;
    // The gap may repeat without end, so only gaps of zero, one and two marks are compared.
    for (std::string gap : {"", "[90000000]", "[90000000][90000000]"}) {
        expected.insert("a" + gap + "b");
        expected.insert("b" + gap + "a");
    }
    auto accepted = inputs_of(builder, first_rule(builder), 24);
    for (auto it = accepted.begin(); it != accepted.end();) {
        // A mark takes ten characters, so two of them give 1 + 20 + 1 = 22 and three give 32:
        // everything longer than 22 is dropped. erase returns the next position, which is why the
        // loop header has no step of its own.
        it = it->size() > 22 ? accepted.erase(it) : std::next(it);
    }
    EXPECT_EQ(accepted, expected);
}

TEST(BuilderGroups, UnorderedGroupWithRepetitionAndContinuation)
{
    // x {a (b)* ; c} y, repeated group member loops included
    Builder builder;
    builder.open_rule();
    builder.pushArc("x");
    builder.open_group();
    builder.pushArc("a");
    builder.open_group();
    builder.pushArc("b");
    builder.close_group("*");
    builder.unordered_separator("adjacent");
    builder.pushArc("c");
    builder.close_group("");
    builder.pushArc("y");
    builder.close_rule();
    // The loop stays with its member when the order changes: "xcabby" is accepted, but "xacby" is
    // not, as "b" may follow only "a". Both members are required, so "xay" and "xcy" fail.
    expect_language(inputs_of(builder, first_rule(builder), 20), {"xacy", "xabcy", "xabbcy", "xcay", "xcaby", "xcabby"},
                    {"xay", "xcy", "xacby", "xbacy", "xac", "xcabyy"});
}

// a:x and a:y between the same two states: no function, so OpenFst cannot
// determinise it.
void non_functional_rule(Builder& builder)
{
    builder.open_rule();
    builder.pushArc("a", "x");
    // pushArc made states 0 and 1; this adds a second arc between them with the same input and
    // another output.
    builder.addArc(0, 1, "a", "y");
    builder.close_rule();
}

TEST(BuilderBuild, NonFunctionalTransducerRaisesAndTheProcessGoesOn)
{
    // (Unions join their members by epsilon arcs, which determinisation
    // treats as ordinary labels: a union of a:x and a:y builds.)
    Builder builder;
    non_functional_rule(builder);
    try {
        // Even without optimisation the build determinises, which is enough to meet the failure.
        builder.build(false);
        FAIL() << "no exception";
    } catch (nox::afst::AFSTException const& e) {
        std::string const text = e.what();
        // Searching backwards from position 0 can match at the very start only, so this tests the
        // prefix. The rest of the text is OpenFst's and is not fixed here.
        EXPECT_EQ(text.rfind("FATAL: Determinize: ", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\n');
    }
    // The builder is usable again after clear.
    builder.clear();
    builder.open_rule();
    builder.pushArc("a", "x");
    builder.close_rule();
    builder.applyUnion(0);
    EXPECT_EQ(paths_of(builder, *builder.build(true)), (PathSet{{"a", "x"}}));
}

TEST(BuilderGroups, UnionOfOutputsForOneInputKeepsBoth)
{
    // (a:x | a:y): the members hang off epsilon arcs, so both survive.
    Builder builder;
    builder.open_rule();
    builder.open_group();
    builder.pushArc("a", "x");
    builder.separator("union");
    builder.pushArc("a", "y");
    builder.close_group("");
    builder.close_rule();
    EXPECT_EQ(paths_of(builder, first_rule(builder)), (PathSet{{"a", "x"}, {"a", "y"}}));
}

TEST(BuilderMerge, MergeTablesAddsMissingTexts)
{
    fst::SymbolTable target("t");
    for (auto const* text : {"eps", "EPS", "y"})
        target.AddSymbol(text);
    fst::SymbolTable source("s");
    for (auto const* text : {"eps", "EPS", "x"})
        source.AddSymbol(text);
    auto const pairs = nox::afst::merge_tables(target, source);
    // Each pair holds the source key and the target key. Key 2 is "x" in the source but "y" in the
    // target, so "x" is added as 3; without the pair 2 to 3 its arcs would turn into "y".
    EXPECT_EQ(pairs, (nox::afst::RelabelPairs{{0, 0}, {1, 1}, {2, 3}}));
    EXPECT_EQ(target.Find("x"), 3);
    EXPECT_EQ(target.NumSymbols(), 4u);
}

TEST(BuilderMerge, MergeTablesTakesTheWholeSourceInKeyOrder)
{
    fst::SymbolTable target("t");
    target.AddSymbol("eps");
    fst::SymbolTable source("s");
    source.AddSymbol("eps", 0);
    source.AddSymbol("q", 4);
    source.AddSymbol("p", 2);
    auto const pairs = nox::afst::merge_tables(target, source);
    // The order is that of the source keys, not of insertion: "p" with key 2 comes before "q" with
    // key 4 and so takes the first free target key, 1.
    EXPECT_EQ(pairs, (nox::afst::RelabelPairs{{0, 0}, {2, 1}, {4, 2}}));
}

TEST(BuilderBuild, BuildWithoutOptimisingDeterminises)
{
    Builder builder;
    builder.open_rule();
    builder.pushArc("a");
    builder.close_rule();
    builder.open_rule();
    builder.pushArc("a");
    builder.close_rule();
    builder.applyUnion(0);
    auto const* network = builder.build(false);
    // Two equal rules would leave the start with a branch for each; determinisation merges them
    // into one.
    EXPECT_EQ(network->NumArcs(network->Start()), 1u);
    EXPECT_EQ(inputs_of(builder, *network), (Inputs{"a"}));
    // With false, Properties reports the stored bits and computes nothing. The arcs read and write
    // the same label, yet the acceptor bit is not among those stored.
    EXPECT_NE(network->Properties(fst::kILabelSorted, false), 0u);
    EXPECT_EQ(network->Properties(fst::kAcceptor, false), 0u);
}

TEST(BuilderBuild, SetPropertiesStatesTheArcOrderWithoutSorting)
{
    Builder builder;
    // Declaring "a" first gives it key 2 and "b" key 3, so the arcs below, "b" and then "a", stand
    // in descending order.
    builder.push_lable("a");
    builder.open_rule();
    builder.pushArc("b");
    builder.addArc(0, 1, "a", "a");
    builder.close_rule();
    auto const network = builder.simple_copy();
    // Asking for both bits shows that the order is known and known to be unsorted; had neither
    // been stored, the result would be 0.
    EXPECT_EQ(network->Properties(fst::kILabelSorted | fst::kNotILabelSorted, false), fst::kNotILabelSorted);
    fst::ArcIterator<Network> arcs(*network, 0);
    EXPECT_EQ(arcs.Value().ilabel, builder.lower->Find("b"));
    // What OpenFst computes agrees with what is stored.
    EXPECT_EQ(network->Properties(fst::kILabelSorted, true), 0u);
    EXPECT_EQ(network->InputSymbols()->Find("a"), builder.lower->Find("a"));
}

TEST(BuilderBuild, OptimisedBuildIsMinimalAndEpsilonFree)
{
    Builder builder;
    for (auto const* word : {"ab", "cb", "dab"}) {
        builder.open_rule();
        push_text(builder, word);
        builder.close_rule();
    }
    builder.applyUnion(0);
    auto const* network = builder.build(true);
    EXPECT_EQ(inputs_of(builder, *network), (Inputs{"ab", "cb", "dab"}));
    // Start, after "d", before the closing "b", and the end. "a" and "c" from the start and "a"
    // after "d" all lead to the third state, because the same rest follows.
    EXPECT_EQ(network->NumStates(), 4);
    for (fst::StateIterator<Network> states(*network); !states.Done(); states.Next()) {
        for (fst::ArcIterator<Network> arcs(*network, states.Value()); !arcs.Done(); arcs.Next()) {
            EXPECT_NE(arcs.Value().ilabel, 0);
        }
    }
    EXPECT_EQ(network->InputSymbols()->Find("d"), builder.lower->Find("d"));
}

TEST(BuilderBuild, TransducerResidualOutputGoesOnEPSArcs)
{
    // ab:xy and a:z share the input prefix a.
    Builder builder;
    builder.open_rule();
    builder.pushArc("a", "x");
    builder.pushArc("b", "y");
    builder.close_rule();
    builder.open_rule();
    builder.pushArc("a", "z");
    builder.close_rule();
    builder.applyUnion(0);
    auto const* network = builder.build(true);
    // After "a" the outputs "x" and "z" already differ, so neither can be written before it is
    // known whether "b" follows. Both pairs must survive the merged prefix.
    EXPECT_EQ(paths_of(builder, *network), (PathSet{{"ab", "xy"}, {"a", "z"}}));
}

TEST(BuilderBuild, WholeNetworkOperations)
{
    Builder builder;
    builder.open_rule();
    push_text(builder, "abc");
    builder.close_rule();
    builder.reverse();
    EXPECT_EQ(inputs_of(builder, *builder.current->network), (Inputs{"cba"}));
    // Epsilons go first because determinisation treats them as ordinary labels, so one left by the
    // reversal would cost a state. Minimisation comes last because it expects a deterministic
    // network. What remains is a chain of three arcs over four states.
    builder.removeEpsilon();
    builder.determinize();
    builder.minimize();
    EXPECT_EQ(builder.current->network->NumStates(), 4);
    EXPECT_EQ(inputs_of(builder, *builder.current->network), (Inputs{"cba"}));
}

// A member network from (input, output) arcs leaving the start state in the
// given order, each to its own final state; labels come from the builder's
// tables, so the arcs are deliberately out of label order.
std::shared_ptr<Network> fan(Builder& builder, std::vector<std::pair<std::string, std::string>> const& arcs)
{
    auto network = builder.newNetwork();
    network->SetStart(network->AddState());
    for (auto const& [in, out] : arcs) {
        auto const target = network->AddState();
        network->SetFinal(target, Arc::Weight::One());
        // AddSymbol returns the existing key for a known text, so letters declared earlier keep
        // their numbers.
        auto const input = static_cast<nox::afst::Label>(builder.lower->AddSymbol(in));
        auto const output = static_cast<nox::afst::Label>(builder.upper->AddSymbol(out));
        // The first state added is 0, so all arcs leave from there. They go in before the order
        // bits are set below, since AddArc updates those bits itself.
        network->AddArc(0, Arc(input, output, Arc::Weight::One(), target));
    }
    // An order claim the arcs do not keep, as networks written elsewhere
    // may carry.
    network->SetProperties(fst::kILabelSorted | fst::kOLabelSorted, fst::kILabelSorted | fst::kOLabelSorted);
    return network;
}

// A group of two members A and B under one rule; the second is current.
void two_member_group(Builder& builder, std::shared_ptr<Network> a, std::shared_ptr<Network> b)
{
    builder.open_rule();
    builder.open_group();
    builder.current->network = std::move(a);
    // The separator opens the next member and makes it current, so the line after it fills the
    // second network and not the first again.
    builder.separator("op");
    builder.current->network = std::move(b);
}

// Fixes the keys in the order of the letters before fan uses them: for "abcd" they are 2 to 5, so
// a fan listed as d, b, a really is out of order. It also makes the keys independent of which of
// two fan arguments is evaluated first.
void declare(Builder& builder, std::string const& letters)
{
    for (char c : letters)
        builder.push_lable(std::string(1, c));
}

TEST(BuilderTwoNetworks, ComposeWithUnsortedOperands)
{
    Builder builder;
    // Composition matches the outputs of one network with the inputs of the other by number, so
    // both tables must agree on x, y and z.
    declare(builder, "abcxyzPQR");
    auto a = fan(builder, {{"c", "x"}, {"b", "z"}, {"a", "y"}});
    auto b = fan(builder, {{"z", "R"}, {"y", "Q"}, {"x", "P"}});
    two_member_group(builder, a, b);
    // The pointers are taken before the operation, because it may move the current item.
    auto* group = builder.current->parent;
    auto* second = builder.current;
    builder.compose();
    // compose adds its result as the third child of the group but leaves the second member
    // current.
    EXPECT_EQ(builder.current, second);
    ASSERT_EQ(group->children.size(), 3u);
    // Each arc finds its partner through the middle letter: a:y with y:Q gives a:Q. A search that
    // relied on the claimed order would miss some of them.
    EXPECT_EQ(paths_of(builder, *group->children[2]->network), (PathSet{{"a", "Q"}, {"b", "R"}, {"c", "P"}}));
}

TEST(BuilderTwoNetworks, IntersectWithUnsortedOperands)
{
    Builder builder;
    declare(builder, "abcd");
    auto a = fan(builder, {{"d", "d"}, {"b", "b"}, {"a", "a"}});
    auto b = fan(builder, {{"c", "c"}, {"b", "b"}, {"a", "a"}, {"d", "d"}});
    two_member_group(builder, a, b);
    auto* group = builder.current->parent;
    builder.intersect();
    ASSERT_EQ(group->children.size(), 3u);
    // "c" is missing from the first network and drops out; the rest is found although the two
    // networks list it in different orders.
    EXPECT_EQ(inputs_of(builder, *group->children[2]->network), (Inputs{"a", "b", "d"}));
    // The members keep their arc order (lookup result order depends on it).
    fst::ArcIterator<Network> first_arc(*group->children[0]->network, 0);
    EXPECT_EQ(first_arc.Value().ilabel, builder.lower->Find("d"));
}

TEST(BuilderTwoNetworks, DifferenceWithUnsortedOperands)
{
    Builder builder;
    declare(builder, "abcd");
    auto a = fan(builder, {{"d", "d"}, {"c", "c"}, {"b", "b"}, {"a", "a"}});
    auto b = fan(builder, {{"c", "c"}, {"a", "a"}});
    two_member_group(builder, a, b);
    auto* second = builder.current;
    builder.difference();
    // Unlike compose and intersect, difference puts its result below the second member and makes
    // it current.
    EXPECT_EQ(builder.current->parent, second);
    EXPECT_EQ(inputs_of(builder, *builder.current->network), (Inputs{"b", "d"}));
}

// A group of xNy and pq, the second member current.
void replace_group(Builder& builder)
{
    builder.open_rule();
    builder.open_group();
    push_text(builder, "xNy");
    builder.separator("op");
    push_text(builder, "pq");
    // The rule is not closed here, so the end of "pq" has to be marked final by hand; without a
    // final state the second network would accept nothing to put in place of "N".
    builder.set_final();
}

TEST(BuilderTwoNetworks, ReplacePutsTheSecondNetworkOnTheLabel)
{
    Builder builder;
    replace_group(builder);
    auto* group = builder.current->parent;
    builder.replace("N");
    ASSERT_EQ(group->children.size(), 3u);
    // replace adds its result to the group and also makes it current, which compose does not.
    EXPECT_EQ(builder.current, group->children[2].get());
    EXPECT_EQ(inputs_of(builder, *builder.current->network), (Inputs{"xpqy"}));
}

TEST(BuilderTwoNetworks, ReplaceWithAnUnknownTextReplacesNothing)
{
    Builder builder;
    replace_group(builder);
    builder.replace("not-a-symbol");
    // An unknown label is no error: the current network then still reads as the first member, with
    // "N" left in place.
    EXPECT_EQ(inputs_of(builder, *builder.current->network), (Inputs{"xNy"}));
}

TEST(BuilderTwoNetworks, OperationsNeedExactlyTwoMembers)
{
    struct Case {
        char const* name;
        // Lambdas without captures convert to plain function pointers, so the four calls fit one
        // table despite the extra argument of replace.
        void (*run)(Builder&);
    } const cases[] = {
        {"intersect", [](Builder& b) { b.intersect(); }},
        {"compose", [](Builder& b) { b.compose(); }},
        {"difference", [](Builder& b) { b.difference(); }},
        {"replace", [](Builder& b) { b.replace("a"); }},
    };
    for (auto const& c : cases) {
        Builder builder;
        builder.open_rule();
        builder.open_group();
        builder.pushArc("a");
        builder.separator("op");
        builder.pushArc("b");
        builder.separator("op");
        builder.pushArc("c");
        // Three members are one more than the operations accept. Group and current item are noted
        // to show afterwards that the call changed neither.
        auto* group = builder.current->parent;
        auto* current = builder.current;
        testing::internal::CaptureStdout();
        c.run(builder);
        // The refusal is a message on standard output, not an exception, and it ends without a
        // line break.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Warning : FstBuilderCommands : ") + c.name + " : Only works on a group of 2 networks.");
        // A result would have been added as a fourth child.
        EXPECT_EQ(group->children.size(), 3u);
        EXPECT_EQ(builder.current, current);
    }
}

TEST(BuilderTwoNetworks, IncompatibleOperandsRaise)
{
    // Intersection needs acceptors; difference an acceptor to subtract.
    Builder builder;
    declare(builder, "abxy");
    two_member_group(builder, fan(builder, {{"a", "x"}}), fan(builder, {{"a", "y"}}));
    // Each operand maps "a" to another letter, so neither is an acceptor.
    EXPECT_THROW(builder.intersect(), nox::afst::AFSTException);
    Builder other;
    declare(other, "abxy");
    // The first network is an acceptor this time; the one to subtract is not, and that alone must
    // be enough to raise.
    two_member_group(other, fan(other, {{"a", "a"}}), fan(other, {{"a", "y"}}));
    EXPECT_THROW(other.difference(), nox::afst::AFSTException);
}

TEST(BuilderThreads, BuildersOnSeveralThreadsAtOnce)
{
    // One builder per thread, as the parallel lexicon build uses them; one
    // thread keeps hitting OpenFst failures meanwhile.
    auto build_words = [](int seed) {
        Builder builder;
        for (int i = 0; i < 300; ++i) {
            builder.open_rule();
            // The number makes each word of a builder distinct, and the seed shifts the letter so
            // that the threads build different words. The remainder keeps it within a to z: with
            // seed 3, i = 25 gives 28 % 26 = 2 and the word "c25".
            push_text(builder, std::string(1, static_cast<char>('a' + (i + seed) % 26)) + std::to_string(i));
            builder.open_group();
            builder.pushArc("x");
            builder.separator("union");
            builder.pushArc("y");
            builder.close_group("?");
            builder.close_rule();
        }
        builder.applyUnion(0);
        auto const* network = builder.build(true);
        // Only the count leaves the thread, as the network belongs to the builder that ends here.
        return inputs_of(builder, *network, 8).size();
    };
    // Sized before the threads start, so the vector does not move while they write, each to its
    // own element and thus without a lock.
    std::vector<std::size_t> counts(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] { counts[static_cast<std::size_t>(t)] = build_words(t); });
    }
    // A plain int is enough: one thread counts, and the value is read after that thread has been
    // joined.
    int failures = 0;
    threads.emplace_back([&failures] {
        for (int i = 0; i < 20; ++i) {
            // A new builder for each round, so each failure starts from a clean state and the 20
            // rounds give 20 exceptions.
            Builder builder;
            non_functional_rule(builder);
            try {
                builder.build(false);
            } catch (nox::afst::AFSTException const&) {
                ++failures;
            }
        }
    });
    // Joining comes before the checks, since the threads write to locals of this test and a thread
    // destroyed while still joinable would end the process.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 20);
    for (auto const count : counts) {
        // 300 words in three forms each, as the group is optional.
        EXPECT_EQ(count, 900u); // every word alone, with x and with y
    }
}

} // namespace
