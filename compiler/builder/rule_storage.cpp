#include "compiler/builder/rule_storage.hpp"

#include "compiler/builder/debug_id.hpp"
#include "compiler/builder/json_tables.hpp"
#include "compiler/builder/network_visitors.hpp"
#include "compiler/builder/result_store.hpp"
#include "compiler/builder/rule_filter.hpp"
#include "compiler/builder/rule_network.hpp"
#include "compiler/builder/rule_specialization.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/rule_warnings.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "compiler/frontend/visitor.hpp"
#include "core-afst/src/builder.hpp"
#include "core-afst/src/network_rows.hpp"
#include "core-afst/src/state_budget.hpp"
#include "core-afst/src/walk_limit.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>

namespace nox::compiler {

std::atomic<std::uint32_t> rule_chain_counter{0};

std::string make_rule_id_text(RuleMakeID const& context, ast::node::Rule const& rule)
{
    std::string text;
    if (context.namespaces != nullptr) {
        for (auto const& name : *context.namespaces) {
            text += name;
            text += '_';
        }
    }
    text += "$MCF:";
    text += rule_id_prefix(context.source_prefix);
    text += "_l";
    auto const line = std::to_string(context.line);
    if (context.line >= 0 && line.size() < 3) {
        text.append(3 - line.size(), '0');
    }
    text += line;
    text += '_';
    if (!context.group_id.empty()) {
        text += "$GRUUID:";
        text += context.group_id;
        text += '-';
        text += std::to_string(rule_chain_counter.fetch_add(1, std::memory_order_relaxed));
        text += '_';
    }
    text += make_id(rule);
    return text;
}

namespace collect_concept_and_captures {

namespace {

class Pass {
public:
    explicit Pass(Collector& collector) : collector_(collector) {}
    bool enter(ast::node::RuleCapture const& capture)
    {
        collector_.captures.insert(capture.id);
        return true;
    }
    bool enter(ast::node::RuleConcept const& concept_ref)
    {
        collector_.groups.insert(concept_ref.id);
        return true;
    }

private:
    Collector& collector_;
};

} // namespace

Collector collect(ast::node::Rule const& rule)
{
    Collector collector;
    collector.captures.insert(rule.capture.id);
    Pass pass(collector);
    ast::visit(pass, rule.capture.elements);
    return collector;
}

void stream_it(std::ostream& out, std::set<unsigned> const& ids)
{
    char const* separator = "";
    for (auto const id : ids) {
        out << separator << id;
        separator = ",";
    }
}

void stream_it(std::ostream& out, Collector const& collector)
{
    out << "captures=";
    stream_it(out, collector.captures);
    out << ";groups=";
    stream_it(out, collector.groups);
    out << ';';
}

} // namespace collect_concept_and_captures

namespace {

// The rule network and its filter, built and relabelled, with their
// attribute texts.
struct CompiledRule {
    std::shared_ptr<nox::afst::Builder> network = std::make_shared<nox::afst::Builder>();
    std::shared_ptr<nox::afst::Builder> filter = std::make_shared<nox::afst::Builder>();
    std::string attributes;
    std::string filter_attributes;
    std::int64_t states = 0; // of both networks
};

// How the builder refuses a network beyond the budget.
constexpr char budget_refusal[] = "ERROR: The network would hold more than ";

// A walk of the rule at run time tries the arcs of each state it reaches one
// step at a time, besides the steps of the rule's own capture arcs: a state
// with more arcs than that (a group of thousands of alternatives) would lose
// matches without a word.
void check_walk_limit(nox::afst::Network const& network)
{
    std::size_t widest = 0;
    for (nox::afst::StateId state = 0; state < network.NumStates(); ++state) {
        widest = std::max(widest, network.NumArcs(state));
    }
    std::size_t const tried = nox::afst::rule_walk_step_limit - 2;
    if (widest > tried) {
        throw std::runtime_error("The rule has a group of " + std::to_string(widest) + " alternatives, more than the " +
                                 std::to_string(tried) +
                                 " a walk of a rule can try; large word lists belong in a lexicon.");
    }
}

void compile_rule(ResultStore& store, ast::node::Rule const& rule, CompiledRule& compiled)
{
    // The candidate filter repeats and determinises what the rule does: the
    // same budget holds for it.
    nox::afst::ScopedStateBudget const budget(store.max_rule_network_states);
    auto& network = detail::push_ast_rule(compiled.network, store, rule);
    check_walk_limit(network);
    auto const form = rule::specialization::rule_specialization_type(rule);
    warnings::check_for_warning(rule, store.namespaces);
    replace_rule_ids(network);

    std::ostringstream attributes;
    collect_concept_and_captures::stream_it(attributes, collect_concept_and_captures::collect(rule));
    attributes << ";debug_info=" << store.debug_id << ':' << rule.line << ";rt=" << form;
    compiled.attributes = attributes.str();

    make_bitset_fst(compiled.filter, store, rule);
    replace_rule_ids(*compiled.filter->current->network);
    compiled.filter_attributes = json{{"tlb", toplevel_arcs_fst(network)}}.dump();
    compiled.states = network.NumStates() + compiled.filter->current->network->NumStates();
}

// The error of a rule that cannot be built. The state budget's own refusal
// ("ERROR: The network would hold more than N states") names no rule and no
// limit: said here as the limit of one rule.
std::string rule_refusal(std::string const& what)
{
    constexpr std::size_t prefix = std::size(budget_refusal) - 1;
    if (what.compare(0, prefix, budget_refusal) != 0) {
        return what;
    }
    return "The rule is too large: its network would hold more than " + what.substr(prefix) +
           ", the limit of one rule's network; split the rule or bound its repetitions.";
}

} // namespace

void ResultStore::add_rule(ast::node::Rule const& rule)
{
    RuleMakeID const context{source_prefix, group_id, &namespaces, rule.line};
    auto const id_text = make_rule_id_text(context, rule);
    // Rule ids live for this compilation only and are never stored in a
    // label: no 24-bit limit.
    if (!register_key(rule_ids, id_text, "rule", std::numeric_limits<std::uint64_t>::max()).second) {
        return;
    }
    // Storing builds the rule network once more: under the same budget.
    nox::afst::ScopedStateBudget const budget(max_rule_network_states);
    CompiledRule compiled;
    try {
        compile_rule(*this, rule, compiled);
    } catch (std::exception const& error) {
        // One rule the networks cannot be made of is an error of that rule;
        // the other rules are still built.
        compiler_error(rule_refusal(error.what()), rule.line, rule.column, "", 0);
        return;
    }
    // Each repetition is bounded, but many rules within that bound would
    // still make a domain of any size: the rules one build makes share one
    // budget.
    if (compiled.states > max_rule_states - rule_states) {
        compiler_error("The rules of this build would hold more than " + std::to_string(max_rule_states) +
                           " network states; this rule is not built.",
                       rule.line, rule.column, "", 0);
        return;
    }
    auto const& db = domain_database->main_db;
    try {
        nox::afst::serialization::store_fsm(compiled.network, db, detail::get_rule_uuid("rule_", id_text, rule),
                                            compiled.attributes);
    } catch (std::runtime_error const& error) {
        // The build's refusal comes before anything is written; a failed
        // write is no error of the rule.
        if (std::string_view(error.what()).substr(0, std::size(budget_refusal) - 1) != budget_refusal) {
            throw;
        }
        compiler_error(rule_refusal(error.what()), rule.line, rule.column, "", 0);
        return;
    }
    rule_states += compiled.states;
    nox::afst::serialization::store_fsm(*compiled.filter->current->network, db,
                                        detail::get_rule_uuid("bitset_", id_text, rule), compiled.filter_attributes);
}

} // namespace nox::compiler
