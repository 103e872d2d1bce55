// The full-automaton matcher: a depth-first walk over the whole rule network
// that backtracks by restoring the input position saved with each stack
// entry, and records a match whenever a final state is entered through a
// capture end or an attribute text. The insides of concepts and negated parts
// are walked by inner matchers of the same kind (one per nesting level, kept
// for reuse).

#include "runtime/match_steps.hpp"
#include "runtime/matcher_interface.hpp"
#include "runtime/rule_facade.hpp"

#include "core-afst/src/afst.hpp"
#include "core-afst/src/walk_limit.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "runtime/annotation_navigation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox::matcher::afst {

namespace {

using steps::is_concept;
using steps::is_end_marker;
using steps::is_token;
using steps::is_token_or_concept;

// Steps one walk may take; the start's budget bounds all walks together.
constexpr unsigned walk_step_limit = ::nox::afst::rule_walk_step_limit;

using SubWalks = std::vector<StateStack>;

// One matcher serves one rule. The loop in walk() takes the arc under the top entry's cursor
// through check(), whose helpers push entries for the states they enter; an entry without arcs
// left is popped. The order of the stack is therefore the path taken so far, and collect_results()
// reads the captures off it. Results pile up over several match calls until clear() is called.
class Matcher final : public MatcherInterface {
public:
    // Keeps bare pointers into the rule, which must outlive the matcher. A negative max_results()
    // becomes 0 before the cast, as it would otherwise wrap to a huge limit.
    explicit Matcher(RuleFacade const* rule)
        : rule_(rule), graph_(&rule->graph()), tests_(&rule->tests()), input_symbols_(&rule->automaton->input_texts),
          final_states_(&rule->automaton->final_states), stack_(graph_), sub_walks_(std::make_shared<SubWalks>()),
          budget_(&own_budget_), result_limit_(static_cast<std::size_t>(std::max(0, max_results())))
    {}

    void match_location(Position const& first, Position const& last, bool anchored) override;
    void match(Position const& first, Position const& last) override;
    // An index out of range throws; a negative `n` turns into a huge one and throws too.
    std::string const* input_symbol(int n) const override { return &input_symbols_->at(static_cast<std::size_t>(n)); }
    Matches const& matches() const override { return results_; }
    void clear() override;

private:
    using Arc = RuleGraph::Arc;

    // An inner matcher: shares the rule, the stored sub-walks and the budget
    // of the matcher that made it.
    explicit Matcher(Matcher const& maker)
        : rule_(maker.rule_), graph_(maker.graph_), tests_(maker.tests_), input_symbols_(maker.input_symbols_),
          final_states_(maker.final_states_), stack_(graph_), budget_(maker.budget_), result_limit_(maker.result_limit_)
    {}

    // State -1 becomes 4294967295 as unsigned and so fails the size test: it counts as not final
    // without reading the table.
    bool is_final(std::int32_t state) const
    {
        auto const index = static_cast<std::uint32_t>(state);
        return index < final_states_->size() && (*final_states_)[index];
    }
    // The new entry's cursor stands at the first arc of `state`. The vector may move its entries
    // here, so a reference to an entry taken before the call must not be used after it.
    void push(std::int32_t state, Position const& position, std::uint32_t label = invalid_id)
    {
        stack_.items.push_back(StateItem{state, ArcCursor(*graph_, state), position, label});
    }
    // A new start: the budget is fresh.
    void start(Position const& position)
    {
        // Only a start from outside resets the budget. Inner walks push their first entry
        // themselves and so go on spending what is left of this one.
        own_budget_.reset();
        push(graph_->start(), position);
    }
    // Forgets the stored walks, so 0xB0 labels made before are void. `last` in negation_end_ means
    // that no negated part has ended. Results and the stack are left alone.
    void reset_walk(Position const& last)
    {
        sub_walks_->clear();
        snapshot_count_ = 0;
        end_state_ = 0;
        negation_end_ = last;
    }
    // The inner matcher of this level, reset for one inner walk.
    Matcher& inner(Position const& negation_end);

    void walk(InputState& input);
    void report_walk_cut() const;
    void check(InputState& input);
    void capture_end(std::uint32_t label, std::int32_t target, Position const& current);
    void concept_step(std::uint32_t id, std::int32_t target, InputState& input);
    void concept_inside(std::uint32_t id, std::int32_t target, InputState& input);
    bool try_inside(std::uint32_t id, std::int32_t target, Position const& first, Concept* candidate,
                    InputState& input);
    void negation(std::int32_t target, InputState& input);
    void gap(std::int32_t target, InputState const& input);
    void collect_results(std::uint32_t label, Position const& position);
    void expand(std::uint32_t label, std::size_t bound, Match& match) const;
    bool passes_start_filter(Annotation const* annotation) const;
    // The matches reached the result limit at `at`: a warning when a start
    // after it is left untried. Kept out of the start loop.
    [[gnu::cold, gnu::noinline]] void stopped_at_limit(Position at, Position const& last) const;
    // The walk ended at the result limit: a warning when it had ways left.
    [[gnu::cold, gnu::noinline]] void walk_stopped_at_limit() const;

    RuleFacade const* rule_;
    RuleGraph const* graph_;
    RuleTests const* tests_;
    std::vector<std::string> const* input_symbols_;
    std::vector<bool> const* final_states_;
    StateStack stack_;
    // The concept the latest concept step found the end marker of, or the candidate whose inside
    // is walked; an attribute test reads it, and it is null after one succeeds.
    Concept* last_concept_ = nullptr;
    Matches results_;
    Matches spare_; // emptied matches, their memory kept for the next
    // Handed to the token step. It is set for a start of match() and cleared by concept steps, so
    // it has to be set again for every start.
    bool anchored_ = true;
    // When false, a concept step looks at the first concept it comes to and no further; when true
    // it goes on through the concepts directly following.
    bool try_all_concepts_ = true;
    // Stacks of successful concept insides, shared with every inner matcher;
    // a 0xB0 label's index selects one.
    std::shared_ptr<SubWalks> sub_walks_;
    // Copies of the stack taken at concept ends during an inner walk; the
    // first `snapshot_count_` are this walk's (the others keep their memory).
    std::vector<StateStack> end_snapshots_;
    std::size_t snapshot_count_ = 0;
    // The state behind the last concept end reached in an inner walk; 0 stands for none.
    std::int32_t end_state_ = 0;
    Position negation_end_{};
    // A negation's inner walk: the first end of the negated part decides.
    bool stop_at_negation_end_ = false;
    // Used by the outermost matcher only: inner ones carry one too, but their budget_ points to
    // that of their maker.
    steps::StartBudget own_budget_;
    steps::StartBudget* budget_;
    std::unique_ptr<Matcher> inner_;
    std::size_t result_limit_;
};

// Concept insides and negations of one level share this single matcher, so what an inner walk left
// must be read before the next call here empties it. A nested inside goes to the inner matcher's
// own inner one.
Matcher& Matcher::inner(Position const& negation_end)
{
    if (!inner_) {
        inner_.reset(new Matcher(*this));
    }
    Matcher& in = *inner_;
    // The private constructor leaves this pointer null; an inner matcher must not walk before it
    // is set here.
    in.sub_walks_ = sub_walks_;
    in.budget_ = budget_;
    // Matches recorded by an inner walk are dropped: the callers read only its end state, its
    // snapshots and its negation end.
    steps::recycle_matches(in.results_, in.spare_);
    in.stack_.items.clear();
    in.snapshot_count_ = 0;
    in.last_concept_ = nullptr;
    in.anchored_ = false;
    in.try_all_concepts_ = true;
    in.end_state_ = 0;
    in.negation_end_ = negation_end;
    in.stop_at_negation_end_ = false;
    return in;
}

// The caller pushes the entry to walk from first. The loop ends when the stack falls below the
// height it had on entry, so a nested walk on the same stack, as gap() makes, uses up its own
// entry and leaves those below to the outer walk.
void Matcher::walk(InputState& input)
{
    auto& items = stack_.items;
    std::size_t const depth = items.size();
    // A refused entry empties the whole stack, which also ends the outer walks on it. leave() is
    // called on every way out, after a refusal as well.
    if (!budget_->enter()) {
        items.clear();
        budget_->leave();
        return;
    }
    unsigned steps = 0;
    while (!items.empty() && items.size() >= depth) {
        // `steps` counts this walk alone, while the budget is shared with all nested ones. Only
        // the walk's own limit is reported here.
        if (++steps > walk_step_limit || !budget_->step()) {
            if (steps > walk_step_limit) {
                report_walk_cut();
            }
            items.clear();
            break;
        }
        StateItem const& top = items.back();
        // State -1 marks an entry retired by try_inside(): its remaining arcs are not tried.
        if (top.state != -1 && !top.arcs.done()) {
            check(input);
            continue;
        }
        // Entries saved at the range end (a PROP's) go without touching the
        // input; the entry below them goes too and restores its position.
        while (!items.empty() && items.back().position == input.last) {
            items.pop_back();
        }
        if (!items.empty()) {
            // The saved position is where the input stood for the step that made the entry, so the
            // next arc of the entry below is tried from there.
            input.current = items.back().position;
            items.pop_back();
        }
    }
    budget_->leave();
}

// Matches past the cut are lost: the rule's author learns of it once.
void Matcher::report_walk_cut() const
{
    if (rule_->first_walk_cut()) {
        NOX_LOG(wlog::runtime_logger_id, wlog::warning,
                "Rule " << rule_->id() << ": a walk was cut short after " << walk_step_limit
                        << " steps; its matches there may be missing (large word lists belong in a lexicon)");
    }
}

// Takes one arc of the top entry. Label, index and target are copied first, and each case moves
// the cursor on before it does anything else: a push may leave `top` dangling, and an arc not
// passed would be taken again on the next step.
void Matcher::check(InputState& input)
{
    StateItem& top = stack_.items.back();
    Arc const& arc = top.arcs.value();
    auto const label = static_cast<std::uint32_t>(arc.ilabel);
    std::uint32_t const kind = labels::kind_of(label);
    std::uint32_t const index = labels::index_of(label);
    std::int32_t const target = arc.nextstate;
    switch (kind) {
    case labels::LABLE: {
        std::string const& text = input_symbols_->at(label);
        top.arcs.next();
        // Other texts are dead ends: nothing is pushed. "@a=b" with its four characters is long
        // enough, "@a=" is not.
        if (text.size() >= 4 && text[0] == '@') {
            capture_end(label, target, input.current);
        }
        return;
    }
    case labels::TK:
    case labels::ANYTK: {
        top.arcs.next();
        Position pushed;
        // A TK arc hands over the id the token must have, an ANYTK arc none.
        if (steps::take_token(input.current, input.last, anchored_, kind == labels::TK ? &index : nullptr, pushed,
                              [this] { try_all_concepts_ = true; })) {
            push(target, pushed);
        }
        return;
    }
    case labels::CNCPT:
        top.arcs.next();
        concept_step(index, target, input);
        return;
    case labels::CNCPT_BEG:
        top.arcs.next();
        concept_inside(index, target, input);
        return;
    case labels::CNCPT_END:
        top.arcs.next();
        // The input must stand on the end marker itself; concept_step() and try_inside() leave it
        // on the marker, not behind it.
        if (input.current == input.last || !is_end_marker(*input.current) ||
            steps::listed_concept(*input.current, index) == nullptr) {
            return;
        }
        // Nothing is pushed, so the walk backtracks and looks for further ends. Each one leaves a
        // copy of the stack, from which try_inside() chooses.
        end_state_ = target;
        if (snapshot_count_ == end_snapshots_.size()) {
            end_snapshots_.emplace_back(graph_);
        }
        end_snapshots_[snapshot_count_++].items = stack_.items;
        return;
    case labels::ATT: {
        AttributeCondition const& condition = tests_->attribute(label);
        top.arcs.next();
        if (steps::attribute_test_of(rule_->rule_id, condition, last_concept_, stack_)) {
            push(target, input.current, label);
            // The concept is used up: the next attribute test gets a null pointer unless a concept
            // step comes in between.
            last_concept_ = nullptr;
        }
        return;
    }
    case labels::PROP: {
        std::string const& name = tests_->property(label);
        top.arcs.next();
        if (property_test(name, stack_, input.last)) {
            // The entry is saved at the range end, but input.current stays where it is, so the
            // following arcs read on from the same place. The saved position is what walk() knows
            // such an entry by.
            push(target, input.last, label);
        }
        return;
    }
    case labels::CAPBEG:
        top.arcs.next();
        push(target, input.current, label);
        return;
    case labels::CAPEND:
        top.arcs.next();
        capture_end(label, target, input.current);
        return;
    case labels::SHRTMATCH:
        top.arcs.next();
        gap(target, input);
        return;
    case labels::NEGATION:
        top.arcs.next();
        negation(target, input);
        return;
    case labels::QEL_NEGATION_END:
        top.arcs.next();
        negation_end_ = input.current;
        // Emptying the stack ends the inner walk at once, since one way through the negated part
        // is enough. The range end is the value for "not ended", so it does not stop the walk.
        if (stop_at_negation_end_ && negation_end_ != input.last) {
            stack_.items.clear();
        }
        return;
    default:
        top.arcs.next();
        steps::report_invalid_kind(kind);
        return;
    }
}

void Matcher::capture_end(std::uint32_t label, std::int32_t target, Position const& current)
{
    // A match is recorded without a push, so the walk goes back and looks for other ways to match.
    if (is_final(target)) {
        collect_results(label, current);
    } else {
        push(target, current, label);
    }
}

// Enters `target` when a concept with the id begins here. The entry saves the concept's place,
// while the input moves on to the end marker that lists it, from where the following arcs read.
void Matcher::concept_step(std::uint32_t id, std::int32_t target, InputState& input)
{
    last_concept_ = nullptr;
    anchored_ = false;
    Position const first = steps::first_concept_after_markers(input.current, input.last);
    if (first == input.last) {
        return;
    }
    input.current = first;
    for (;;) {
        if ((*input.current)->has(id)) {
            // On to the first end marker listing a concept with the id.
            for (++input.current; input.current != input.last; ++input.current) {
                if (!is_end_marker(*input.current)) {
                    continue;
                }
                if (Concept* listed = steps::listed_concept(*input.current, id)) {
                    push(target, first);
                    last_concept_ = listed;
                    try_all_concepts_ = true;
                    return;
                }
            }
            // No end marker in the range lists the concept: the state is entered all the same,
            // with the input at the range end and last_concept_ null.
            push(target, first);
            return;
        }
        // In the first step of a start made by match(), the neighbouring concepts are left out, as
        // each is offered a start of its own.
        if (!try_all_concepts_) {
            return;
        }
        ++input.current;
        if (input.current == input.last || !is_concept(*input.current)) {
            try_all_concepts_ = true;
            input.current = first;
            return;
        }
    }
}

// Like concept_step(), but the arcs up to the concept's end must match inside it. The first
// concept whose inside matches decides; after a failure the next is tried only if
// try_all_concepts_ allows it and the budget lasts.
void Matcher::concept_inside(std::uint32_t id, std::int32_t target, InputState& input)
{
    Position const first = steps::first_concept_after_markers(input.current, input.last);
    if (first == input.last) {
        return;
    }
    input.current = first;
    for (;;) {
        if ((*input.current)->has(id)) {
            if (try_inside(id, target, first, static_cast<Concept*>(*input.current), input)) {
                return;
            }
            if (!try_all_concepts_ || budget_->exhausted) {
                return;
            }
        }
        ++input.current;
        if (input.current == input.last || !is_concept(*input.current)) {
            input.current = first;
            return;
        }
    }
}

// Walks the inside of `candidate` with the inner matcher and, on success, goes on behind it in
// this one. On failure neither this stack nor the input has changed.
bool Matcher::try_inside(std::uint32_t id, std::int32_t target, Position const& first, Concept* candidate,
                         InputState& input)
{
    // The span begins with the first of the concepts sharing the first
    // candidate's offsets that stand before it.
    Annotation* const at = *first;
    Annotation* span_begin = at;
    // Deleted concepts are stepped over without ending the search, but the span never begins with
    // one.
    for (Annotation* before = at->prev;
         before != nullptr && is_concept(before) && before->begin == at->begin && before->end == at->end;
         before = before->prev) {
        if (!static_cast<Concept*>(before)->is_deleted()) {
            span_begin = before;
        }
    }
    Position const begin(FilterDeletedConcepts(), AnnotationCollection::RawPtrIterator(span_begin), first.end());
    // It ends after the first end marker listing a concept with the id.
    Position marker = begin;
    while (marker != input.last && !(is_end_marker(*marker) && steps::listed_concept(*marker, id) != nullptr)) {
        ++marker;
    }
    if (marker == input.last || target == -1) {
        return false;
    }
    // The range ends one past the marker, because the concept-end arc has to find the marker
    // within it.
    Position span_end = marker;
    ++span_end;

    Matcher& in = inner(span_end);
    in.last_concept_ = candidate;
    in.push(target, begin);
    InputState inside{begin, span_end, begin};
    in.walk(inside);
    if (in.end_state_ == 0 || in.snapshot_count_ == 0) {
        return false;
    }

    // The walk that captured the most tokens; the first among equals.
    std::size_t best = 0;
    unsigned best_count = 0;
    for (std::size_t n = 0; n < in.snapshot_count_; ++n) {
        auto const& items = in.end_snapshots_[n].items;
        StateItem const* capture_begin = nullptr;
        StateItem const* capture_end = nullptr;
        for (auto const& item : items) {
            if (is_capture_group_begin(item.label)) {
                capture_begin = &item;
                break;
            }
        }
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
            if (is_capture_group_end(item->label)) {
                capture_end = &*item;
                break;
            }
        }
        if (capture_begin == nullptr || capture_end == nullptr) {
            continue;
        }
        // Measured from the first capture begin to the last capture end on the stack. With counts
        // 2, 3 and 3 the second copy wins; when no copy has a token between captures, the first
        // one stays chosen.
        unsigned const count = count_tokens(capture_begin->position.base(), capture_end->position.base());
        if (count > best_count) {
            best = n;
            best_count = count;
        }
    }
    sub_walks_->push_back(std::move(in.end_snapshots_[best]));
    // The slot was moved from; it gets a fresh stack because later walks assign to it again.
    in.end_snapshots_[best] = StateStack(graph_);
    auto const stored = static_cast<std::uint32_t>(sub_walks_->size() - 1);

    // Nothing has been pushed here yet, so the top is still the entry whose arc led inside. Its
    // other arcs are given up now that the inside matched.
    stack_.items.back().state = -1;
    input.current = marker;
    anchored_ = false;
    try_all_concepts_ = true;
    end_state_ = in.end_state_;
    // The label's low bits are the index of the stored walk: the first gives 0xB0000000, the third
    // 0xB0000002. expand() turns it back into captures.
    push(in.end_state_, input.current, 0xB0000000u | (stored & labels::index_mask));
    return true;
}

// `target` is never pushed: its arcs are read here, one leading into the negated part, another to
// what follows it. If the part matches from the next token or concept on, nothing is pushed and
// this way fails. Otherwise the walk goes on at that same place, as the negated part consumes no
// input.
void Matcher::negation(std::int32_t target, InputState& input)
{
    Position at = input.current;
    while (at != input.last && is_end_marker(*at)) {
        ++at;
    }
    if (at == input.last || !is_token_or_concept(*at)) {
        return;
    }
    input.current = at;
    ArcCursor arcs(*graph_, target);
    for (ArcCursor c = arcs; !c.done(); c.next()) {
        Arc const& arc = c.value();
        if (labels::kind_of(static_cast<std::uint32_t>(arc.ilabel)) != labels::NEGATION_BEG) {
            continue;
        }
        if (arc.nextstate != -1) {
            Matcher& in = inner(input.last);
            in.stop_at_negation_end_ = true;
            in.push(arc.nextstate, at);
            InputState negated{at, input.last, at};
            in.walk(negated);
            if (in.negation_end_ != input.last) {
                return;
            }
        }
        break;
    }
    for (ArcCursor c = arcs; !c.done(); c.next()) {
        Arc const& arc = c.value();
        auto const label = static_cast<std::uint32_t>(arc.ilabel);
        if (labels::kind_of(label) == labels::NEGATION_ALT) {
            push(arc.nextstate, input.current, label);
            return;
        }
    }
}

// Tries the rest of the rule from every token or concept in turn, the nearest first, and stops at
// the first place that yields a match. If the second of three places does, the third is not tried.
// The nested walk has an InputState of its own, so the outer input stays put.
void Matcher::gap(std::int32_t target, InputState const& input)
{
    std::size_t const found = results_.size();
    for (Position at = input.current; at != input.last; ++at) {
        if (!is_token_or_concept(*at)) {
            continue;
        }
        std::size_t const below = stack_.items.size();
        push(target, at);
        InputState rest{at, input.last, at};
        walk(rest);
        // The walk emptied the whole stack (a limit): the outer walk ends.
        if (results_.size() > found || stack_.items.size() < below) {
            return;
        }
    }
}

// `bound` falls with every level, which ends the recursion: from bound 3, walk 2 may be opened,
// and within it only walks 0 and 1.
void Matcher::expand(std::uint32_t label, std::size_t bound, Match& match) const
{
    if (!is_submatcher(label)) {
        return;
    }
    // A stored walk holds only walks stored before it.
    std::size_t const index = labels::index_of(label);
    if (index >= bound) {
        return;
    }
    steps::append_captures((*sub_walks_)[index].items, match,
                           [&](std::uint32_t inner) { expand(inner, index, match); });
}

// The captures on the stack come first, from the bottom up. The closing label is added separately,
// since capture_end() does not push it when the target is final.
void Matcher::collect_results(std::uint32_t label, Position const& position)
{
    Match match = steps::reused_match(spare_);
    match.reserve(stack_.items.size() + 1);
    std::size_t const stored = sub_walks_->size();
    steps::append_captures(stack_.items, match, [&](std::uint32_t inner) { expand(inner, stored, match); });
    if (is_capture_group(label)) {
        match.emplace_back(*position, label);
    } else {
        expand(label, stored, match);
    }
    results_.push_back(std::move(match));
    if (results_.size() >= result_limit_ && !stack_.items.empty()) {
        // Must come before the stack is emptied, as it looks there for arcs not yet taken.
        // Emptying it then ends every walk on this stack.
        walk_stopped_at_limit();
        stack_.items.clear();
    }
}

// Spares a walk that cannot begin: a token passes if any of its ids starts the rule, a concept if
// its id does so as a whole concept or as one to go inside. A rule without such ids lets
// everything through.
bool Matcher::passes_start_filter(Annotation const* annotation) const
{
    if (!rule_->has_top_level_id()) {
        return true;
    }
    if (is_token(annotation)) {
        auto const& ids = static_cast<Token const*>(annotation)->ids;
        return std::any_of(ids.begin(), ids.end(),
                           [this](std::uint32_t id) { return rule_->contains_top_level_id(id | labels::TK); });
    }
    std::uint32_t const id = static_cast<Concept const*>(annotation)->id;
    return rule_->contains_top_level_id(id | labels::CNCPT) || rule_->contains_top_level_id(id | labels::CNCPT_BEG);
}

// `at` is a copy, moved on to look for a later start that match() would have tried. The first one
// found is enough for the warning; if there is none, nothing was lost and nothing is reported.
void Matcher::stopped_at_limit(Position at, Position const& last) const
{
    // The start loop's test, written out again: a second caller of
    // passes_start_filter would keep the loop from having it inline.
    auto const is_start_label = [this](std::uint32_t label) { return rule_->contains_top_level_id(label); };
    while (++at != last) {
        Annotation const* annotation = *at;
        if (!is_token_or_concept(annotation)) {
            continue;
        }
        bool start = !sub_walks_->empty() || !rule_->has_top_level_id();
        if (!start && is_token(annotation)) {
            for (std::uint32_t const id : static_cast<Token const*>(annotation)->ids) {
                start = start || is_start_label(id | labels::TK);
            }
        } else if (!start) {
            std::uint32_t const id = static_cast<Concept const*>(annotation)->id;
            start = is_start_label(id | labels::CNCPT) || is_start_label(id | labels::CNCPT_BEG);
        }
        if (start) {
            report_result_limit(rule_->result_limit_reported, rule_->rule_id);
            return;
        }
    }
}

void Matcher::walk_stopped_at_limit() const
{
    bool const left = std::any_of(stack_.items.begin(), stack_.items.end(),
                                  [](StateItem const& item) { return item.state != -1 && !item.arcs.done(); });
    if (left) {
        report_result_limit(rule_->result_limit_reported, rule_->rule_id);
    }
}

// Tries every token and concept of the range as a start, each with a fresh budget. Once a walk has
// stored a concept inside, the start filter no longer applies to the rest of the range.
void Matcher::match(Position const& first, Position const& last)
{
    reset_walk(last);
    anchored_ = true;
    if (graph_->start() < 0 || first == last) {
        return;
    }
    for (Position at = first; at != last; ++at) {
        Annotation const* annotation = *at;
        if (!is_token_or_concept(annotation) || (sub_walks_->empty() && !passes_start_filter(annotation))) {
            continue;
        }
        start(at);
        // Set anew for each start, because the walk before may have changed both flags.
        anchored_ = true;
        try_all_concepts_ = false;
        InputState input{at, last, at};
        walk(input);
        if (__builtin_expect(results_.size() >= result_limit_, 0)) {
            stopped_at_limit(at, last);
            return;
        }
    }
}

// One start only, at `first`, without the start filter. Here the first concept step may also go
// through the concepts that follow, as they get no start of their own.
void Matcher::match_location(Position const& first, Position const& last, bool anchored)
{
    reset_walk(last);
    try_all_concepts_ = true;
    anchored_ = anchored;
    if (graph_->start() < 0 || first == last || !is_token_or_concept(*first)) {
        return;
    }
    start(first);
    InputState input{first, last, first};
    walk(input);
}

// The matches go to spare_ for their memory. The inner matchers are left as they are, since
// inner() resets them before each use.
void Matcher::clear()
{
    steps::recycle_matches(results_, spare_);
    stack_.items.clear();
    last_concept_ = nullptr;
    anchored_ = true;
    try_all_concepts_ = true;
    reset_walk(Position{});
}

} // namespace

// The kind is tested before the cast to RuleFacade, which is unchecked. The result owns the
// matcher but not the rule.
std::shared_ptr<MatcherInterface> make_matcher(nox::RuleInterface const* rule)
{
    // Every rule is made by make_rule, as one of the two forms.
    if (rule == nullptr || static_cast<RuleBaseFacade const*>(rule)->matcher_kind != 1) {
        raise("nox::matcher::afst::make_matcher needs a full-automaton rule.");
    }
    return std::make_shared<Matcher>(static_cast<RuleFacade const*>(rule));
}

} // namespace nox::matcher::afst
