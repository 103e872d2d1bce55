/*
 * Writes one rule as labelled arcs of a stack-machine builder and has the builder make the
 * optimised network. The tree visitor hands the rule's parts to a single pass object, which pushes
 * label texts in reading order and wraps them in builder groups for closures and negations. The
 * pass shares the builder with its caller and keeps a stack of flags, one per open capture, that
 * decides the attribute arc at each capture's end. Arcs may be pushed only while a rule is open in
 * the builder.
 */
#include "compiler/builder/rule_network.hpp"

#include "compiler/builder/result_store.hpp"
#include "compiler/builder/rule_labels.hpp"
#include "compiler/builder/token_encoder.hpp"
#include "compiler/frontend/visitor.hpp"
#include "core-afst/src/builder.hpp"
#include "core-afst/src/state_budget.hpp"
#include "foundation/exception.hpp"

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nox::compiler::detail {

namespace {

using namespace ast::node;

// The value of the pair a ".?" adds to its capture's attributes.
constexpr char shortest_match[] = "\"shortest\"";

class PushRuleFst {
public:
    explicit PushRuleFst(std::shared_ptr<nox::afst::Builder> builder) : builder_(std::move(builder)) {}

    template <typename Visitor>
    void push_rule(Rule const& rule, Visitor& visitor)
    {
        // The rule's own capture is written like a nested one, but from here: the flag stack must
        // hold an entry before a ".?" inside the rule is met.
        arc(labels::CAPBEG | rule.capture.id);
        match_flags_.push_back(false);
        visitor(rule.capture.elements);
        leave_capture(rule.capture.id, rule.capture.assignment);
    }

    bool enter(RuleToken const& token)
    {
        bool const grouped = !token.closure.empty();
        if (grouped) {
            builder_->open_group();
        }
        try {
            // The "|" binds tighter than "?:", so only TK carries the id and an any-token writes
            // the bare ANYTK. An any-token has no properties, so the loop below adds arcs only
            // after a TK label.
            arc(is_any_token(token) ? labels::ANYTK : labels::TK | token.id);
            for (auto const& property : token.properties) {
                builder_->pushArc(make_string_id(labels::PROP) + "+" + property, "eps");
            }
        } catch (...) {
            // Closed on the failure path too, so that opens and closes stay paired before the
            // error goes on to the caller.
            if (grouped) {
                builder_->close_group(token.closure);
            }
            throw;
        }
        if (grouped) {
            builder_->close_group(token.closure);
        }
        return false;
    }

    bool enter(RuleOperator const& op)
    {
        switch (static_cast<std::uint32_t>(op.type)) {
        case RuleOperator::adjacent:
            break;
        case RuleOperator::skip:
            arc(labels::SHRTMATCH);
            break;
        case RuleOperator::alternative:
            builder_->separator("union");
            break;
        case RuleOperator::unordered:
            builder_->unordered_separator("adjacent");
            break;
        case RuleOperator::unordered_shortest:
            builder_->unordered_separator("shortest");
            break;
        case RuleOperator::unordered_longest:
            builder_->unordered_separator("longest");
            break;
        case RuleOperator::short_match:
            arc(labels::SHRTMATCH);
            // Skip writes SHRTMATCH as well, but only this operator marks the innermost open
            // capture. Groups and concepts push no flag, so a ".?" within them marks the capture
            // around them.
            match_flags_.back() = true;
            break;
        case RuleOperator::any_tokens:
            any_token_loop();
            break;
        default: {
            std::ostringstream message;
            message << "Velmorian Parser: invalid operator.[" << static_cast<std::uint32_t>(op.type) << "]";
            throw nox::Exception(message);
        }
        }
        return false;
    }

    bool enter(RuleConcept const& concept_ref)
    {
        bool const nested = !concept_ref.elements.empty();
        // With nested elements the concept becomes a bracket that leave closes with CNCPT_END;
        // without them this one arc stands for the whole reference.
        arc((nested ? labels::CNCPT_BEG : labels::CNCPT) | concept_ref.id);
        if (!concept_ref.attributes.empty()) {
            std::ostringstream text;
            text << make_string_id(labels::ATT) << '@' << concept_ref.attributes;
            builder_->pushArc(text.str(), "eps");
        }
        // Without a begin anchor the nested elements may start later inside the concept, so zero
        // or more tokens are let through first; leave does the same before the end label.
        if (nested && !concept_ref.begin_anchor) {
            any_token_loop();
        }
        return true;
    }

    void leave(RuleConcept const& concept_ref)
    {
        if (concept_ref.elements.empty()) {
            return;
        }
        if (!concept_ref.end_anchor) {
            any_token_loop();
        }
        arc(labels::CNCPT_END | concept_ref.id);
    }

    template <typename Visitor>
    void visit(RuleCapture const& capture, Visitor& visitor)
    {
        arc(labels::CAPBEG | capture.id);
        match_flags_.push_back(false);
        visitor(capture.elements);
        leave_capture(capture.id, capture.assignment);
    }

    template <typename Visitor>
    void visit(RuleGroup const& group, Visitor& visitor)
    {
        if (!group.negated) {
            builder_->open_group();
            visitor(group.elements);
            builder_->close_group(group.closure);
            return;
        }
        // NEGATION, then either NEGATION_BEG content QEL_NEGATION_END or
        // NEGATION_ALT; a negated group takes no closure.
        arc(labels::NEGATION);
        // The outer group holds both branches of the union, the inner one the branch with the
        // negated content.
        builder_->open_group();
        builder_->open_group();
        arc(labels::NEGATION_BEG);
        visitor(group.elements);
        arc(labels::QEL_NEGATION_END);
        builder_->close_group("");
        builder_->separator("union");
        builder_->open_group();
        arc(labels::NEGATION_ALT);
        builder_->close_group("");
        builder_->close_group("");
    }

private:
    void arc(std::uint32_t label) { builder_->pushArc(make_string_id(label), "eps"); }

    void any_token_loop()
    {
        builder_->open_group();
        arc(labels::ANYTK);
        builder_->close_group("*");
    }

    void leave_capture(std::uint32_t id, AssignCaptureGroup const& target)
    {
        arc(labels::CAPEND | id);
        // Popped before the early return below, so that the enclosing capture finds its own flag
        // on top again.
        bool const shortest = match_flags_.back();
        match_flags_.pop_back();
        if (!shortest && target.attributes().empty()) {
            return;
        }
        std::ostringstream text;
        text << '@' << target.attributes();
        if (shortest) {
            // With attributes a="b" and a ".?" the text becomes @a="b";match="shortest"; with the
            // ".?" alone it is @match="shortest".
            text << (target.attributes().empty() ? "" : ";") << "match=" << shortest_match;
        }
        builder_->pushArc(text.str(), "eps");
    }

    std::shared_ptr<nox::afst::Builder> builder_;
    // One per open capture level, the rule's own first: whether ".?" occurred
    // directly at that level.
    std::vector<bool> match_flags_;
};

} // namespace

void push_ast_node(std::shared_ptr<nox::afst::Builder>& builder, ResultStore& /*store*/, Rule const& rule)
{
    PushRuleFst pass(builder);
    ast::Visitor<PushRuleFst> visitor(pass);
    pass.push_rule(rule, visitor);
}

nox::afst::Network& push_ast_rule(std::shared_ptr<nox::afst::Builder>& builder, ResultStore& store, Rule const& rule)
{
    // Refused before the copies are made and before the optimisation, which
    // takes seconds per million states: nested repetitions each within their
    // own bound still multiply.
    nox::afst::ScopedStateBudget const budget(store.max_rule_network_states);
    builder->open_rule();
    push_ast_node(builder, store, rule);
    builder->close_rule();
    auto const states = builder->current->network->NumStates();
    if (states > nox::afst::state_budget()) {
        // The rule storage recognises this error by its words up to the number and rewrites it for
        // the user, so the wording must change in both places together.
        throw std::runtime_error("ERROR: The network would hold more than " +
                                 std::to_string(nox::afst::state_budget()) + " states");
    }
    // The builder owns the network, so it has to outlive every use of the reference.
    return *builder->build(true);
}

std::string get_rule_uuid(std::string const& prefix, std::string const& id_text, Rule const& /*rule*/)
{
    return prefix + id_text;
}

} // namespace nox::compiler::detail
