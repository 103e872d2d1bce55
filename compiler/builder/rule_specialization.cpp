/*
 * Walks a rule's elements to choose its matching form and, separately, to flatten them into a list
 * of ids. The form starts as FWRD and can only fall to FSM, so one unsuitable element settles it
 * whatever follows. Each call uses a fresh collector, and both walks start inside the rule's own
 * capture.
 */
#include "compiler/builder/rule_specialization.hpp"

#include "compiler/frontend/visitor.hpp"

namespace nox::compiler::rule::specialization {

namespace {

using namespace ast::node;

// The form choice. Captures are walked with the same state; groups and
// nested concept patterns are not walked (they make the rule form 1 anyway).
class Collector {
public:
    template <typename Visitor>
    void visit(RuleCapture const& capture, Visitor& visitor)
    {
        // The gap flag is still set when no token or concept has come since the "..". So A .. (B)
        // gives FSM, while A (.. B) enters the capture without a gap and can stay FWRD.
        if (gap_) {
            form_ = FSM;
            return;
        }
        visitor(capture.elements);
    }
    bool enter(RuleToken const& token)
    {
        gap_ = false;
        if (!token.closure.empty()) {
            form_ = FSM;
        }
        return false;
    }
    bool enter(RuleConcept const& concept_ref)
    {
        gap_ = false;
        if (!concept_ref.elements.empty()) {
            form_ = FSM;
        }
        return false;
    }
    bool enter(RuleGroup const& /*group*/)
    {
        form_ = FSM;
        return false;
    }
    bool enter(RuleOperator const& op)
    {
        if (op.type == RuleOperator::skip) {
            gap_ = true;
        } else if (op.type != RuleOperator::adjacent) {
            // Every operator besides adjacency and ".." ends here, "..." included. Adjacency
            // leaves the gap flag as it was.
            form_ = FSM;
        }
        return false;
    }

    unsigned long form() const { return form_; }

private:
    unsigned long form_ = FWRD;
    bool gap_ = false;
};

class IDCollector {
public:
    bool enter(RuleToken const& token)
    {
        ids.push_back(token.id);
        return false;
    }
    bool enter(RuleConcept const& concept_ref)
    {
        ids.push_back(concept_ref.id);
        return true;
    }
    bool enter(RuleOperator const& op)
    {
        if (op.type == RuleOperator::adjacent || op.type == RuleOperator::skip || op.type == RuleOperator::any_tokens) {
            // Token 5, adjacency, token 7 gives 5, 0x80000000, 7; operators outside this test
            // leave no trace in the list.
            ids.push_back(0x80000000u);
        }
        return false;
    }

    std::vector<std::uint32_t> ids;
};

} // namespace

unsigned long rule_specialization_type(Rule const& rule)
{
    Collector collector;
    ast::visit(collector, rule.capture.elements);
    return collector.form();
}

std::string const& specialization_type_name(unsigned long type)
{
    static std::string const fsm = "FSM";
    static std::string const fwrd = "FWRD";
    static std::string const none;
    return type == FSM ? fsm : type == FWRD ? fwrd : none;
}

std::vector<std::uint32_t> collect_ids(Rule const& rule)
{
    IDCollector collector;
    ast::visit(collector, rule.capture.elements);
    return collector.ids;
}

} // namespace nox::compiler::rule::specialization
