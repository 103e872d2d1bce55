#pragma once
// The stack-machine network builder.
//
// A caller opens one rule after another, appends arcs, opens groups,
// separates their members, closes them with an optional repetition, closes
// the rule, and finally unions all rules and builds the network. The partial
// networks live in a tree of stack items: the roots hold the rules, a group's
// node holds its members, and `current` is the item that receives arcs.
//
// Conventions every operation relies on: a network the builder opens starts
// at state 0; arcs appended in a chain leave the highest-numbered state (the
// exit) and enter a state added for them; an exit is made final (weight 0)
// right before the network is combined, repeated or finished; every arc the
// builder adds has weight 0.
//
// Symbol tables: the builder's `lower` (input side) and `upper` (output
// side) number their symbols from 0 without gaps, "eps" 0 and "EPS" 1. The
// networks of the tree's items carry no tables while they are built; the
// builder attaches its tables when a network is handed out or worked on by
// whole-network operations (setProperties, simple_copy, build, newNetwork,
// the writers and printers). A table shared with networks is copied whole
// by OpenFst on its next new symbol, so tables attached to every item would
// make a lexicon with many distinct symbols quadratic to build.
//
// A builder is used by one thread at a time.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fst/fst.h>
#include <fst/symbol-table.h>

#include "core-afst/src/network.hpp"

namespace nox::afst {

// The largest count a counted repetition ({n} or {n,m}) may have. The
// repeated network holds `maximum` copies in a row, so a count from an
// untrusted rule source would otherwise set the size of the network (and
// the compile time); larger counts are refused with the repetition error
// "ERROR: Invalid iterator type or range". Checkers of rule sources may
// refuse earlier against the same limit.
constexpr std::uint32_t max_repetition_count = 10000;
// The most states and arcs one counted repetition may produce (copies times
// the states and arcs of the repeated network, plus the exit state and arc
// each copy may get). The count limit alone does not bound nested
// repetitions: ((a{10000}){10000}) would ask for 10^8 states, nor wide
// groups: (c1|...|c5000){10000} has two states but 5 * 10^7 arcs. Larger
// results are refused with the same repetition error.
constexpr std::int64_t max_repetition_states = 4'000'000;
// The most members an unordered group may have. Its network is the union of
// every order of the members (n! orders: 5040 for 7, growing by n), so
// larger groups are refused with "ERROR: An unordered group holds more than 7
// members"; so is a group whose orders would hold more than
// max_repetition_states states ("ERROR: An unordered group is too large").
constexpr std::size_t max_unordered_members = 7;

// One node of the builder's tree.
struct stack_item {
    std::shared_ptr<Network> network;
    // The rules under a root, the members of a group under the group's node,
    // a single pending item otherwise.
    std::vector<std::shared_ptr<stack_item>> children;
    stack_item* parent = nullptr;
    // How the children combine: empty, "union", or "unordered:" followed by
    // "adjacent", "shortest" or "longest".
    std::string _separator_type;
    // The item that collects what follows a closed group; appended to its
    // parent (or dropped when empty) by the next open_group, separator,
    // close_group or close_rule.
    bool concat_group = false;
};

using RelabelPairs = std::vector<std::pair<Label, Label>>;

class Builder {
public:
    enum group_modifiers_type : int { star = 0, plus = 1, optional = 2 };

    Builder();
    // The tree's items point to their parents and `current` into the tree:
    // a builder moves, it is not copied.
    Builder(Builder const&) = delete;
    Builder& operator=(Builder const&) = delete;
    Builder(Builder&&) = default;
    Builder& operator=(Builder&&) = default;

    // --- stack machine -------------------------------------------------
    void clear();
    void add_root();
    std::shared_ptr<Network> newNetwork();
    std::shared_ptr<Network> newNetwork(Network const* network);
    void open_rule();
    void close_rule();
    void push();
    stack_item* push(stack_item* item);
    void pop();
    void open_group();
    void separator(std::string const& text);
    void unordered_separator(std::string const& kind);
    bool closing_concat_group();
    void append2ParentNode();
    void concat();
    bool orit();
    bool unorderit();
    void swap();
    void invert();

    // --- arcs and symbols ------------------------------------------------
    void pushArc(std::string const& lower_text, std::string const& upper_text);
    void pushArc(std::string const& text);
    void pushUtf8Arc(std::string const& lower_text, std::string const& upper_text);
    // Labels are 32-bit patterns (encoded values such as 0x80000000 pass);
    // 0xFFFFFFFF is refused (OpenFst's no-label value).
    void pushArcIDs(std::int64_t const& input_label, std::int64_t const& output_label);
    void addArc(StateId from, StateId to, std::string const& lower_text, std::string const& upper_text);
    void push_lable(std::string const& text);
    void push_upper_lable(std::string const& text);
    void push_lower_lable(std::string const& text);
    void addEpsilon();

    void set_final();
    void set_final(StateId state);

    // --- repetition --------------------------------------------------------
    void closure(group_modifiers_type kind);
    void closure(std::uint32_t count);
    // From `minimum` to `maximum` copies in a row, in time linear in the
    // result. Throws std::runtime_error "ERROR: first range should be bigger
    // then the second value" when maximum < minimum, and "ERROR: Invalid
    // iterator type or range" when maximum > max_repetition_count (or the
    // copies would not fit OpenFst's state numbers).
    void closure(std::uint32_t minimum, std::uint32_t maximum);
    // "+", "*", "?", a count "n" or a range "n,m" (see parse_repetition).
    void closure_modifier(std::string const& modifier);

    // --- ready networks ----------------------------------------------------
    void push_network(std::shared_ptr<Network> network);
    void push_network_inplace(std::shared_ptr<Network> network);
    void applyUnion(std::int32_t first);

    void setProperties();
    std::shared_ptr<Network> simple_copy();
    void set_lower_table(std::shared_ptr<fst::SymbolTable> table);
    void set_upper_table(std::shared_ptr<fst::SymbolTable> table);
    void set_read_only_tables(bool flag);
    [[noreturn]] void throw_exception(std::string const& message) const;

    // --- groups and whole networks ------------------------------------------
    void close_group(std::string const& modifier);
    void union_groups();
    // Determinises, and with `optimise` minimises and removes epsilons; the
    // network stays owned by the current item.
    Network* build(bool optimise);
    void determinize();
    void minimize();
    void removeEpsilon();
    void reverse();
    // Two-member operations on the group of the current item.
    void intersect();
    void compose();
    void difference();
    void replace(std::string const& label_text);

    // --- files and streams ---------------------------------------------------
    bool write(std::string const& file_name);
    bool write(std::ostream& stream, fst::FstWriteOptions const& options);
    void write(std::ostream& stream);
    bool save(std::string const& file_name);
    bool raw_save(std::string const& file_name);
    bool read(std::string const& file_name);
    bool read_fst(std::string const& file_name);

    // --- printers (standard output) -------------------------------------------
    void print_stack(std::string const& title);
    void print_stack_item(std::int32_t depth, std::shared_ptr<stack_item> const& item);
    void print_upper(std::string const& title);
    void print_lower(std::string const& title);

    // The roots; after clear exactly one.
    std::vector<std::shared_ptr<stack_item>> stack;
    stack_item* current = nullptr;
    std::shared_ptr<fst::SymbolTable> lower;
    std::shared_ptr<fst::SymbolTable> upper;
    bool read_only_tables = false;

private:
    // An item under `parent` holding `network`, or a fresh one-state network.
    std::shared_ptr<stack_item> make_item(stack_item* parent, std::shared_ptr<Network> network = nullptr);
    void attach_tables(Network& network) const;
    Network& current_network();
    // Adds the next state of the current network's chain: (its exit before,
    // the new state).
    std::pair<StateId, StateId> extend_chain();
    bool two_members(char const* operation);
};

// A repetition text as closure_modifier reads it: "+", "*" and "?" name a
// closure kind; otherwise a count "n" or a range "n,m" of unsigned decimal
// numbers.
struct Repetition {
    bool by_kind = false;
    Builder::group_modifiers_type kind = Builder::star;
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
};
// Reads a repetition text without touching any network. Throws
// std::runtime_error "ERROR: Invalid iterator type or range" (more than two
// comma pieces, or a count above max_repetition_count), "ERROR: first range should be bigger then the second value"
// (a range whose second number is below the first), std::invalid_argument
// "stoul" (a piece that is no number) and std::out_of_range "stoul" (a number
// beyond 32 bits).
Repetition parse_repetition(std::string const& modifier);

// Per-member callback: the network being assembled and one member.
using MemberCallback = std::function<void(std::shared_ptr<Network>, std::shared_ptr<stack_item> const&)>;

// Calls the callback with every member of the current item's group, leaves
// the first member current holding the assembled network, optimises it and
// gives it a single exit.
void foreach_group(Builder* builder, std::shared_ptr<Network> network, MemberCallback const& callback);
// Calls the callback with the members from index `first` on, then leaves the
// member at `first` current holding the assembled network.
void foreach_child(Builder* builder, MemberCallback const& callback, std::int32_t first);
// Adds the member's network to `network` by union (a member with at most one
// state adds nothing).
void union_networks(std::shared_ptr<Network> network, std::shared_ptr<stack_item> const& member);
// Adds every text of `source` missing from `target`; answers the pairs
// (source key, target key) for relabelling.
RelabelPairs merge_tables(fst::SymbolTable& target, fst::SymbolTable const& source);
void print_symbol_table(std::string const& title, fst::SymbolTable const& table);

} // namespace nox::afst
