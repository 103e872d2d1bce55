// The builder's group closing, unions and whole-network operations.

#include <algorithm>
#include <iostream>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fst/arcsort.h>
#include <fst/difference.h>
#include <fst/intersect.h>
#include <fst/replace.h>
#include <fst/reverse.h>
#include <fst/union.h>

#include "core-afst/src/builder.hpp"
#include "core-afst/src/builder_internal.hpp"
#include "core-afst/src/log_hook.hpp"
#include "core-afst/src/network_algorithms.hpp"
#include "core-afst/src/state_budget.hpp"
#include "foundation/exception.hpp"

namespace nox::afst {

using detail::builder_delta;
using detail::concat_into;
using detail::mark_exit_final;
using detail::remove_epsilon;
using detail::single_exit;

namespace {

// Encoded input labels of the unordered joiners: one "shortest match" arc,
// or any number of "any token" arcs, between two members.
constexpr std::int64_t shortest_match_label = 0x80000000LL;
constexpr std::int64_t any_token_label = 0x90000000LL;

// The joiner between two members of an unordered group of the given kind.
std::function<void(Builder&)> unordered_joiner(std::string const& kind)
{
    if (kind == "unordered:adjacent") {
        return [](Builder& builder) { builder.close_group(""); };
    }
    if (kind == "unordered:shortest") {
        return [](Builder& builder) {
            builder.pushArcIDs(shortest_match_label, 0);
            builder.close_group("");
        };
    }
    if (kind == "unordered:longest") {
        return [](Builder& builder) {
            builder.pushArcIDs(any_token_label, 0);
            builder.close_group("*");
        };
    }
    std::ostringstream message;
    message << "Unknown unordered group kind [" << kind << "]";
    throw nox::Exception(message);
}

// Copies of the operands of compose, intersect and difference sorted as
// OpenFst's sorted matchers need them; a network may claim an order its arcs
// lack (networks written elsewhere carry such claims), and the matchers would
// then miss paths. The stored networks keep their own arc order.
Network sorted_by_output(Network const& network)
{
    Network copy(network);
    detail::forget_arc_order(copy);
    fst::ArcSort(&copy, fst::OLabelCompare<Arc>());
    return copy;
}

Network sorted_by_input(Network const& network)
{
    Network copy(network);
    detail::forget_arc_order(copy);
    fst::ArcSort(&copy, fst::ILabelCompare<Arc>());
    return copy;
}

// Runs a two-network operation on copies of A sorted by output labels and B
// sorted by input labels, into `result`; raises for a failed result.
template <typename Operation>
std::shared_ptr<Network> on_sorted_copies(Network const& a, Network const& b, std::shared_ptr<Network> result,
                                          char const* name, Operation operation)
{
    auto const left = sorted_by_output(a);
    auto const right = sorted_by_input(b);
    operation(left, right, result.get());
    check_network(*result, name);
    return result;
}

// Refuses an unordered group before its orders are built (see
// max_unordered_members).
void check_unordered_size(std::vector<std::shared_ptr<stack_item>> const& members)
{
    if (members.size() > max_unordered_members) {
        throw std::runtime_error("ERROR: An unordered group holds more than " + std::to_string(max_unordered_members) +
                                 " members");
    }
    std::int64_t orders = 1;
    std::int64_t states = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        orders *= static_cast<std::int64_t>(i + 1);
        states += members[i]->network->NumStates() + 2; // with a joiner
    }
    if (orders * states > max_repetition_states) {
        throw std::runtime_error("ERROR: An unordered group is too large");
    }
}

// Epsilon removal in place on both members of a two-member group.
void remove_member_epsilons(stack_item& group)
{
    for (auto const& member : group.children) {
        remove_epsilon(*member->network, "RmEpsilon");
    }
}

} // namespace

void Builder::close_group(std::string const& modifier)
{
    closing_concat_group();
    if (orit()) {
        union_groups();
    } else if (unorderit()) {
        auto* group = current->parent;
        current = group;
        auto const joiner = unordered_joiner(group->_separator_type);
        check_unordered_size(group->children);
        auto members = std::move(group->children);
        group->children.clear();

        std::vector<std::size_t> order(members.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        Builder all;
        do {
            Builder permutation;
            bool first = true;
            for (auto const index : order) {
                if (!first) {
                    permutation.open_rule();
                    permutation.open_group();
                    joiner(permutation);
                    permutation.close_rule();
                    permutation.concat();
                }
                first = false;
                auto copy = newNetwork(members[index]->network.get());
                mark_exit_final(*copy);
                permutation.push_network(std::move(copy));
                permutation.concat();
            }
            permutation.build(false);
            all.push_network(permutation.simple_copy());
        } while (std::next_permutation(order.begin(), order.end()));
        all.applyUnion(0);
        all.build(false);

        push_network_inplace(all.simple_copy());
        current = group->children.back().get();
        // The built union numbers its states freely: give it one exit
        // before it is repeated or appended.
        single_exit(*current->network);
    }
    if (!modifier.empty()) {
        closure_modifier(modifier);
    }
    append2ParentNode();
    if (current != nullptr && !current->concat_group) {
        set_final();
        push();
        current->concat_group = true;
    }
}

void Builder::union_groups()
{
    foreach_group(this, newNetwork(), union_networks);
}

void foreach_group(Builder* builder, std::shared_ptr<Network> network, MemberCallback const& callback)
{
    auto* group = builder->current != nullptr ? builder->current->parent : nullptr;
    if (group == nullptr || group->children.size() <= 1) {
        return;
    }
    builder->set_final();
    for (auto const& member : group->children) {
        callback(network, member);
    }
    for (auto pops = group->children.size() - 1; pops > 0; --pops) {
        builder->pop();
    }
    builder->current->network = std::move(network);
    {
        detail::EpsilonOutputsAsAcceptor const acceptor(builder->current->network);
        builder->determinize();
        if (acceptor.active()) {
            detail::minimize_in_transducer_order(*builder->current->network);
        } else {
            builder->minimize();
        }
        builder->removeEpsilon();
    }

    // One exit: every final state reaches a new highest-numbered state by
    // an epsilon arc.
    builder->push();
    builder->pushUtf8Arc("eps", "eps");
    mark_exit_final(*builder->current->network);
    concat_into(*builder->current->parent->network, *builder->current->network);
    builder->pop();
}

void foreach_child(Builder* builder, MemberCallback const& callback, std::int32_t first)
{
    auto* group = builder->current != nullptr ? builder->current->parent : nullptr;
    if (group == nullptr || group->children.size() <= 1) {
        return;
    }
    auto const count = group->children.size();
    if (first < 0 || static_cast<std::size_t>(first) >= count) {
        builder->throw_exception("No child at the union's first index.");
    }
    // The last member's exit, for a chain that was never closed. A network
    // with final states already (a closed rule, a built or read network)
    // keeps them: its highest-numbered state need not be an exit.
    if (!detail::has_final_state(*builder->current->network)) {
        builder->set_final();
    }
    auto network = builder->newNetwork();
    network->SetStart(network->AddState());
    for (auto i = static_cast<std::size_t>(first); i < count; ++i) {
        callback(network, group->children[i]);
    }
    for (auto pops = count - 1 - static_cast<std::size_t>(first); pops > 0; --pops) {
        builder->pop();
    }
    builder->current->network = std::move(network);
}

void union_networks(std::shared_ptr<Network> network, std::shared_ptr<stack_item> const& member)
{
    if (member->network->NumStates() <= 1) {
        return;
    }
    member->network->SetInputSymbols(network->InputSymbols());
    member->network->SetOutputSymbols(network->OutputSymbols());
    // OpenFst's union reserves exactly the states it adds, so the state
    // list of a network that receives member after member would be moved
    // on every call; reserving in powers of two keeps the whole union linear.
    std::size_t capacity = 1;
    auto const needed =
        static_cast<std::size_t>(network->NumStates()) + static_cast<std::size_t>(member->network->NumStates()) + 1;
    while (capacity < needed) {
        capacity <<= 1;
    }
    network->ReserveStates(static_cast<StateId>(capacity));
    fst::Union(network.get(), *member->network);
    check_network(*network, "Union");
}

Network* Builder::build(bool optimise)
{
    setProperties();
    {
        detail::EpsilonOutputsAsAcceptor const acceptor(current->network);
        determinize();
        if (optimise) {
            setProperties();
            if (acceptor.active()) {
                detail::minimize_in_transducer_order(*current->network);
            } else {
                minimize();
            }
            setProperties();
            removeEpsilon();
        }
    }
    setProperties();
    return current->network.get();
}

// The determinisation work a rule's budget allows, per state of the budget.
constexpr std::int64_t subset_states_per_state = 8;

void Builder::determinize()
{
    auto& network = current_network();
    auto result = newNetwork();
    fst::DeterminizeOptions<Arc> const options(builder_delta, Arc::Weight::Zero(), fst::kNoStateId, 1);
    auto const budget = state_budget();
    if (budget >= max_repetition_states) {
        fst::Determinize(network, result.get(), options);
    } else {
        // Under a budget (one rule's network) the subsets are bounded too: a
        // few thousand states of nested optional repetitions determinise into
        // subsets of thousands of states each, minutes and gigabytes of work
        // for a network that itself stays small. A network that is
        // deterministic already reads each state and arc once: only the work
        // beyond that counts, up to subsets of a few states for each state
        // the budget allows (about a second).
        std::int64_t size = network.NumStates();
        for (StateId state = 0; state < network.NumStates(); ++state) {
            size += static_cast<std::int64_t>(network.NumArcs(state));
        }
        auto const spent = std::make_shared<detail::DeterminizeWork>(budget * subset_states_per_state + size);
        fst::Determinize(detail::CountedNetwork(network, spent), result.get(), options);
        if (spent->exhausted()) {
            throw std::runtime_error("ERROR: The network would hold more than " + std::to_string(budget) + " states");
        }
    }
    check_network(*result, "Determinize");
    current->network = std::move(result);
}

void Builder::minimize()
{
    auto& network = current_network();
    fst::Minimize(&network, static_cast<fst::MutableFst<Arc>*>(nullptr), builder_delta);
    check_network(network, "Minimize");
}

void Builder::removeEpsilon()
{
    remove_epsilon(current_network(), "RmEpsilon");
}

void Builder::reverse()
{
    auto& network = current_network();
    auto result = newNetwork();
    fst::Reverse(network, result.get());
    check_network(*result, "Reverse");
    current->network = std::move(result);
}

bool Builder::two_members(char const* operation)
{
    auto* group = current != nullptr ? current->parent : nullptr;
    if (group != nullptr && group->children.size() == 2) {
        return true;
    }
    std::cout << "Warning : FstBuilderCommands : " << operation << " : Only works on a group of 2 networks."
              << std::flush;
    return false;
}

void Builder::intersect()
{
    if (!two_members("intersect")) {
        return;
    }
    auto* group = current->parent;
    auto result = on_sorted_copies(*group->children[0]->network, *group->children[1]->network, newNetwork(),
                                   "Intersect", [](Network const& a, Network const& b, Network* out) {
                                       fst::Intersect(a, b, out, fst::IntersectOptions(true));
                                   });
    // Like compose: the result is the group's third member.
    push(group)->network = std::move(result);
}

void Builder::compose()
{
    if (!two_members("compose")) {
        return;
    }
    auto* group = current->parent;
    remove_member_epsilons(*group);
    push(group)->network = on_sorted_copies(
        *group->children[0]->network, *group->children[1]->network, newNetwork(), "Compose",
        [](Network const& a, Network const& b, Network* out) { fst::Compose(a, b, out, fst::ComposeOptions(true)); });
}

void Builder::difference()
{
    if (!two_members("difference")) {
        return;
    }
    auto* group = current->parent;
    remove_member_epsilons(*group);
    auto subtracted = newNetwork();
    fst::Determinize(*group->children[1]->network, subtracted.get());
    check_network(*subtracted, "Determinize");
    auto result = on_sorted_copies(*group->children[0]->network, *subtracted, newNetwork(), "Difference",
                                   [](Network const& a, Network const& b, Network* out) {
                                       fst::Difference(a, b, out, fst::DifferenceOptions(true));
                                   });
    push();
    current->network = std::move(result);
}

void Builder::replace(std::string const& label_text)
{
    if (!two_members("replace")) {
        return;
    }
    auto* group = current->parent;
    remove_member_epsilons(*group);
    current = push(group);
    Network const root_network(*group->children[0]->network);
    Network const inserted(*group->children[1]->network);
    std::vector<std::pair<Label, fst::Fst<Arc> const*>> networks{{1, &root_network}};
    // A text missing from the table names no arc: nothing is replaced. (The
    // table's missing-symbol value is OpenFst's no-label value, which is kept
    // out of its calls.)
    auto const key = lower->Find(label_text);
    if (key != fst::kNoSymbol) {
        networks.emplace_back(static_cast<Label>(key), &inserted);
    }
    auto result = newNetwork();
    fst::Replace(networks, result.get(), fst::ReplaceFstOptions<Arc>(1, true));
    check_network(*result, "Replace");
    current->network = std::move(result);
}

RelabelPairs merge_tables(fst::SymbolTable& target, fst::SymbolTable const& source)
{
    // Every symbol of the source in key order (a source with gaps in its
    // keys is merged whole, not up to the first gap).
    std::vector<std::pair<std::int64_t, std::string>> symbols;
    symbols.reserve(source.NumSymbols());
    for (auto const& item : source) {
        symbols.emplace_back(item.Label(), item.Symbol());
    }
    std::sort(symbols.begin(), symbols.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    RelabelPairs pairs;
    pairs.reserve(symbols.size());
    for (auto const& [key, text] : symbols) {
        pairs.emplace_back(static_cast<Label>(key), detail::key_of(target, text));
    }
    return pairs;
}

} // namespace nox::afst
