/*
 * Drives `Builder` through its stack of nested items and checks the networks that come out, either
 * by counting states, arcs and symbols or by comparing the texts they accept. A typical case opens
 * a rule, pushes arcs, perhaps groups, joins or repeats them, closes the rule, and reads the
 * result back with `first_rule` and `inputs_of` or `paths_of`. Refusals are often checked by their
 * full message, and the repetition limits also by an unchanged state count. Each test makes its
 * own builders, so nothing carries over from one test to the next. Symbol ids matter throughout:
 * the reserved symbols take 0 and 1 in each fresh table, so the first label added gets 2.
 */
#include "core-afst/src/builder.hpp"
#include "core-afst/src/state_budget.hpp"

#include <gtest/gtest.h>

#include <fst/equal.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder_test_util.hpp"
#include "core-afst/src/builder_internal.hpp"
#include "core-afst/src/network_algorithms.hpp"

namespace {

using namespace builder_test;
using nox::afst::Builder;
using nox::afst::Network;

// The later symbol counts rest on this starting state: a fresh table holds two entries, so a count
// of 3 means exactly one new label.
TEST(BuilderStack, FreshBuilderHasOneRootAndTheReservedSymbols)
{
    Builder builder;
    ASSERT_EQ(builder.stack.size(), 1u);
    EXPECT_EQ(builder.current, builder.stack.front().get());
    EXPECT_EQ(builder.current->network->NumStates(), 1);
    EXPECT_EQ(builder.current->network->Start(), 0);
    for (auto const* table : {builder.lower.get(), builder.upper.get()}) {
        EXPECT_EQ(table->NumSymbols(), 2u);
        EXPECT_EQ(table->Find("eps"), 0);
        EXPECT_EQ(table->Find("EPS"), 1);
    }
    EXPECT_EQ(builder.lower->Name(), "lower");
    EXPECT_EQ(builder.upper->Name(), "upper");
}

TEST(BuilderStack, OneArcRule)
{
    Builder builder;
    builder.open_rule();
    builder.pushArc("x", "y");
    builder.close_rule();
    auto const& rule = first_rule(builder);
    ASSERT_EQ(rule.NumStates(), 2);
    ASSERT_EQ(rule.NumArcs(0), 1u);
    fst::ArcIterator<Network> arcs(rule, 0);
    EXPECT_EQ(arcs.Value().ilabel, builder.lower->Find("x"));
    EXPECT_EQ(arcs.Value().olabel, builder.upper->Find("y"));
    EXPECT_EQ(arcs.Value().weight, fst::TropicalWeight::One());
    EXPECT_EQ(arcs.Value().nextstate, 1);
    // `pushArc` only extends the chain. The end state must be final once the rule is closed, or
    // the rule would accept nothing.
    EXPECT_EQ(rule.Final(1), fst::TropicalWeight::One());
    EXPECT_EQ(paths_of(builder, rule), (velmor_test::PathSet{{"x", "y"}}));
}

TEST(BuilderStack, SymbolsAreAddedOnce)
{
    Builder builder;
    builder.open_rule();
    builder.pushArc("ab");
    builder.pushArc("ab");
    builder.close_rule();
    // Two reserved symbols plus one "ab" make 3. Both arcs reuse the same id, and the one-argument
    // `pushArc` writes its text on both sides.
    EXPECT_EQ(builder.lower->NumSymbols(), 3u);
    EXPECT_EQ(builder.upper->NumSymbols(), 3u);
    EXPECT_EQ(paths_of(builder, first_rule(builder)), (velmor_test::PathSet{{"abab", "abab"}}));
}

TEST(BuilderStack, ReadOnlyTablesRefuseUnknownTexts)
{
    Builder builder;
    // The label has to be in both tables before they become read only, because `pushArc` can then
    // only look labels up.
    builder.push_lable("k");
    builder.set_read_only_tables(true);
    builder.open_rule();
    EXPECT_NO_THROW(builder.pushArc("k"));
    struct Case {
        char const* lower;
        char const* upper;
        char const* message;
    } const cases[] = {
        {"m", "n", "ERROR: afst:builder::pushArc (lower) table is read only and label is not found[m]"},
        {"m", "k", "ERROR: afst:builder::pushArc (lower) table is read only and label is not found[m]"},
        {"k", "n", "ERROR: afst:builder::pushArc (upper) table is read only and label is not found[n]"},
    };
    for (auto const& c : cases) {
        try {
            builder.pushArc(c.lower, c.upper);
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Still the two reserved symbols and "k". The case with a known lower text and an unknown
    // upper one also leaves both tables as they were.
    EXPECT_EQ(builder.lower->NumSymbols(), 3u);
    EXPECT_EQ(builder.upper->NumSymbols(), 3u);
    // pushUtf8Arc always adds.
    builder.pushUtf8Arc("m", "n");
    EXPECT_NE(builder.lower->Find("m"), fst::kNoSymbol);
}

struct ClosureCase {
    char const* modifier;
    Inputs accepted;
};

TEST(BuilderStack, GroupRepetitions)
{
    // A lone "0" still accepts one "a": the single copy stays in the network and its start becomes
    // accepting as well, so "0" gives the same language as "?". An empty modifier leaves the group
    // unrepeated.
    ClosureCase const cases[] = {
        {"", {"a"}},
        {"2,4", {"aa", "aaa", "aaaa"}},
        {"0,3", {"", "a", "aa", "aaa"}},
        {"3", {"aaa"}},
        {"0", {"", "a"}},
        {"1,1", {"a"}},
        {"+", {"a", "aa", "aaa", "aaaa", "aaaaa"}},
        {"*", {"", "a", "aa", "aaa", "aaaa", "aaaaa"}},
        {"?", {"", "a"}},
        {"0,2", {"", "a", "aa"}},
    };
    for (auto const& c : cases) {
        Builder builder;
        builder.open_rule();
        builder.open_group();
        builder.pushArc("a");
        builder.close_group(c.modifier);
        builder.close_rule();
        auto accepted = inputs_of(builder, first_rule(builder), 14);
        // Cut the cyclic cases at five letters.
        for (auto it = accepted.begin(); it != accepted.end();) {
            // `erase` returns the iterator after the removed element, so the loop must not advance
            // again in that branch; incrementing the erased iterator would be undefined.
            it = it->size() > 5 ? accepted.erase(it) : std::next(it);
        }
        EXPECT_EQ(accepted, c.accepted) << c.modifier;
    }
}

TEST(BuilderStack, RepetitionAroundAStarKeepsEveryPath)
{
    // (x(a)*){2}: the star's final start state must not cut the second copy.
    Builder builder;
    builder.open_rule();
    builder.open_group();
    builder.pushArc("x");
    builder.open_group();
    builder.pushArc("a");
    builder.close_group("*");
    builder.close_group("2");
    builder.pushArc("y");
    builder.close_rule();
    // Each of the two copies is one x followed by any number of a's, and y closes the rule.
    // "xaaxay" is x, aa, x, a, y. "xy" has just one copy, "xaxa" lacks the y, and "axy" starts
    // with an a that no x precedes.
    expect_language(inputs_of(builder, first_rule(builder), 20), {"xxy", "xaxy", "xxay", "xaxaay", "xaaxay"},
                    {"xy", "xa", "xx", "xaxa", "axy"});
}

TEST(BuilderStack, RepetitionErrors)
{
    for (auto const& c : bad_repetitions()) {
        Builder builder;
        builder.open_rule();
        builder.pushArc("a");
        // The modifier is applied straight to the open rule, without a group. A new builder per
        // case keeps one refused text from influencing the next.
        expect_repetition_error(c, [&] { builder.closure_modifier(c.text); });
    }
    // The limit itself is still a legal count. A single number sets both bounds, whereas "?" is
    // reported through `kind`, which is why `by_kind` must be false here.
    auto const limit = nox::afst::max_repetition_count;
    auto const count = nox::afst::parse_repetition(std::to_string(limit));
    EXPECT_FALSE(count.by_kind);
    EXPECT_EQ(count.minimum, limit);
    EXPECT_EQ(count.maximum, limit);
    auto const range = nox::afst::parse_repetition("0,2");
    EXPECT_EQ(range.minimum, 0u);
    EXPECT_EQ(range.maximum, 2u);
    EXPECT_EQ(nox::afst::parse_repetition("?").kind, Builder::optional);
}

// The repetition as appending copies one by one with OpenFst's
// concatenation defines it, after the builder has given the network its
// single final exit.
Network concatenated_copies(Network const& once, std::uint32_t minimum, std::uint32_t maximum)
{
    // This is already the first copy, so the loop appends only `maximum - 1` more. With a maximum
    // of 0 or 1 it appends none, and {0,0} and {0,1} give the same network.
    Network repeated(once);
    std::vector<nox::afst::StateId> accepting;
    if (minimum == 0) {
        accepting.push_back(repeated.Start());
    }
    for (std::uint32_t i = 1; i < maximum; ++i) {
        // At this point `repeated` holds `i` copies. For {2,4}, i = 1 is skipped, i = 2 and i = 3
        // record the exits after two and three copies, and the last state, after four copies, is
        // made final below the loop.
        if (i >= minimum) {
            // This relies on the exit being the highest-numbered state of `once`. `Concat` puts
            // the states of the appended network after the existing ones, so the newest exit is
            // again the last state.
            accepting.push_back(repeated.NumStates() - 1);
        }
        fst::Concat(&repeated, once);
    }
    repeated.SetFinal(repeated.NumStates() - 1, fst::TropicalWeight::One());
    // The recorded states can only be made final now. `Concat` turns every final state of its
    // first operand into an epsilon arc to the next copy and clears its final weight, so marks set
    // inside the loop would be lost and would add extra arcs.
    for (auto const state : accepting) {
        repeated.SetFinal(state, fst::TropicalWeight::One());
    }
    return repeated;
}

TEST(BuilderStack, CountedRepetitionIsTheConcatenationOfCopies)
{
    // Shapes that matter to appending: a plain chain, a star (its start
    // state is not state 0, and an exit is added after it) and a plus (arcs
    // leave the exit). Any other kind leaves the chain as it is.
    int const shapes[] = {-1, Builder::star, Builder::plus};
    std::pair<std::uint32_t, std::uint32_t> const counts[] = {{0, 0}, {0, 1}, {1, 1}, {0, 3}, {2, 4}, {3, 3}, {5, 7}};
    for (int const shape : shapes) {
        for (auto const& [minimum, maximum] : counts) {
            Builder builder;
            builder.open_rule();
            builder.pushArc("x");
            builder.pushArc("a", "b");
            builder.closure(static_cast<Builder::group_modifiers_type>(shape));
            // `once` must be taken after the final state is set and the single exit is made, so
            // that the reference starts from the network shape that the counted closure repeats.
            builder.set_final();
            nox::afst::detail::single_exit(*builder.current->network);
            Network const once(*builder.current->network);
            builder.closure(minimum, maximum);
            // `Equal` compares state by state, so numbering and arc order must match too. A
            // network that merely accepts the same language would fail.
            EXPECT_TRUE(fst::Equal(*builder.current->network, concatenated_copies(once, minimum, maximum), fst::kDelta,
                                   fst::kEqualAll))
                << "shape " << shape << " {" << minimum << "," << maximum << "}";
        }
    }
}

TEST(BuilderStack, RepetitionAtTheLimit)
{
    auto const limit = nox::afst::max_repetition_count;
    Builder builder;
    builder.open_rule();
    push_text(builder, "ab");
    builder.closure(limit - 1, limit);
    // One chain: a, b, then an epsilon to the next copy; final after the
    // last two copies only.
    auto const& network = *builder.current->network;
    // "ab" takes three states, and copies are joined by an epsilon arc instead of by merging
    // states, which gives three states per copy.
    ASSERT_EQ(network.NumStates(), 3 * static_cast<nox::afst::StateId>(limit));
    std::string text;
    std::vector<std::size_t> accepted_after; // copies read where a final state was met
    auto state = network.Start();
    while (true) {
        if (network.Final(state) != fst::TropicalWeight::Zero()) {
            // Each copy reads two letters, so half the text length is the number of complete
            // copies. Since every visited final state adds an entry, a copy with two accepting
            // states would show up as a duplicate.
            accepted_after.push_back(text.size() / 2);
        }
        if (network.NumArcs(state) == 0) {
            break;
        }
        // The walk follows the first arc only, so it covers the whole network just as long as no
        // state branches.
        ASSERT_EQ(network.NumArcs(state), 1u);
        fst::ArcIterator<Network> arcs(network, state);
        if (arcs.Value().ilabel != 0) {
            text += builder.lower->Find(arcs.Value().ilabel);
        }
        state = arcs.Value().nextstate;
    }
    EXPECT_EQ(accepted_after, (std::vector<std::size_t>{limit - 1, limit}));
    std::string expected;
    for (std::uint32_t i = 0; i < limit; ++i) {
        expected += "ab";
    }
    EXPECT_EQ(text, expected);

    // One more is refused, through every entry, before the network changes.
    auto const states = network.NumStates();
    // The single count, the range and the textual modifier are separate ways in, and each has to
    // enforce the same limit with the same message.
    std::function<void()> const beyond[] = {
        [&] { builder.closure(limit + 1); },
        [&] { builder.closure(0, limit + 1); },
        [&] { builder.closure_modifier(std::to_string(limit + 1)); },
    };
    for (auto const& repeat : beyond) {
        try {
            repeat();
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string(e.what()), "ERROR: Invalid iterator type or range");
        }
        EXPECT_EQ(builder.current->network->NumStates(), states);
    }
}

// Counts within the limit can still nest into a network too large to build:
// the states a repetition would produce are bounded as well.
TEST(BuilderStack, NestedRepetitionBeyondTheStateLimit)
{
    Builder builder;
    builder.open_rule();
    push_text(builder, "a");
    // This one is within the limits and leaves two states per copy of "a". Repeating that result
    // as often again would multiply its size by the limit a second time.
    builder.closure(nox::afst::max_repetition_count);
    auto const states = builder.current->network->NumStates();
    try {
        builder.closure(nox::afst::max_repetition_count);
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), "ERROR: Invalid iterator type or range");
    }
    EXPECT_EQ(builder.current->network->NumStates(), states);
}

// A user's own, lower budget refuses a repetition beyond it the same way.
TEST(BuilderStack, RepetitionBeyondTheBuildersBudget)
{
    // The budget is a named local so that it lives through both closures; a temporary would be
    // gone before the first one.
    nox::afst::ScopedStateBudget const budget(1000);
    Builder builder;
    builder.open_rule();
    push_text(builder, "a");
    builder.closure(100);
    auto const states = builder.current->network->NumStates();
    try {
        // The first closure made 100 copies of two states, 200 in all, which fits. Another
        // hundredfold repetition would need about 20000 states against a budget of 1000, and the
        // message names the budget instead of the range.
        builder.closure(100);
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), "ERROR: The network would hold more than 1000 states");
    }
    EXPECT_EQ(builder.current->network->NumStates(), states);
}

// A wide group has few states and many arcs: the arcs count towards the
// limit too, at exactly the limit and one member past it.
TEST(BuilderStack, WideGroupRepetitionCountsArcs)
{
    // The group's union, as closing the group makes it before repeating it.
    auto wide_group = [](Builder& builder, int members) {
        builder.open_rule();
        builder.open_group();
        for (int i = 0; i < members; ++i) {
            // Separators go between members only. One before the first or after the last would add
            // an empty member to the union.
            if (i != 0) {
                builder.separator("union");
            }
            builder.pushArc("c" + std::to_string(i));
        }
        // These steps stop short of the repetition, so the test can measure the union and then
        // choose the count itself.
        builder.closing_concat_group();
        builder.union_groups();
    };
    // States and arcs, and the exit state and arc a copy may get.
    auto size_of = [](fst::StdVectorFst const& network) {
        std::int64_t size = network.NumStates() + 2;
        for (fst::StdArc::StateId s = 0; s < network.NumStates(); ++s) {
            size += static_cast<std::int64_t>(network.NumArcs(s));
        }
        return size;
    };
    Builder probe;
    wide_group(probe, 1000);
    std::int64_t const size = size_of(*probe.current->network);
    // Guards the arithmetic below: if the members' arcs were not counted, the boundary would be
    // computed from states alone and would prove nothing about arcs.
    ASSERT_GT(size, 1000) << "each member has its arc";
    // Integer division rounds down, so `fitting` copies stay within the bound and one more exceeds
    // it. With a bound of 100 and a size of 30, that would be 3 copies at 90 and 4 at 120.
    auto const fitting = static_cast<std::uint32_t>(nox::afst::max_repetition_states / size);
    // Keeps the plain count limit out of the way; otherwise `at_limit` could be refused for its
    // count, not for its size.
    ASSERT_LE(fitting, nox::afst::max_repetition_count);

    // A successful closure changes the network, so the measured, fitting and excessive cases each
    // need their own copy of the group.
    Builder at_limit;
    wide_group(at_limit, 1000);
    EXPECT_NO_THROW(at_limit.closure(fitting));

    Builder past_limit;
    wide_group(past_limit, 1000);
    auto const states = past_limit.current->network->NumStates();
    try {
        past_limit.closure(fitting + 1);
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), "ERROR: Invalid iterator type or range");
    }
    EXPECT_EQ(past_limit.current->network->NumStates(), states) << "refused before anything changed";

    // The pattern from untrusted sources: 5000 members, 10000 times.
    Builder hostile;
    hostile.open_rule();
    hostile.open_group();
    for (int i = 0; i < 5000; ++i) {
        if (i != 0) {
            hostile.separator("union");
        }
        hostile.pushArc("c" + std::to_string(i));
    }
    // The whole path through `close_group` is used here, with the count as text. Every copy would
    // carry at least 5000 arcs.
    EXPECT_THROW(hostile.close_group(std::to_string(nox::afst::max_repetition_count)), std::runtime_error);
}

TEST(BuilderStack, UnknownUnorderedKindIsIgnored)
{
    Builder builder;
    builder.open_rule();
    builder.open_group();
    builder.pushArc("a");
    auto* member = builder.current;
    // An unknown or empty kind must neither mark the group nor start a new member, so the current
    // item and the number of children stay as they are.
    builder.unordered_separator("sideways");
    builder.unordered_separator("");
    EXPECT_EQ(builder.current, member);
    EXPECT_EQ(member->parent->_separator_type, "");
    EXPECT_EQ(member->parent->children.size(), 1u);
    builder.unordered_separator("adjacent");
    // The kind is kept on the parent group, not on the member, with an "unordered:" prefix. That
    // is what makes `unorderit` answer yes and `orit` no afterwards.
    EXPECT_EQ(member->parent->_separator_type, "unordered:adjacent");
    EXPECT_TRUE(builder.unorderit());
    EXPECT_FALSE(builder.orit());
}

TEST(BuilderStack, PopOnTheRootFails)
{
    Builder builder;
    try {
        // The root has no parent to return to, so popping it is an error and not a silent no-op.
        builder.pop();
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), "AFST Builder fatal error:To many pops.");
    }
}

TEST(BuilderStack, PushPopAndSwap)
{
    Builder builder;
    builder.open_rule();
    auto* rule = builder.current;
    // Given a parent, `push` returns the new child and leaves `current` alone. Without an argument
    // it adds the child under `current` and moves there, so `rule` ends up with `other` and then
    // `last`.
    auto* other = builder.push(rule);
    EXPECT_EQ(builder.current, rule);
    EXPECT_EQ(other->parent, rule);
    builder.push();
    auto* last = builder.current;
    ASSERT_EQ(rule->children.size(), 2u);
    builder.push(rule); // three children: swap does nothing
    auto const before = rule->children;
    // `swap` works on the children of the current item's parent, so `current` has to be one of the
    // three for this to test the refusal.
    builder.current = rule->children.back().get();
    builder.swap();
    EXPECT_EQ(rule->children, before);
    // Removes the third child; `current` falls back to the sibling before it.
    builder.pop();
    EXPECT_EQ(builder.current, last);
    // With two children left the order becomes `last`, `other`, while `current` still points to
    // `last`, which is now in front.
    builder.swap();
    EXPECT_EQ(rule->children.front().get(), last);
    EXPECT_EQ(builder.current, last);
    // The child at the back is dropped even though `current` is the front one. The next pop
    // removes the only child left and returns to the rule.
    builder.pop(); // after a swap, removes the other member
    EXPECT_EQ(builder.current, last);
    builder.pop();
    EXPECT_EQ(builder.current, rule);
}

TEST(BuilderStack, ApplyUnionOfRules)
{
    Builder single;
    single.open_rule();
    push_text(single, "ab");
    single.close_rule();
    auto const* before = single.current->network.get();
    single.applyUnion(0);
    // Comparing the pointers shows that a single rule keeps its very network object and is not
    // rebuilt into an equal one.
    EXPECT_EQ(single.current->network.get(), before);

    Builder three;
    for (auto const* word : {"ab", "c", "de"}) {
        three.open_rule();
        push_text(three, word);
        three.close_rule();
    }
    three.applyUnion(0);
    // The three rules are replaced by one child of the root, whose start state has one epsilon arc
    // into each former rule.
    ASSERT_EQ(three.stack.front()->children.size(), 1u);
    auto const& network = *three.current->network;
    EXPECT_EQ(three.current, three.stack.front()->children.front().get());
    ASSERT_EQ(network.NumArcs(network.Start()), 3u);
    for (fst::ArcIterator<Network> arcs(network, network.Start()); !arcs.Done(); arcs.Next()) {
        EXPECT_EQ(arcs.Value().ilabel, 0);
        EXPECT_EQ(arcs.Value().olabel, 0);
    }
    EXPECT_EQ(inputs_of(three, network), (Inputs{"ab", "c", "de"}));
}

TEST(BuilderStack, ApplyUnionClosesTheLastOpenRuleAndKeepsBuiltOnes)
{
    Builder builder;
    builder.open_rule();
    push_text(builder, "a");
    builder.close_rule();
    builder.open_rule();
    push_text(builder, "bc"); // not closed: its exit becomes final
    // With two rules on the stack, 2 and -1 are both refused. The later call with 0 still finds
    // both words, so the failed calls have lost nothing.
    EXPECT_THROW(builder.applyUnion(2), std::runtime_error);
    EXPECT_THROW(builder.applyUnion(-1), std::runtime_error);
    builder.applyUnion(0);
    EXPECT_EQ(inputs_of(builder, *builder.current->network), (Inputs{"a", "bc"}));
}

TEST(BuilderStack, EmptyUnionMemberAddsNoPath)
{
    Builder builder;
    builder.open_rule();
    builder.pushArc("a");
    builder.open_group();
    builder.pushArc("b");
    builder.separator("union");
    // The separator opened a second member that never gets an arc. If it counted as an empty path,
    // the rule would also accept "a" alone.
    builder.close_group("");
    builder.close_rule();
    EXPECT_EQ(inputs_of(builder, first_rule(builder)), (Inputs{"ab"}));
}

TEST(BuilderStack, PushArcIDsKeepsEncodedLabels)
{
    Builder builder;
    builder.open_rule();
    // These ids go onto the arcs as they are, without table entries, so the tables keep their two
    // reserved symbols. In the expected path an id without a symbol appears in brackets as hex,
    // and 0 is epsilon and adds nothing.
    builder.pushArcIDs(0x80000000LL, 0);
    builder.pushArcIDs(7, 0x90000001LL);
    builder.close_rule();
    EXPECT_EQ(paths_of(builder, first_rule(builder)), (velmor_test::PathSet{{"[80000000][7]", "[90000001]"}}));
    EXPECT_EQ(builder.lower->NumSymbols(), 2u);
    // In 32 bits 0xFFFFFFFF is -1, which OpenFst uses for "no label", so it is refused like the
    // plain negative id.
    EXPECT_ANY_THROW(builder.pushArcIDs(0xFFFFFFFFLL, 0));
    EXPECT_ANY_THROW(builder.pushArcIDs(0, -1));
}

TEST(BuilderStack, AddArcAndSetFinalCheckStates)
{
    Builder builder;
    builder.open_rule();
    push_text(builder, "ab");
    // "ab" has made states 0, 1 and 2, so this arc is a shortcut from start to end. Making state 1
    // final adds "a" as a path, and closing the rule keeps that mark while making the end final
    // too.
    builder.addArc(0, 2, "c", "d");
    builder.set_final(1);
    builder.close_rule();
    EXPECT_EQ(paths_of(builder, first_rule(builder)), (velmor_test::PathSet{{"a", "a"}, {"ab", "ab"}, {"c", "d"}}));
    // The rule has only three states, so 9 does not exist. State numbers are checked before use,
    // and a negative one is refused as well.
    EXPECT_ANY_THROW(builder.addArc(0, 9, "c", "d"));
    EXPECT_ANY_THROW(builder.set_final(-1));
}

TEST(BuilderStack, InvertExchangesTheTables)
{
    Builder builder;
    builder.push_lower_lable("only-lower");
    builder.push_upper_lable("only-upper");
    // Holding the pointer lets the test show that `invert` exchanges the table objects themselves
    // and does not copy their contents.
    auto const lower = builder.lower;
    builder.invert();
    EXPECT_EQ(builder.upper, lower);
    EXPECT_NE(builder.upper->Find("only-lower"), fst::kNoSymbol);
    EXPECT_EQ(builder.lower->Find("only-lower"), fst::kNoSymbol);
    // After the exchange the lower table holds the two reserved symbols and "only-upper". Adding
    // the reserved symbols again must not create duplicates, so the count stays 3.
    builder.addEpsilon();
    EXPECT_EQ(builder.lower->NumSymbols(), 3u);
}

TEST(BuilderStack, ClearStartsOver)
{
    Builder builder;
    builder.open_rule();
    builder.pushArc("q");
    builder.set_read_only_tables(true);
    auto const old_lower = builder.lower;
    builder.clear();
    EXPECT_EQ(builder.stack.size(), 1u);
    EXPECT_TRUE(builder.stack.front()->children.empty());
    // `clear` installs new tables and does not empty the old ones. The new ones get their reserved
    // symbols even though the read-only flag is set and survives the call.
    EXPECT_EQ(builder.lower->NumSymbols(), 2u);
    EXPECT_NE(old_lower->Find("q"), fst::kNoSymbol); // other holders keep theirs
    EXPECT_TRUE(builder.read_only_tables);
}

// A one-arc network made by another builder, carrying that builder's tables.
std::shared_ptr<Network> one_arc_network(std::string const& lower, std::string const& upper)
{
    Builder source;
    source.open_rule();
    source.pushArc(lower, upper);
    source.close_rule();
    // `source` is destroyed on return, so the network has to keep its symbol tables alive by
    // itself.
    return source.simple_copy();
}

TEST(BuilderStack, PushNetworkMergesLabels)
{
    auto network = one_arc_network("x", "y");

    Builder target;
    // Creates a clash of ids: "y" takes 2 in the target's lower table, while "x" is 2 in the
    // source's. Without relabelling, the lower side of the arc would read "y" after the merge.
    target.push_lable("y");
    target.push_network(network);
    EXPECT_EQ(target.current, target.stack.front()->children.back().get());
    // Because the object is shared, the relabelling also reaches the caller's `network`, which
    // from then on must be read with the target's tables.
    EXPECT_EQ(target.current->network, network); // shared, not copied
    EXPECT_EQ(paths_of(target, *network), (velmor_test::PathSet{{"x", "y"}}));
}

TEST(BuilderStack, PushNetworkInPlaceKeepsTheCurrentItem)
{
    auto network = one_arc_network("p", "q");

    Builder target;
    target.open_rule();
    auto* rule = target.current;
    target.push_network_inplace(network);
    // Unlike `push_network`, this attaches the network as a child of the open rule and leaves
    // `current` on the rule, so building can go on there.
    EXPECT_EQ(target.current, rule);
    ASSERT_EQ(rule->children.size(), 1u);
    EXPECT_EQ(rule->children.front()->network, network);
    EXPECT_EQ(rule->children.front()->parent, rule);
    EXPECT_EQ(paths_of(target, *network), (velmor_test::PathSet{{"p", "q"}}));
}

TEST(BuilderStack, QuestionsOnTheRootAnswerNo)
{
    Builder builder;
    EXPECT_FALSE(builder.orit());
    EXPECT_FALSE(builder.unorderit());
    EXPECT_FALSE(builder.closing_concat_group());
    builder.concat(); // no parent: nothing happens
    builder.swap();
    EXPECT_EQ(builder.current, builder.stack.front().get());
    // The queries and `swap` tolerate a missing parent, but a separator needs a group to divide
    // and throws on the root.
    EXPECT_THROW(builder.separator("union"), std::runtime_error);
}

TEST(BuilderStack, NewNetworksCarryTheCurrentTables)
{
    Builder builder;
    builder.push_lable("s");
    auto const empty = builder.newNetwork();
    // A network made this way has no states at all, unlike the one in a fresh builder's root,
    // which already has its start state.
    EXPECT_EQ(empty->NumStates(), 0);
    ASSERT_NE(empty->InputSymbols(), nullptr);
    EXPECT_EQ(empty->InputSymbols()->Find("s"), 2);
    builder.open_rule();
    builder.pushArc("t", "u");
    builder.close_rule();
    auto const copy = builder.newNetwork(builder.current->network.get());
    EXPECT_EQ(copy->NumStates(), 2);
    // "s" took id 2 in both tables. "t" went only to the lower table and "u" only to the upper
    // one, so "u" is 3 there.
    EXPECT_EQ(copy->OutputSymbols()->Find("u"), 3);
    // Shared tables: a symbol added through one builder reaches the other.
    auto shared = std::make_shared<fst::SymbolTable>("lower");
    shared->AddSymbol("eps");
    Builder other;
    other.set_lower_table(shared);
    builder.set_lower_table(shared);
    other.push_lower_lable("w");
    // The shared table held nothing but "eps" at 0, so "w" gets 1. Setting a table uses it as
    // given and does not add the second reserved symbol.
    EXPECT_EQ(builder.lower->Find("w"), 1);
}

} // namespace
