// The forward matcher: a rule that is a plain chain of arcs is walked as a
// list, element by element, once from each start position; the first element
// that fails ends the attempt. Only a gap searches ahead: it tries the rest of
// the chain at each following place until the rest gives a match, as the full
// matcher does, so that both forms of a rule find the same. The stack records
// what the attempt pushed, to build matches and to find the token a property
// test looks at.

#include "runtime/match_steps.hpp"
#include "runtime/matcher_interface.hpp"
#include "runtime/rule_facade.hpp"

#include "core-afst/src/afst.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox::matcher::forward {

namespace {

using steps::is_concept;
using steps::is_end_marker;
using steps::is_token;
using steps::is_token_or_concept;

// What one element of the chain does, decided once per matcher from its kind
// and label: the walk's step switches over these few dense values instead of
// the sparse kinds, and a text label's '@' test is done here, not per step.
enum class Op : std::uint8_t {
    CaptureBegin,
    CaptureEnd,      // CAPEND, and a text label naming an attribute
    CaptureEndFinal, // the same, into a final state: the end of a match
    Fail,            // a text label naming no attribute
    TextLabel,       // a text label beyond the symbols (the step throws)
    Token,
    AnyToken,
    Concept,
    Attribute,
    Property,
    Gap,
    GapToLast, // a gap whose next element is the last that can fail
    Invalid,
};

class Matcher final : public MatcherInterface {
public:
    explicit Matcher(RuleFacade const* rule)
        : rule_(rule), tests_(&rule->tests()), input_symbols_(&rule->automaton->input_texts),
          final_states_(&rule->automaton->final_states), stack_(&rule->graph()), states_(&rule->states),
          state_count_(rule->states.size()), result_limit_(static_cast<std::size_t>(std::max(0, max_results())))
    {
        // The token or concept test a match must pass first, when only
        // capture starts stand before it.
        for (State const& element : *states_) {
            if (labels::kind_of(static_cast<std::uint32_t>(element.arc.ilabel)) == labels::LABLE ||
                element.kind != labels::CAPBEG) {
                if (labels::kind_of(static_cast<std::uint32_t>(element.arc.ilabel)) != labels::LABLE) {
                    if (element.kind == labels::TK) {
                        first_token_ = &element.index;
                    } else if (element.kind == labels::CNCPT) {
                        first_concept_ = &element.index;
                    }
                }
                break;
            }
        }
        if (labels::kind_of(rule->top_level_id) == labels::TK) {
            start_token_ = rule->top_level_id & 0x00FFFFFFu;
            has_start_token_ = true;
        }
        // A chain as short as nearly all are keeps its steps in the matcher
        // itself: making a matcher allocates no more than before.
        if (state_count_ > short_ops_.size()) {
            long_ops_.resize(state_count_);
        }
        ops_ = long_ops_.empty() ? short_ops_.data() : long_ops_.data();
        // Whether a capture end reaches a final state is known here, so
        // that the walk does not read the rule's final states.
        for (std::size_t idx = 0; idx < state_count_; ++idx) {
            ops_[idx] = op_of((*states_)[idx]);
            if (ops_[idx] == Op::CaptureEnd && is_final((*states_)[idx].arc.nextstate)) {
                ops_[idx] = Op::CaptureEndFinal;
            }
        }
        // A gap that only its next element can fail after needs no search of
        // the rest: the place where that element matches is the answer.
        for (std::size_t idx = state_count_, failing = 0; idx-- > 0;) {
            if (ops_[idx] == Op::Gap && failing <= 1) {
                ops_[idx] = Op::GapToLast;
            }
            Op const op = ops_[idx];
            if (op != Op::CaptureBegin && op != Op::CaptureEnd && op != Op::CaptureEndFinal) {
                ++failing;
            }
        }
        auto const gap_count = static_cast<std::size_t>(std::count(ops_, ops_ + state_count_, Op::Gap));
        if (gap_count > short_gaps_.size()) {
            long_gaps_.resize(gap_count);
        }
        gaps_ = long_gaps_.empty() ? short_gaps_.data() : long_gaps_.data();
        // Without a gap a start takes at most one step per element: the step
        // budget can only run out in a chain longer than the limit.
        counts_steps_ = state_count_ >= steps::StartBudget::step_limit || gap_count != 0;
    }
    // ops_ may point into the matcher itself.
    Matcher(Matcher const&) = delete;
    Matcher& operator=(Matcher const&) = delete;

    void match_location(Position const& first, Position const& last, bool anchored) override;
    void match(Position const& first, Position const& last) override;
    std::string const* input_symbol(int n) const override { return &input_symbols_->at(static_cast<std::size_t>(n)); }
    Matches const& matches() const override { return results_; }
    void clear() override;
    std::uint32_t const* anchored_first_token() const override { return first_token_; }
    std::uint32_t const* anchored_first_concept() const override { return first_concept_; }
    std::uint32_t const* start_token() const override { return has_start_token_ ? &start_token_ : nullptr; }
    void match_tokens(Token* const* first, Token* const* stop, Position const& last) override;

private:
    bool is_final(std::int32_t state) const
    {
        auto const index = static_cast<std::uint32_t>(state);
        return index < final_states_->size() && (*final_states_)[index];
    }
    // The entry is made in place: this matcher's entries keep no arc
    // cursor, so only the three fields it reads are written after the
    // default ones.
    void push(std::int32_t state, Position const& position, std::uint32_t label = invalid_id)
    {
        StateItem& item = stack_.items.emplace_back();
        item.state = state;
        item.position = position;
        item.label = label;
    }
    Op op_of(State const& element) const;
    // Inline: the start loops spend most of their time here.
    [[gnu::always_inline]] inline bool is_start(Annotation const* annotation) const;
    // The matches reached the result limit: a warning when a start (after
    // `at`, or `more_starts`) is left untried. Kept out of the start loops.
    [[gnu::cold, gnu::noinline]] void stopped_at_limit(Position at, Position const& last) const;
    [[gnu::cold, gnu::noinline]] void stopped_at_limit(bool more_starts) const;
    // A start ended at the step budget: a warning once per rule, as for a
    // full matcher's walk cut short.
    [[gnu::cold, gnu::noinline]] void report_budget_spent() const;
    void walk(Position const& first, Position const& last);
    template <bool Counted>
    void walk_chain(Position const& first, Position const& last);
    // One element of the chain: false when it fails. The walk's loop has
    // it inline (most elements are a capture start or a token test).
    // `Counted`: the step counts against the start's budget (a chain with a
    // gap).
    template <bool Counted>
    [[gnu::always_inline]] inline bool step(std::size_t& idx, State const& element, Op op, InputState& input);
    // `final`: the end's target is a final state.
    void capture_end(std::uint32_t label, std::int32_t target, Position const& current, bool final);
    bool concept_step(std::uint32_t id, std::int32_t target, InputState& input);
    // A gap at idx: the rest of the chain is tried first at the nearest
    // place; false when there is none.
    bool gap(std::size_t idx, InputState& input);
    // A gap followed by the last element that can fail: that element is
    // looked for at each following place (idx moves past it).
    bool gap_to_last(std::size_t& idx, InputState& input);
    // After the rest of the chain failed or matched: the innermost gap still
    // searching tries its next place (true, idx and input set for the rest);
    // false when no gap is left to try.
    bool next_gap_place(std::size_t& idx, InputState& input);

    RuleFacade const* rule_;
    RuleTests const* tests_;
    std::vector<std::string> const* input_symbols_;
    std::vector<bool> const* final_states_;
    StateStack stack_;
    Matches results_;
    Matches spare_; // emptied matches, their memory kept for the next
    bool anchored_ = true;
    States const* states_;
    std::size_t state_count_;
    // One step per element of states_, in short_ops_ or, for a longer
    // chain, in long_ops_.
    Op* ops_ = nullptr;
    std::array<Op, 64> short_ops_{};
    std::vector<Op> long_ops_;
    bool counts_steps_ = true;
    Concept* last_concept_ = nullptr;
    // Bounds the gap searches of one start (a damaged chain of gaps would
    // otherwise cost n^k).
    steps::StartBudget budget_;
    // The gaps of the current attempt still searching, innermost last: where
    // each tries the rest of the chain, and what to undo before its next try.
    struct GapSearch {
        std::size_t idx;   // the gap's element
        Position at;       // the place the rest is being tried at
        std::size_t below; // stack entries before the try
        std::size_t found; // matches before the gap
    };
    // At most one per gap of the chain: a chain as short as nearly all are
    // keeps them in the matcher itself.
    GapSearch* gaps_ = nullptr;
    std::size_t gap_depth_ = 0;
    std::array<GapSearch, 4> short_gaps_{};
    std::vector<GapSearch> long_gaps_;
    std::size_t result_limit_;
    std::uint32_t const* first_token_ = nullptr;
    std::uint32_t const* first_concept_ = nullptr;
    // The token id of a TK label starting the rule (is_start's test).
    std::uint32_t start_token_ = 0;
    bool has_start_token_ = false;
};

Op Matcher::op_of(State const& element) const
{
    auto const label = static_cast<std::uint32_t>(element.arc.ilabel);
    if (labels::kind_of(label) == labels::LABLE) {
        if (label >= input_symbols_->size()) {
            return Op::TextLabel;
        }
        std::string const& text = (*input_symbols_)[label];
        return text.size() < 4 || text[0] != '@' ? Op::Fail : Op::CaptureEnd;
    }
    switch (element.kind) {
    case labels::CAPBEG:
        return Op::CaptureBegin;
    case labels::CAPEND:
        return Op::CaptureEnd;
    case labels::TK:
        return Op::Token;
    case labels::ANYTK:
        return Op::AnyToken;
    case labels::CNCPT:
        return Op::Concept;
    case labels::ATT:
        return Op::Attribute;
    case labels::PROP:
        return Op::Property;
    case labels::SHRTMATCH:
        return Op::Gap;
    default:
        return Op::Invalid;
    }
}

template <bool Counted>
bool Matcher::step(std::size_t& idx, State const& element, Op const op, InputState& input)
{
    if (Counted && !budget_.step()) {
        return false;
    }
    auto const label = static_cast<std::uint32_t>(element.arc.ilabel);
    std::int32_t const target = element.arc.nextstate;
    switch (op) {
    case Op::CaptureBegin:
        push(target, input.current, label);
        return true;
    case Op::CaptureEnd:
    case Op::CaptureEndFinal:
        capture_end(label, target, input.current, op == Op::CaptureEndFinal);
        return true;
    case Op::Fail:
        return false;
    case Op::TextLabel:
        input_symbols_->at(label); // throws std::out_of_range
        return false;
    case Op::Token:
    case Op::AnyToken: {
        Position pushed;
        std::uint32_t const* const id = op == Op::Token ? &element.index : nullptr;
        if (!steps::take_token(input.current, input.last, anchored_, id, pushed, [] {})) {
            return false;
        }
        push(target, pushed);
        return true;
    }
    case Op::Concept:
        return concept_step(element.index, target, input);
    case Op::Attribute: {
        AttributeCondition const& condition = tests_->attribute(label);
        bool const passed = steps::attribute_test_of(rule_->rule_id, condition, last_concept_, stack_);
        last_concept_ = nullptr;
        if (passed) {
            push(target, input.current, label);
        }
        return passed;
    }
    case Op::Property:
        if (!property_test(tests_->property(label), stack_, input.last)) {
            return false;
        }
        push(target, input.last, label);
        return true;
    case Op::Gap:
        return gap(idx, input);
    case Op::GapToLast:
        return gap_to_last(idx, input);
    case Op::Invalid:
        break;
    }
    steps::report_invalid_kind(element.kind);
    return false;
}

void Matcher::walk(Position const& first, Position const& last)
{
    if (counts_steps_) {
        walk_chain<true>(first, last);
    } else {
        walk_chain<false>(first, last);
    }
}

template <bool Counted>
void Matcher::walk_chain(Position const& first, Position const& last)
{
    if (Counted) {
        budget_.reset();
    }
    InputState input{first, last, first};
    // Held here: the pushes' stores could otherwise make the loop read the
    // members again at every element.
    State const* const elements = states_->data();
    Op const* const ops = ops_;
    std::size_t const count = state_count_;
    if (!Counted) {
        // No gap: one pass over the chain.
        for (std::size_t idx = 0; idx < count; ++idx) {
            if (!step<Counted>(idx, elements[idx], ops[idx], input)) {
                return;
            }
        }
        return;
    }
    gap_depth_ = 0;
    std::size_t idx = 0;
    do {
        for (; idx < count; ++idx) {
            if (!step<Counted>(idx, elements[idx], ops[idx], input)) {
                break;
            }
        }
    } while (gap_depth_ != 0 && next_gap_place(idx, input));
    if (Counted && budget_.exhausted) {
        report_budget_spent();
    }
}

void Matcher::capture_end(std::uint32_t label, std::int32_t target, Position const& current, bool const final)
{
    if (!final) {
        push(target, current, label);
        return;
    }
    Match match = steps::reused_match(spare_);
    match.reserve(stack_.items.size() + 1);
    steps::append_captures(stack_.items, match, [](std::uint32_t) {});
    if (is_capture_group(label)) {
        match.emplace_back(*current, label);
    }
    results_.push_back(std::move(match));
    if (results_.size() >= result_limit_) {
        stack_.items.clear();
    }
}

bool Matcher::concept_step(std::uint32_t id, std::int32_t target, InputState& input)
{
    last_concept_ = nullptr;
    anchored_ = false;
    Position const first = steps::first_concept_after_markers(input.current, input.last);
    if (first == input.last) {
        return false;
    }
    input.current = first;
    for (Position candidate = first;;) {
        if (steps::concept_has(*candidate, id)) {
            std::uint32_t const end = (*candidate)->end;
            for (Position at = candidate; ++at != input.last;) {
                Annotation* const annotation = *at;
                if (is_token(annotation) && annotation->begin >= end) {
                    return false;
                }
                if (is_end_marker(annotation)) {
                    if (Concept* listed = steps::listed_concept(annotation, id)) {
                        push(target, first);
                        last_concept_ = listed;
                        input.current = at;
                        return true;
                    }
                }
            }
            return false;
        }
        ++candidate;
        if (candidate == input.last || !is_concept(*candidate)) {
            return false;
        }
    }
}

bool Matcher::gap(std::size_t const idx, InputState& input)
{
    // A gap closing the chain (only a damaged file has one) has nothing to
    // search for.
    if (idx + 1 >= state_count_) {
        return false;
    }
    Position at = input.current;
    while (at != input.last && !is_token_or_concept(*at)) {
        ++at;
    }
    if (at == input.last) {
        return false;
    }
    gaps_[gap_depth_++] = {idx, at, stack_.items.size(), results_.size()};
    input.current = at;
    return true;
}

bool Matcher::gap_to_last(std::size_t& idx, InputState& input)
{
    // A gap closing the chain (only a damaged file has one) has nothing to
    // search for.
    if (idx + 1 >= state_count_) {
        return false;
    }
    std::size_t const next_idx = idx + 1;
    State const& next = (*states_)[next_idx];
    Op const next_op = ops_[next_idx];
    for (Position at = input.current; at != input.last; ++at) {
        if (!is_token_or_concept(*at)) {
            continue;
        }
        std::size_t const below = stack_.items.size();
        std::size_t probe_idx = next_idx;
        InputState probe{input.current, input.last, at};
        if (step<true>(probe_idx, next, next_op, probe)) {
            idx = probe_idx;
            input.current = probe.current;
            return true;
        }
        if (stack_.items.size() > below) {
            stack_.items.erase(stack_.items.begin() + static_cast<std::ptrdiff_t>(below), stack_.items.end());
        }
        if (budget_.exhausted) {
            return false;
        }
    }
    return false;
}

bool Matcher::next_gap_place(std::size_t& idx, InputState& input)
{
    while (gap_depth_ != 0) {
        GapSearch& search = gaps_[gap_depth_ - 1];
        // A match ends the search of this gap and of every gap around it; so
        // does a used-up budget.
        if (results_.size() > search.found || budget_.exhausted || !budget_.step()) {
            gap_depth_ = 0;
            return false;
        }
        if (stack_.items.size() > search.below) {
            stack_.items.erase(stack_.items.begin() + static_cast<std::ptrdiff_t>(search.below), stack_.items.end());
        }
        Position at = search.at;
        do {
            ++at;
        } while (at != input.last && !is_token_or_concept(*at));
        if (at == input.last) {
            --gap_depth_;
            continue;
        }
        search.at = at;
        input.current = at;
        idx = search.idx + 1;
        return true;
    }
    return false;
}

bool Matcher::is_start(Annotation const* annotation) const
{
    std::uint32_t const top = rule_->top_level_id;
    if (is_concept(annotation)) {
        return top != labels::ANYTK && top == (static_cast<Concept const*>(annotation)->id | labels::CNCPT);
    }
    if (!is_token(annotation)) {
        return false;
    }
    if (top == labels::ANYTK) {
        return true;
    }
    for (std::uint32_t const id : static_cast<Token const*>(annotation)->ids) {
        if ((id | labels::TK) == top) {
            return true;
        }
    }
    return false;
}

void Matcher::stopped_at_limit(Position at, Position const& last) const
{
    while (++at != last) {
        if (is_start(*at)) {
            report_result_limit(rule_->result_limit_reported, rule_->rule_id);
            return;
        }
    }
}

// Matches past the spent budget are lost: the rule's author learns of it
// once.
void Matcher::report_budget_spent() const
{
    if (rule_->first_walk_cut()) {
        NOX_LOG(wlog::runtime_logger_id, wlog::warning,
                "Rule " << rule_->id() << ": a start was cut short after " << steps::StartBudget::step_limit
                        << " steps; its matches there may be missing");
    }
}

void Matcher::stopped_at_limit(bool more_starts) const
{
    if (more_starts) {
        report_result_limit(rule_->result_limit_reported, rule_->rule_id);
    }
}

void Matcher::match(Position const& first, Position const& last)
{
    anchored_ = true;
    for (Position at = first; at != last; ++at) {
        if (!is_start(*at)) {
            continue;
        }
        anchored_ = true;
        stack_.items.clear();
        walk(at, last);
        // The full matcher's bound, applied as it applies it: no start after
        // the one that reached it.
        if (__builtin_expect(results_.size() >= result_limit_, 0)) {
            stopped_at_limit(at, last);
            return;
        }
    }
}

void Matcher::match_tokens(Token* const* first, Token* const* stop, Position const& last)
{
    if (!has_start_token_) {
        MatcherInterface::match_tokens(first, stop, last);
        return;
    }
    for (; first != stop; ++first) {
        anchored_ = true;
        stack_.items.clear();
        walk(make_position(*first), last);
        if (__builtin_expect(results_.size() >= result_limit_, 0)) {
            stopped_at_limit(first + 1 != stop);
            return;
        }
    }
}

void Matcher::match_location(Position const& first, Position const& last, bool anchored)
{
    anchored_ = anchored;
    if (first != last && is_token_or_concept(*first)) {
        // Anchored, a rule that begins with a token test fails at once on
        // anything but a token with that id: the walk need not start.
        if (anchored && first_token_ != nullptr && (!is_token(*first) || !steps::token_has(*first, *first_token_))) {
            return;
        }
        walk(first, last);
    }
}

void Matcher::clear()
{
    steps::recycle_matches(results_, spare_);
    stack_.items.clear();
    anchored_ = true;
    last_concept_ = nullptr;
}

} // namespace

std::shared_ptr<MatcherInterface> make_matcher(nox::RuleInterface const* rule)
{
    // Every rule is made by make_rule, as one of the two forms.
    if (rule == nullptr || static_cast<RuleBaseFacade const*>(rule)->matcher_kind != 2) {
        raise("nox::matcher::forward::make_matcher needs a forward rule.");
    }
    return std::make_shared<Matcher>(static_cast<RuleFacade const*>(rule));
}

} // namespace nox::matcher::forward
