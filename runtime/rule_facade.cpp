/*
 * Builds the in-memory form of a stored rule and decides cheaply whether a sentence is worth
 * matching against it. make_rule picks one of two facades from the rule's attributes; the shared
 * base constructor loads the prefilter and the rule network, lays out the arcs of both and derives
 * the start labels. is_candidate tests those labels first and walks the prefilter only when one of
 * them is in the sentence. Each derived facade adds its own start filter, read from the prefilter
 * row's JSON or taken from the first content label of the flattened chain.
 */
#include "runtime/rule_facade.hpp"

#include "core-afst/src/afst.hpp"
#include "core-afst/src/network_rows.hpp"
#include "document/annotation.hpp"
#include "foundation/environment.hpp"
#include "foundation/exception.hpp"
#include "runtime/id_stream.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace nox {

namespace {

// SQLite gives a null or empty name for a database without a file, such as one in memory, so both
// cases need the fallback text.
std::string database_name(std::shared_ptr<sqlite3> const& db)
{
    char const* const file = db != nullptr ? sqlite3_db_filename(db.get(), "main") : nullptr;
    return file != nullptr && *file != '\0' ? file : "an unnamed database";
}

// The wording " of " directly before the file name is what without_database_name in
// rule_filing.cpp searches for and cuts out, so the two must change together.
[[noreturn]] void unreadable_row(std::shared_ptr<sqlite3> const& db, std::string const& key)
{
    std::ostringstream message;
    message << "The row \"" << key << "\" of " << database_name(db) << " is missing or holds no readable network.";
    throw Exception(message);
}

std::shared_ptr<afst::AFst> load_automaton(std::shared_ptr<sqlite3> const& db, std::string const& key,
                                           std::shared_ptr<afst::Network> network)
{
    // Stopping here on a null network lets the base constructor dereference the automaton's
    // network without a test of its own.
    if (network == nullptr) {
        unreadable_row(db, key);
    }
    return std::make_shared<afst::AFst>(std::move(network));
}

// The labels leaving the prefilter's start state.
StartLabels start_labels_of(matcher::RuleGraph const& graph, afst::AFst const& automaton)
{
    StartLabels start;
    auto const state = graph.start();
    if (state < 0) {
        return start;
    }
    // A final start state accepts before an arc is taken. The labels then stay empty, so
    // is_candidate has to look at `always` before it tests them.
    if (automaton.is_final(state)) {
        start.always = true;
        return start;
    }
    for (matcher::ArcCursor arcs(graph, state); !arcs.done(); arcs.next()) {
        start.labels.push_back(afst::label_bits(arcs.value().ilabel));
    }
    // Sorting brings equal labels together for unique: arcs labelled 7, 3, 7 leave 3, 7. Two arcs
    // with one label therefore still count as a single start label in the constructor.
    std::sort(start.labels.begin(), start.labels.end());
    start.labels.erase(std::unique(start.labels.begin(), start.labels.end()), start.labels.end());
    // Follow single arcs to the first final state (a bounded walk: a cycle
    // or a longer chain is no path here).
    constexpr std::size_t longest_path = 64;
    // With an arc 5 from the start to state 1, an arc 9 from there to state 2, and state 2 final,
    // the path becomes 5, 9.
    for (auto at = state; start.path.size() < longest_path;) {
        std::size_t count = 0;
        matcher::RuleGraph::Arc const* const arcs = graph.arcs(at, count);
        if (count != 1) {
            break;
        }
        start.path.push_back(afst::label_bits(arcs[0].ilabel));
        at = arcs[0].nextstate;
        if (automaton.is_final(at)) {
            return start;
        }
    }
    // A fork, a state without arcs or the length limit ends up here. The partial path is dropped,
    // so a non-empty path leads all the way to a final state.
    start.path.clear();
    return start;
}

// The prefilter walk's stack: its first 50 entries in place (uninitialised
// until pushed), deeper ones in a vector made only when needed, so an
// ordinary walk allocates nothing.
class PrefilterStack {
public:
    struct Entry {
        matcher::RuleGraph::Arc const* arcs;
        std::size_t count;
        std::size_t next;
    };

    bool empty() const { return size_ == 0; }
    // With 50 entries the top is local_[49]; the 51st is the first in deeper_. The stack must not
    // be empty, and a push may move the entries of deeper_, so the reference must not be used
    // after one.
    Entry& top() { return size_ <= in_place ? local_[size_ - 1] : deeper_.back(); }
    void push(matcher::RuleGraph const& graph, std::int32_t state)
    {
        Entry entry{nullptr, 0, 0};
        entry.arcs = graph.arcs(state, entry.count);
        if (size_ < in_place) {
            local_[size_] = entry;
        } else {
            deeper_.push_back(entry);
        }
        ++size_;
    }
    void pop()
    {
        if (size_ > in_place) {
            deeper_.pop_back();
        }
        --size_;
    }

private:
    static constexpr std::size_t in_place = 50;
    Entry local_[in_place];
    std::size_t size_ = 0;
    std::vector<Entry> deeper_;
};

// One step is an arc tried or an exhausted state popped. The walk remembers no visited states, so
// this bound is what ends it in a cycle whose labels are all in the sentence.
constexpr int prefilter_steps = 10000;

} // namespace

int optimization_level()
{
    static int const level = system::get_environment_int("VELMOR_OPTIMIZATION_LEVEL", 1);
    return level;
}

std::pair<std::string, std::shared_ptr<afst::Network>> get_fsm_bitset(std::shared_ptr<sqlite3> const& db,
                                                                      std::string const& rule_id)
{
    // The id "rule_x" gives the key "bitset_x".
    std::string const key = "bitset_" + rule_id.substr(5);
    auto row = afst::serialization::get_fsm_attr(db, key);
    if (row.second == nullptr) {
        unreadable_row(db, key);
    }
    return row;
}

std::shared_ptr<RuleInterface> make_rule(std::shared_ptr<sqlite3> db, std::string const& rule_id,
                                         std::string const& attribute_text)
{
    AttributePairs const attributes = string2attributes(attribute_text);
    // Only the first "rt" pair counts. A missing or non-numeric value leaves 0, which selects the
    // full-automaton form like every value other than 2.
    long form = 0;
    for (auto const& [key, value] : attributes) {
        if (key == "rt") {
            form = std::strtol(value.c_str(), nullptr, 10);
            break;
        }
    }
    if (form == 2 && optimization_level() != 0) {
        return std::make_shared<matcher::forward::RuleFacade>(db, rule_id, attributes);
    }
    return std::make_shared<matcher::afst::RuleFacade>(db, rule_id, attributes);
}

// The order of the steps matters: the prefilter's graph needs its network, the rule's graph and
// tests need the automaton, and the start labels need both the prefilter's graph and its final
// states.
RuleBaseFacade::RuleBaseFacade(unsigned long matcher_kind_, std::shared_ptr<sqlite3> const& db,
                               std::string const& rule_id_, AttributePairs const& attributes_)
    : matcher_kind(matcher_kind_), rule_id(rule_id_), attributes(attributes_)
{
    std::tie(bitset_attributes, bitset_network) = get_fsm_bitset(db, rule_id);
    bitset_automaton = load_automaton(db, "bitset_" + rule_id.substr(5), bitset_network);
    automaton = load_automaton(db, rule_id, afst::serialization::get_fsm(db, rule_id));
    bitset_graph_ = std::make_unique<matcher::RuleGraph const>(*bitset_network);
    graph_ = std::make_unique<matcher::RuleGraph const>(*automaton->network);
    tests_ = std::make_unique<matcher::RuleTests const>(*automaton, rule_id);
    start_labels_ = start_labels_of(*bitset_graph_, *bitset_automaton);
    if (start_labels_.labels.size() == 1) {
        has_single_start_label_ = true;
        single_start_label_ = start_labels_.labels.front();
    }
}

std::string const& RuleBaseFacade::attribute(std::string const& key) const
{
    return get_attribute(attributes, key);
}

bool RuleBaseFacade::is_candidate(Sentence const* sentence) const
{
    if (sentence == nullptr) {
        return false;
    }
    // Most rules fail at the start: no start label in the set ends the walk
    // before it begins.
    if (has_single_start_label_) {
        if (!sentence->ids.contains(single_start_label_)) {
            return false;
        }
    } else if (start_labels_.always) {
        return true;
    } else if (std::none_of(start_labels_.labels.begin(), start_labels_.labels.end(),
                            [&](std::uint32_t label) { return sentence->ids.contains(label); })) {
        return false; // also a prefilter without a start state
    }
    // At least one label leaves the start state here, so start() is a real state, and it is not
    // final. That is why the loop only has to test the states that arcs lead to.
    PrefilterStack stack;
    stack.push(*bitset_graph_, bitset_graph_->start());
    // Take a prefilter that needs label A and then B, and a sentence with A only: step one pushes
    // the state after A, step two rejects B, steps three and four pop both states, and the answer
    // is false.
    for (int step = 0; step < prefilter_steps && !stack.empty(); ++step) {
        PrefilterStack::Entry& top = stack.top();
        if (top.next == top.count) {
            stack.pop();
            continue;
        }
        // `next` moves on before the arc is judged, so a return to this state resumes with the
        // following arc.
        auto const& arc = top.arcs[top.next++];
        if (!sentence->ids.contains(afst::label_bits(arc.ilabel))) {
            continue;
        }
        if (bitset_automaton->is_final(arc.nextstate)) {
            return true;
        }
        stack.push(*bitset_graph_, arc.nextstate);
    }
    return false;
}

namespace matcher::afst {

namespace {

constexpr std::uint32_t any_token = labels::ANYTK;

// An empty optional means that the rule has no start filter. A text that is not JSON throws from
// parse.
std::optional<std::vector<std::uint32_t>> read_top_level_ids(std::string const& bitset_attributes)
{
    nlohmann::json const parsed = nlohmann::json::parse(bitset_attributes);
    if (!parsed.is_object() || !parsed.contains("tlb")) {
        return std::nullopt;
    }
    nlohmann::json const& value = parsed["tlb"];
    if (value.is_null() || ((value.is_array() || value.is_object()) && value.empty())) {
        return std::nullopt;
    }
    // Only a list holding nothing but the any-token label counts as no filter; beside other ids
    // the label is kept as an ordinary element.
    if (value.is_array() && value.size() == 1 && value[0].is_number() && value[0].get<std::uint64_t>() == any_token) {
        return std::nullopt;
    }
    if (!value.is_array() && !(value.is_object() && value.size() > 1)) {
        // A text, number, boolean or one-member object is no list: the JSON
        // library's type error.
        static_cast<void>(value[0]);
    }
    // For an object with several members the loop reads the member values and ignores their names.
    std::vector<std::uint32_t> ids;
    for (auto const& element : value) {
        ids.push_back(element.get<std::uint32_t>());
    }
    return ids;
}

} // namespace

RuleFacade::RuleFacade(std::shared_ptr<sqlite3> const& db, std::string const& rule_id_,
                       AttributePairs const& attributes_)
    : RuleBaseFacade(1, db, rule_id_, attributes_), top_level_ids(read_top_level_ids(bitset_attributes))
{}

std::shared_ptr<MatcherInterface> RuleFacade::get_matcher() const
{
    return make_matcher(this);
}

// Without a filter this answers false for every id, so has_top_level_id must be asked to tell "no
// filter" from "not in the list".
bool RuleFacade::contains_top_level_id(unsigned const& id) const
{
    return top_level_ids && std::find(top_level_ids->begin(), top_level_ids->end(), id) != top_level_ids->end();
}

} // namespace matcher::afst

namespace matcher::forward {

CollectedStates collect_states(std::shared_ptr<::nox::afst::Network> const& network)
{
    CollectedStates collected;
    if (network == nullptr || network->Start() < 0) {
        return collected;
    }
    auto const add_arcs = [&](::nox::afst::StateId state) {
        for (fst::ArcIterator<::nox::afst::Network> arcs(*network, state); !arcs.Done(); arcs.Next()) {
            auto const& arc = arcs.Value();
            std::uint32_t const label = ::nox::afst::label_bits(arc.ilabel);
            std::uint32_t const kind = labels::kind_of(label);
            // A LABLE arc keeps its whole label as the kind, so two different LABLE arcs differ in
            // kind while their index is 0.
            State const element{kind == labels::LABLE ? label : kind,
                                kind == labels::LABLE ? 0 : labels::index_of(label), arc};
            collected.full.push_back(element);
            if (kind != labels::CAPBEG && kind != labels::CAPEND && kind != labels::ATT) {
                collected.content.push_back(element);
            }
        }
    };
    // The start state goes first because the forward RuleFacade takes the front of `content` as
    // the chain's first element. With start state 2 of four, the order is 2, 0, 1, 3.
    auto const start = network->Start();
    add_arcs(start);
    for (::nox::afst::StateId state = 0; state < network->NumStates(); ++state) {
        if (state != start) {
            add_arcs(state);
        }
    }
    return collected;
}

RuleFacade::RuleFacade(std::shared_ptr<sqlite3> const& db, std::string const& rule_id_,
                       AttributePairs const& attributes_)
    : RuleBaseFacade(2, db, rule_id_, attributes_)
{
    auto collected = collect_states(automaton->network);
    content_states = std::move(collected.content);
    states = std::move(collected.full);
    // Only a token or concept label (or any token) can start a chain; for
    // anything else, or no content at all, any token may start one.
    if (!content_states.empty()) {
        // Since `content` leaves out CAPBEG, CAPEND and ATT, a chain that opens with a capture
        // still yields the label of the first content arc after it.
        std::uint32_t const first = ::nox::afst::label_bits(content_states.front().arc.ilabel);
        std::uint32_t const kind = labels::kind_of(first);
        if (kind == labels::TK || kind == labels::CNCPT) {
            top_level_id = first;
        }
    }
}

std::shared_ptr<MatcherInterface> RuleFacade::get_matcher() const
{
    return make_matcher(this);
}

bool RuleFacade::contains_top_level_id(unsigned const& id) const
{
    if (top_level_id != labels::ANYTK) {
        return id == top_level_id;
    }
    // The id 5 passes, while 0x20000005 has the concept flag set and is refused.
    return (id & concept_id_flag) == 0;
}

} // namespace matcher::forward

} // namespace nox
