#include "compiler/builder/rule_filter.hpp"

#include "compiler/builder/rule_labels.hpp"
#include "compiler/builder/token_encoder.hpp"
#include "compiler/frontend/visitor.hpp"
#include "core-afst/src/builder.hpp"

#include <algorithm>
#include <utility>

namespace nox::compiler {

namespace {

using ast::node::Rule;
using ast::node::RuleConcept;
using ast::node::RuleElements;
using ast::node::RuleGroup;
using ast::node::RuleOperator;
using ast::node::RuleToken;
using nox::afst::Builder;

// What the filter and the top-level passes share: arcs by label, and groups
// whose members are tracked so that a member that adds no arc (an optional
// token, a negation, a gap) still counts as a way through its group. The
// builder drops a member without arcs from a union, which would make the
// other members required although the rule can match without them; an empty
// arc keeps that way open.
class ReducedRule {
public:
    explicit ReducedRule(std::shared_ptr<Builder> builder) : builder_(std::move(builder)) { members_.push_back({}); }

protected:
    void arc(std::uint32_t label)
    {
        builder_->pushArc(detail::make_string_id(label), "eps");
        members_.back().wrote = true;
    }

    void open_group()
    {
        builder_->open_group();
        members_.push_back({});
    }

    template <typename Visitor>
    void group(RuleElements const& elements, std::string const& closure, Visitor& visitor)
    {
        open_group();
        visitor(elements);
        close_group(closure);
    }

    void close_group(std::string const& closure)
    {
        close_member(false);
        bool const wrote = members_.back().wrote || members_.back().separated;
        members_.pop_back();
        builder_->close_group(closure);
        members_.back().wrote = members_.back().wrote || wrote;
    }

    void separator(RuleOperator const& op)
    {
        if (members_.size() < 2) {
            return; // a separator outside any group: the rule network refuses it first
        }
        close_member(true);
        if (op.type == RuleOperator::alternative) {
            builder_->separator("union");
        } else {
            // Order and gaps between the members do not matter here; the
            // joiners of the other kinds would add labels no sentence holds.
            builder_->unordered_separator("adjacent");
        }
        members_.back().separated = true;
        members_.back().wrote = false;
    }

    std::shared_ptr<Builder> builder_;

private:
    struct Member {
        bool wrote = false;     // the current member added an arc
        bool separated = false; // the group has several members
    };

    // A member that added no arc gets an empty one when the group has
    // several members (at a separator, or at the close of such a group).
    void close_member(bool separating)
    {
        auto const& member = members_.back();
        if (!member.wrote && (separating || member.separated)) {
            builder_->pushArc("eps", "eps");
        }
    }

    std::vector<Member> members_;
};

bool is_separator(RuleOperator const& op)
{
    return op.type == RuleOperator::alternative || op.type == RuleOperator::unordered ||
           op.type == RuleOperator::unordered_shortest || op.type == RuleOperator::unordered_longest;
}

// The candidate filter: what every match must contain.
class PushRuleBitsetFST : public ReducedRule {
public:
    using ReducedRule::ReducedRule;

    bool enter(RuleToken const& token)
    {
        if (!detail::is_any_token(token) && !detail::can_optimize_closure(token.closure)) {
            arc(labels::TK | token.id);
        }
        return false;
    }

    bool enter(RuleConcept const& concept_ref)
    {
        arc(labels::CNCPT | concept_ref.id);
        return true;
    }

    template <typename Visitor>
    void visit(RuleGroup const& rule_group, Visitor& visitor)
    {
        if (rule_group.negated || detail::can_optimize_closure(rule_group.closure)) {
            return;
        }
        // Repeating a group adds no label a single pass lacks.
        group(rule_group.elements, "", visitor);
    }

    bool enter(RuleOperator const& op)
    {
        if (is_separator(op)) {
            separator(op);
        }
        return false;
    }
};

} // namespace

namespace detail {

bool can_optimize_closure(std::string const& closure)
{
    return closure == "*" || closure == "?" || (!closure.empty() && closure.front() == '0');
}

void optimize_bitset(std::shared_ptr<Builder> const& builder)
{
    LabelSet seen;
    {
        OptimizeArcsVisitor visitor(*builder->build(true), seen);
        visitor.travers();
    }
    {
        OptimizeMultiArcsVisitor visitor(*builder->build(true), seen);
        visitor.travers();
    }
    ArcCounts counts;
    bool chain = true;
    auto& simplified = *builder->build(true);
    CollectArcCountVisitor(simplified, counts, chain).travers();
    if (!chain) {
        return;
    }
    // The simplified network stays alive in the builder's tree while the
    // chain is written as a new rule.
    auto const kept = builder->current->network;
    builder->open_rule();
    for (auto const& [count, state] : counts) {
        if (count == 0) {
            continue;
        }
        if (count > 1) {
            builder->open_group();
        }
        bool first = true;
        for (fst::ArcIterator<nox::afst::Network> arcs(*kept, state); !arcs.Done(); arcs.Next()) {
            if (!first) {
                builder->separator("union");
            }
            first = false;
            builder->pushArcIDs(nox::afst::label_bits(arcs.Value().ilabel), 0);
        }
        if (count > 1) {
            builder->close_group("");
        }
    }
    builder->close_rule();
}

} // namespace detail

void make_bitset_fst(std::shared_ptr<Builder> const& builder, ResultStore& /*store*/, Rule const& rule)
{
    builder->open_rule();
    PushRuleBitsetFST pass(builder);
    ast::visit(pass, rule.capture.elements);
    builder->close_rule();
    detail::optimize_bitset(builder);
    builder->build(true);
}

namespace {

// Walks from `state` over the arcs that consume nothing at a walk's start
// (captures, attribute and property tests, attribute texts, empty arcs) to
// the first labels that do; `any` when a match may begin anywhere (a gap or
// an unconstrained token comes first), `none` when the start filter must be
// off (a negation, or a final state: a match without any token).
struct FirstLabels {
    std::vector<std::uint32_t> labels;
    std::vector<bool> seen;
    bool any = false;
    bool none = false;

    void walk(nox::afst::Network const& network, nox::afst::StateId state)
    {
        if (seen[static_cast<std::size_t>(state)]) {
            return;
        }
        seen[static_cast<std::size_t>(state)] = true;
        if (network.Final(state) != nox::afst::Arc::Weight::Zero()) {
            none = true;
        }
        for (fst::ArcIterator<nox::afst::Network> arcs(network, state); !arcs.Done(); arcs.Next()) {
            auto const label = nox::afst::label_bits(arcs.Value().ilabel);
            switch (labels::kind_of(label)) {
            case labels::LABLE:
            case labels::CAPBEG:
            case labels::CAPEND:
            case labels::ATT:
            case labels::PROP:
                walk(network, arcs.Value().nextstate);
                break;
            case labels::TK:
            case labels::CNCPT:
                add(label);
                break;
            case labels::CNCPT_BEG:
                add(labels::CNCPT | labels::index_of(label));
                break;
            case labels::NEGATION:
                none = true;
                break;
            default: // gaps, unconstrained tokens; anything else to be safe
                any = true;
                break;
            }
        }
    }

    void add(std::uint32_t label)
    {
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
            labels.push_back(label);
        }
    }
};

} // namespace

std::vector<std::uint32_t> toplevel_arcs_fst(nox::afst::Network const& rule_network)
{
    auto const start = rule_network.Start();
    if (start == fst::kNoStateId) {
        return {};
    }
    FirstLabels first;
    first.seen.assign(static_cast<std::size_t>(rule_network.NumStates()), false);
    first.walk(rule_network, start);
    if (first.none) {
        return {};
    }
    if (first.any) {
        return {labels::ANYTK};
    }
    return std::move(first.labels);
}

} // namespace nox::compiler
