// The builder's stack machine: items, rules, groups, arcs, symbols,
// finality, repetition and ready networks.

#include "core-afst/src/builder.hpp"

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <fst/closure.h>
#include <fst/relabel.h>

#include "core-afst/src/builder_internal.hpp"
#include "core-afst/src/log_hook.hpp"
#include "core-afst/src/network_algorithms.hpp"
#include "core-afst/src/state_budget.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"

namespace nox::afst {

using detail::concat_into;
using detail::exit_state;
using detail::key_of;
using detail::mark_exit_final;
using detail::one;
using detail::single_exit;

namespace {

char const* const range_message = "ERROR: first range should be bigger then the second value";
char const* const repetition_message = "ERROR: Invalid iterator type or range";

std::shared_ptr<fst::SymbolTable> new_table(char const* name)
{
    return std::make_shared<fst::SymbolTable>(name);
}

} // namespace

Builder::Builder()
{
    apply_openfst_settings();
    clear();
}

// Starts again with one root and two fresh tables. "eps" is added first and so takes key 0, the
// label OpenFst treats as epsilon; "EPS" takes key 1. Both tables get the texts in the same order,
// so their keys agree.
void Builder::clear()
{
    stack.clear();
    // add_root takes current as the parent, so it must be null here or the new root would point at
    // an item that stack.clear() has just released.
    current = nullptr;
    add_root();
    lower = new_table("lower");
    upper = new_table("upper");
    lower->AddSymbol("eps");
    upper->AddSymbol("eps");
    lower->AddSymbol("EPS");
    upper->AddSymbol("EPS");
}

void Builder::add_root()
{
    stack.push_back(make_item(current));
    current = stack.back().get();
}

std::shared_ptr<Network> Builder::newNetwork()
{
    return newNetwork(nullptr);
}

std::shared_ptr<Network> Builder::newNetwork(Network const* network)
{
    auto copy = network != nullptr ? std::make_shared<Network>(*network) : std::make_shared<Network>();
    attach_tables(*copy);
    return copy;
}

// Children are owned through shared_ptr, while parent is a plain pointer back up. A fresh network
// gets one start state, which is why closing_concat_group reads a count above 1 as "something was
// added".
std::shared_ptr<stack_item> Builder::make_item(stack_item* parent, std::shared_ptr<Network> network)
{
    if (!network) {
        // Without tables: see attach_tables.
        network = std::make_shared<Network>();
        network->SetStart(network->AddState());
    }
    auto item = std::make_shared<stack_item>();
    item->network = std::move(network);
    item->parent = parent;
    return item;
}

Network& Builder::current_network()
{
    if (current == nullptr || !current->network) {
        throw_exception("No current network.");
    }
    return *current->network;
}

void Builder::open_rule()
{
    current = stack.back().get();
    push();
}

void Builder::push()
{
    if (current == nullptr) {
        throw_exception("No current item.");
    }
    current->children.push_back(make_item(current));
    current = current->children.back().get();
}

stack_item* Builder::push(stack_item* item)
{
    if (item == nullptr) {
        throw_exception("No item to push under.");
    }
    item->children.push_back(make_item(item));
    return item->children.back().get();
}

// Removes the last child of current's parent, then steps to the previous sibling, or to the parent
// if none is left: with children A and B and current B, one pop leaves A current and a second
// leaves the parent. The parent is read first because removing the child may free the current
// item.
void Builder::pop()
{
    auto* parent = current != nullptr ? current->parent : nullptr;
    if (parent == nullptr) {
        throw_exception("To many pops.");
    }
    parent->children.pop_back();
    current = parent->children.empty() ? parent : parent->children.back().get();
}

// Ends a concat group if current is one: a group that gained states goes to append2ParentNode, one
// still holding just its start state is dropped. Answers whether current was such a group.
bool Builder::closing_concat_group()
{
    if (current == nullptr || !current->concat_group) {
        return false;
    }
    if (current->network->NumStates() > 1) {
        append2ParentNode();
    } else {
        pop();
    }
    return true;
}

void Builder::append2ParentNode()
{
    auto* parent = current != nullptr ? current->parent : nullptr;
    // Only a sole child is folded into its parent; with siblings nothing changes and current stays
    // on the group.
    if (parent == nullptr || parent->children.size() != 1) {
        return;
    }
    mark_exit_final(*parent->network);
    mark_exit_final(*current->network);
    concat_into(*parent->network, *current->network);
    pop();
}

// Joins the last two siblings by position: B is appended to the network of A, then pop() drops B
// and leaves A current.
void Builder::concat()
{
    auto* parent = current != nullptr ? current->parent : nullptr;
    if (parent == nullptr || parent->children.size() < 2) {
        return;
    }
    auto const count = parent->children.size();
    concat_into(*parent->children[count - 2]->network, *parent->children[count - 1]->network);
    pop();
}

void Builder::close_rule()
{
    closing_concat_group();
    set_final();
}

void Builder::open_group()
{
    closing_concat_group();
    set_final();
    push();
}

// Finishes the operand under way and opens the next one beside it. The text is stored on the
// parent, so it holds for the whole group and the last separator wins; orit and unorderit read it
// there.
void Builder::separator(std::string const& text)
{
    closing_concat_group();
    set_final();
    // Read only now, since closing_concat_group may have moved current up a level.
    auto* parent = current->parent;
    if (parent == nullptr) {
        throw_exception("A separator needs an open group.");
    }
    parent->_separator_type = text;
    current = push(parent);
}

// Stores for example "unordered:adjacent"; unorderit compares the first nine characters. Another
// kind is ignored without an error and opens no operand.
void Builder::unordered_separator(std::string const& kind)
{
    if (kind == "adjacent" || kind == "shortest" || kind == "longest") {
        separator("unordered:" + kind);
    }
}

bool Builder::orit()
{
    return current != nullptr && current->parent != nullptr && current->parent->_separator_type == "union";
}

bool Builder::unorderit()
{
    return current != nullptr && current->parent != nullptr &&
           current->parent->_separator_type.compare(0, 9, "unordered") == 0;
}

// current keeps pointing at the same item, which may now be the first. concat goes by position, so
// a concat after this joins the two in their new order.
void Builder::swap()
{
    auto* parent = current != nullptr ? current->parent : nullptr;
    if (parent != nullptr && parent->children.size() == 2) {
        std::swap(parent->children[0], parent->children[1]);
    }
}

void Builder::invert()
{
    std::swap(lower, upper);
}

// Adds one state and answers the old exit and the new state, between which the caller puts its
// arc. The exit is found before AddState, so the new state cannot be taken for it.
std::pair<StateId, StateId> Builder::extend_chain()
{
    auto& network = current_network();
    if (network.NumStates() == 0) {
        network.SetStart(network.AddState());
    }
    auto const source = exit_state(network);
    return {source, network.AddState()};
}

// Adds one arc at the end of the chain, lower text as input label and upper text as output label.
// With read-only tables both texts must already be there, otherwise the call throws.
void Builder::pushArc(std::string const& lower_text, std::string const& upper_text)
{
    if (!read_only_tables) {
        pushUtf8Arc(lower_text, upper_text);
        return;
    }
    // The new state stays even when a text is missing (the builder is
    // discarded after an error anyway).
    auto const [source, target] = extend_chain();
    auto const lower_key = lower->Find(lower_text);
    if (lower_key == fst::kNoSymbol) {
        throw std::runtime_error("ERROR: afst:builder::pushArc (lower) table is read only and label is not found[" +
                                 lower_text + "]");
    }
    auto const upper_key = upper->Find(upper_text);
    if (upper_key == fst::kNoSymbol) {
        throw std::runtime_error("ERROR: afst:builder::pushArc (upper) table is read only and label is not found[" +
                                 upper_text + "]");
    }
    current->network->AddArc(source, Arc(static_cast<Label>(lower_key), static_cast<Label>(upper_key), one(), target));
}

void Builder::pushArc(std::string const& text)
{
    pushArc(text, text);
}

void Builder::pushUtf8Arc(std::string const& lower_text, std::string const& upper_text)
{
    auto const [source, target] = extend_chain();
    auto const output = key_of(*upper, upper_text);
    auto const input = key_of(*lower, lower_text);
    current->network->AddArc(source, Arc(input, output, one(), target));
}

// The labels are converted before the chain grows, so a conversion that throws leaves the network
// as it was.
void Builder::pushArcIDs(std::int64_t const& input_label, std::int64_t const& output_label)
{
    auto const input = to_label(input_label);
    auto const output = to_label(output_label);
    auto const [source, target] = extend_chain();
    current->network->AddArc(source, Arc(input, output, one(), target));
}

// Joins two existing states and adds none, so unlike the pushArc calls it can build branches and
// loops.
void Builder::addArc(StateId from, StateId to, std::string const& lower_text, std::string const& upper_text)
{
    auto& network = current_network();
    if (from < 0 || to < 0 || from >= network.NumStates() || to >= network.NumStates()) {
        std::ostringstream message;
        message << "addArc: no state " << (from < 0 || from >= network.NumStates() ? from : to) << " in the network";
        throw nox::Exception(message);
    }
    auto const output = key_of(*upper, upper_text);
    auto const input = key_of(*lower, lower_text);
    network.AddArc(from, Arc(input, output, one(), to));
}

void Builder::push_lable(std::string const& text)
{
    key_of(*lower, text);
    key_of(*upper, text);
}

void Builder::push_upper_lable(std::string const& text)
{
    key_of(*upper, text);
}

void Builder::push_lower_lable(std::string const& text)
{
    key_of(*lower, text);
}

void Builder::addEpsilon()
{
    key_of(*lower, "eps");
    key_of(*upper, "eps");
}

void Builder::set_final()
{
    mark_exit_final(current_network());
}

void Builder::set_final(StateId state)
{
    auto& network = current_network();
    if (state < 0 || state >= network.NumStates()) {
        std::ostringstream message;
        message << "set_final: no state " << state << " in the network";
        throw nox::Exception(message);
    }
    network.SetFinal(state, one());
}

// set_final comes first because OpenFst's closure links final states back to the start; without a
// final state there would be nothing to repeat.
void Builder::closure(group_modifiers_type kind)
{
    set_final();
    auto& network = current_network();
    switch (kind) {
    case star:
        fst::Closure(&network, fst::CLOSURE_STAR);
        check_network(network, "Closure");
        // OpenFst's star adds a final start state as the highest-numbered
        // state; give the network its single exit back.
        single_exit(network);
        break;
    case plus:
        fst::Closure(&network, fst::CLOSURE_PLUS);
        check_network(network, "Closure");
        break;
    case optional:
        // The counted form replaces current->network, so the reference `network` must not be used
        // after this call.
        closure(0u, 1u);
        break;
    default:
        break;
    }
}

void Builder::closure(std::uint32_t count)
{
    closure(count, count);
}

// Lays copies of the network end to end, each exit joined to the next start by an epsilon arc, and
// makes an exit final if the number of passes up to it lies within the range. The limits are
// checked first and throw before the network changes.
void Builder::closure(std::uint32_t minimum, std::uint32_t maximum)
{
    if (maximum < minimum) {
        throw std::runtime_error(range_message);
    }
    if (maximum > max_repetition_count) {
        throw std::runtime_error(repetition_message);
    }
    // Refused before anything changes; single_exit below may add one state
    // and one arc. Arcs count as well as states: a wide group has few states
    // and one arc per member, each copied `maximum` times.
    auto const projected = (static_cast<std::int64_t>(current_network().NumStates()) + 1) * maximum;
    // Computed in 64 bits so that the product is not cut short: 4 states repeated 3 times count as
    // (4 + 1) * 3 = 15.
    if (projected > max_repetition_states) {
        throw std::runtime_error(repetition_message);
    }
    auto const budget = state_budget();
    if (projected > budget) {
        throw std::runtime_error("ERROR: The network would hold more than " + std::to_string(budget) + " states");
    }
    {
        Network const& network = current_network();
        // The 2 stands for the state and the arc single_exit may add. With 4 states and 3 arcs the
        // size is 6 + 3 = 9, and three passes count as 27.
        std::int64_t size = static_cast<std::int64_t>(network.NumStates()) + 2;
        for (StateId s = 0; s < network.NumStates(); ++s) {
            size += static_cast<std::int64_t>(network.NumArcs(s));
        }
        if (size * maximum > max_repetition_states) {
            throw std::runtime_error(repetition_message);
        }
    }
    set_final();
    // The copies below count on one exit that is the only final state.
    single_exit(current_network());
    // Taken after single_exit, which may change the state count. `once` refers to the network
    // current holds, so that network must stay in place until the copying is done.
    Network const& once = *current->network;
    auto const size = once.NumStates();
    auto const start = once.Start();
    // A plain copy: tables stay as the network has them (see attach_tables).
    auto repeated = std::make_shared<Network>(once);
    std::vector<StateId> accepting;
    // Zero passes are allowed, so the start itself has to accept.
    if (minimum == 0 && start != fst::kNoStateId) {
        accepting.push_back(start);
    }
    if (start != fst::kNoStateId && maximum > 1) {
        // Copy i takes the states i * size to (i + 1) * size - 1; the exit of
        // copy i - 1 loses its finality to an epsilon arc (carrying its final
        // weight) to the start of copy i. The network is the one appending
        // the copies one by one with OpenFst's concatenation gives, built
        // without rescanning what is already there.
        repeated->ReserveStates(size * static_cast<StateId>(maximum));
        // For 2 to 4 passes over 3 states, i = 1 links exit 2 to the second copy and records
        // nothing; i = 2 and i = 3 record the exits 5 and 8. The last exit, 11, becomes final
        // after the loop.
        for (std::uint32_t i = 1; i < maximum; ++i) {
            StateId const offset = size * static_cast<StateId>(i);
            StateId const previous_exit = offset - 1;
            if (i >= minimum) {
                accepting.push_back(previous_exit);
            }
            for (StateId s = 0; s < size; ++s) {
                auto const added = repeated->AddState();
                // Read from `once`, because the first copy inside `repeated` has lost its finality
                // by the second round.
                repeated->SetFinal(added, once.Final(s));
                repeated->ReserveArcs(added, once.NumArcs(s));
                for (fst::ArcIterator<Network> arcs(once, s); !arcs.Done(); arcs.Next()) {
                    Arc arc = arcs.Value();
                    arc.nextstate += offset;
                    repeated->AddArc(added, arc);
                }
            }
            // Taking the finality away keeps the network from accepting after too few passes. With
            // i = 2, size 3 and start 0 the link runs from state 5 to state 6.
            auto const weight = repeated->Final(previous_exit);
            if (weight != Arc::Weight::Zero()) {
                repeated->SetFinal(previous_exit, Arc::Weight::Zero());
                repeated->AddArc(previous_exit, Arc(0, 0, weight, start + offset));
            }
        }
    }
    mark_exit_final(*repeated);
    // Done after the loop, because the loop clears the finality of the exits it links.
    for (auto const state : accepting) {
        repeated->SetFinal(state, one());
    }
    current->network = std::move(repeated);
}

namespace {

// An empty or non-numeric piece makes stoul throw std::invalid_argument, a value past 32 bits
// gives std::out_of_range; neither is a std::runtime_error. Where unsigned long has 64 bits, "-1"
// wraps to a huge value and is refused here too.
std::uint32_t repetition_count(std::string const& piece)
{
    auto const value = std::stoul(piece);
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw std::out_of_range("stoul");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

// "+", "*" and "?" set by_kind and a kind; "3" gives minimum and maximum 3; "2,5" gives 2 and 5;
// "5,2" and "1,2,3" are refused. No network is needed for these checks.
Repetition parse_repetition(std::string const& modifier)
{
    Repetition repetition;
    if (modifier == "+" || modifier == "*" || modifier == "?") {
        repetition.by_kind = true;
        repetition.kind = modifier == "+" ? Builder::plus : modifier == "*" ? Builder::star : Builder::optional;
        return repetition;
    }
    auto const pieces = nox::string::split_vector(modifier, ',', false);
    if (pieces.size() == 1) {
        repetition.minimum = repetition.maximum = repetition_count(pieces[0]);
    } else if (pieces.size() == 2) {
        repetition.minimum = repetition_count(pieces[0]);
        repetition.maximum = repetition_count(pieces[1]);
        if (repetition.maximum < repetition.minimum) {
            throw std::runtime_error(range_message);
        }
    } else {
        throw std::runtime_error(repetition_message);
    }
    if (repetition.maximum > max_repetition_count) {
        throw std::runtime_error(repetition_message);
    }
    return repetition;
}

void Builder::closure_modifier(std::string const& modifier)
{
    auto const repetition = parse_repetition(modifier);
    if (repetition.by_kind) {
        closure(repetition.kind);
    } else {
        closure(repetition.minimum, repetition.maximum);
    }
}

namespace {

// Moves a network with its own tables over to the builder's keys, changing its arcs in place. A
// side without a symbol table has no pairs, and Relabel leaves labels without a pair unchanged.
void relabel_into_tables(Builder& builder, Network& network)
{
    RelabelPairs output_pairs;
    RelabelPairs input_pairs;
    if (network.OutputSymbols() != nullptr) {
        output_pairs = merge_tables(*builder.upper, *network.OutputSymbols());
    }
    if (network.InputSymbols() != nullptr) {
        input_pairs = merge_tables(*builder.lower, *network.InputSymbols());
    }
    // A network from elsewhere may claim an arc order its arcs lack.
    detail::forget_arc_order(network);
    fst::Relabel(&network, input_pairs, output_pairs);
    check_network(network, "Relabel");
}

} // namespace

// Adds the network under the first root and makes it current, wherever current was before. The
// passed object itself is relabelled, so a caller that keeps a pointer to it sees the new labels.
void Builder::push_network(std::shared_ptr<Network> network)
{
    if (!network) {
        throw_exception("push_network without a network.");
    }
    relabel_into_tables(*this, *network);
    auto* root = stack.front().get();
    root->children.push_back(make_item(root, std::move(network)));
    current = root->children.back().get();
}

// Adds the network below the current item and leaves current there, so several calls in a row
// collect siblings.
void Builder::push_network_inplace(std::shared_ptr<Network> network)
{
    if (!network) {
        throw_exception("push_network_inplace without a network.");
    }
    if (current == nullptr) {
        throw_exception("No current item.");
    }
    relabel_into_tables(*this, *network);
    current->children.push_back(make_item(current, std::move(network)));
}

void Builder::applyUnion(std::int32_t first)
{
    foreach_child(this, union_networks, first);
}

// OpenFst gives the network its own copy of each table, so symbols added to the builder later are
// missing from it until the tables are attached again.
void Builder::attach_tables(Network& network) const
{
    network.SetInputSymbols(lower.get());
    network.SetOutputSymbols(upper.get());
}

void Builder::setProperties()
{
    auto& network = current_network();
    // Clears the acceptor bit without setting its opposite: the property becomes unknown and
    // OpenFst works it out from the arcs when asked.
    network.SetProperties(0, fst::kAcceptor);
    // The input-label-sorted bit states what the arcs are; they are not
    // reordered (lookup result order follows arc order). A bit set without
    // sorted arcs makes OpenFst's sorted matchers miss paths, its debug
    // checks abort and its tools reject the file.
    detail::state_input_label_order(network);
    attach_tables(network);
}

// Returns the network the current item holds, not a duplicate, so arcs pushed onto this item later
// appear in it too.
std::shared_ptr<Network> Builder::simple_copy()
{
    setProperties();
    return current->network;
}

void Builder::set_lower_table(std::shared_ptr<fst::SymbolTable> table)
{
    lower = std::move(table);
}

void Builder::set_upper_table(std::shared_ptr<fst::SymbolTable> table)
{
    upper = std::move(table);
}

void Builder::set_read_only_tables(bool flag)
{
    read_only_tables = flag;
}

// Callers rely on this not returning: several use the pointer they tested right after the check.
void Builder::throw_exception(std::string const& message) const
{
    throw std::runtime_error("AFST Builder fatal error:" + message);
}

} // namespace nox::afst
