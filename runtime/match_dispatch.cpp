#include "runtime/match_dispatch.hpp"

#include "analysis/profiler_interface.hpp"
#include "document/blackboard.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/match_steps.hpp"
#include "runtime/matcher_interface.hpp"
#include "runtime/rule_candidates.hpp"

#include <algorithm>
#include <iostream>
#include <limits>
#include <numeric>
#include <typeinfo>

namespace nox {

std::atomic<int> global_debug_rule_counter{0};

namespace {

using optimisation::Item;
using optimisation::Items;

constexpr std::uint32_t capture_begin_kind = 0x60;
constexpr std::uint32_t capture_end_flag = 0x70000000;
constexpr std::uint32_t index_mask = 0x00FFFFFF;

// A missing annotation (the list's end) lies after every other.
std::uint32_t begin_of(Annotation const* annotation)
{
    return annotation != nullptr ? annotation->begin : std::numeric_limits<std::uint32_t>::max();
}

bool is_end_marker(Annotation const* annotation)
{
    return annotation != nullptr && annotation->type == annotation_end;
}

// The most slots a capture-name table takes (24 bytes each).
constexpr std::size_t max_slots = std::size_t{1} << 16;

std::string const& no_name()
{
    static std::string const empty;
    return empty;
}

// Starts and stops the profiler's clock of one rule. Without a profiler
// the rule is not read (its object is cold while its matcher runs).
class ProfiledRule {
public:
    ProfiledRule(profiler::ProfilerInterface* profiler, RuleInterface const* rule) : profiler_(profiler), rule_(rule)
    {
        if (profiler_ != nullptr) {
            profiler_->start(rule_->id());
        }
    }
    void stop()
    {
        if (profiler_ != nullptr) {
            profiler_->stop(rule_->id());
        }
    }

private:
    profiler::ProfilerInterface* profiler_;
    RuleInterface const* rule_;
};

} // namespace

// The lists are compared in pairs, A at i and B at j > i, and only when
// their first captures begin at the same place: a list with fewer captures
// gives way; otherwise the captures are compared position by position, and
// the first position that decides (same span, one containing the other)
// removes one list; crossing captures decide nothing. A removal, the next
// B, or the next A follows as the moves below say.
void prune_results(std::vector<Items> const& results, std::vector<std::size_t>& lists)
{
    enum class Next { step1, step6, step7 };
    auto const erase = [&](std::size_t at) { lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(at)); };
    std::size_t i = 0;
    while (i < lists.size() && i + 1 < lists.size()) {
        std::size_t j = i + 1;
        for (;;) {
            Items const& a = results[lists[i]];
            Items const& b = results[lists[j]];
            Next next = Next::step6;
            if (begin_of(a.front().first) != begin_of(b.front().first)) {
                next = Next::step6;
            } else if (a.size() != b.size()) {
                if (a.size() < b.size()) {
                    erase(i);
                } else {
                    erase(j);
                    ++i;
                }
                next = Next::step1;
            } else if (a.front().capture_id != b.front().capture_id) {
                ++i;
                next = Next::step1;
            } else {
                for (std::size_t k = 0; k < a.size(); ++k) {
                    if (k > 0 && a[k].capture_id != b[k].capture_id) {
                        ++i;
                        next = Next::step1;
                        break;
                    }
                    std::uint32_t const af = begin_of(a[k].first);
                    std::uint32_t const ae = begin_of(a[k].end);
                    std::uint32_t const bf = begin_of(b[k].first);
                    std::uint32_t const be = begin_of(b[k].end);
                    if (af == bf && ae == be) {
                        if (k + 1 < a.size()) {
                            continue;
                        }
                        if (is_end_marker(a[k].end) && !is_end_marker(b[k].end)) {
                            erase(j);
                            next = Next::step7;
                        } else {
                            erase(i);
                            next = Next::step1;
                        }
                        break;
                    }
                    if (af == bf && be > ae) {
                        erase(i);
                        next = Next::step1;
                        break;
                    }
                    if ((af == bf && be < ae) || (af < bf && be <= ae)) {
                        if (a[k].shortest) {
                            erase(i);
                            next = Next::step1;
                        } else {
                            erase(j);
                            ++j;
                            next = Next::step7;
                        }
                        break;
                    }
                    if (af > bf && be >= ae) {
                        erase(i);
                        next = Next::step1;
                        break;
                    }
                    // The captures cross: the next position decides.
                }
            }
            if (next == Next::step1) {
                break;
            }
            if (next == Next::step6) {
                ++j;
            }
            if (j >= lists.size()) {
                ++i;
                break;
            }
        }
    }
}

void prune_results(std::vector<Items>& results)
{
    std::vector<std::size_t> lists(results.size());
    std::iota(lists.begin(), lists.end(), std::size_t{0});
    prune_results(results, lists);
    std::vector<Items> kept;
    kept.reserve(lists.size());
    for (std::size_t const n : lists) {
        kept.push_back(std::move(results[n]));
    }
    results = std::move(kept);
}

ExecuteCandidatesBase::ExecuteCandidatesBase(Blackboard* blackboard_, std::shared_ptr<DomainFacade> domain_,
                                             IAddConcept& collector_, bool rule_trigger_, bool rule_info_,
                                             profiler::ProfilerInterface* profiler_)
    : blackboard(blackboard_), domain(std::move(domain_)), collector(collector_), rule_trigger(rule_trigger_),
      rule_info(rule_info_), profiler(profiler_),
      direct_(typeid(collector_) == typeid(AddConceptToCollection) ? static_cast<AddConceptToCollection*>(&collector_)
                                                                   : nullptr)
{}

std::size_t MatcherPool::slot_of(RuleInterface const* rule) const
{
    std::size_t const mask = slots_.size() - 1;
    auto const address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(rule));
    std::size_t at = static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    while (slots_[at].rule != nullptr && slots_[at].rule != rule) {
        at = (at + 1) & mask;
    }
    return at;
}

std::shared_ptr<matcher::MatcherInterface>& MatcherPool::operator[](RuleInterface const* rule)
{
    if (!slots_.empty()) {
        std::size_t const at = slot_of(rule);
        if (slots_[at].rule == rule) {
            return slots_[at].matcher;
        }
    }
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        for (Slot& slot : old) {
            if (slot.rule != nullptr) {
                slots_[slot_of(slot.rule)] = std::move(slot);
            }
        }
    }
    Slot& slot = slots_[slot_of(rule)];
    slot.rule = rule;
    ++used_;
    return slot.matcher;
}

void MatcherPool::clear()
{
    slots_.clear();
    used_ = 0;
}

matcher::MatcherInterface& ExecuteCandidatesBase::matcher_of(RuleInterface const* rule)
{
    auto& slot = (pool_ != nullptr ? *pool_ : matchers_)[rule];
    if (slot == nullptr) {
        slot = rule->get_matcher();
    } else {
        slot->clear();
    }
    return *slot;
}

void ExecuteCandidatesBase::build_results(matcher::MatcherInterface const& matcher)
{
    result_count_ = 0;
    for (matcher::Match const& match : matcher.matches()) {
        if (result_count_ == results_.size()) {
            results_.emplace_back();
        }
        Items& items = results_[result_count_];
        items.clear();
        for (std::size_t j = 0; j < match.size(); ++j) {
            std::uint32_t const label = match[j].second;
            if ((label >> 24) != capture_begin_kind) {
                continue;
            }
            std::uint32_t const capture = label & index_mask;
            std::size_t k = j + 1;
            while (k < match.size() && match[k].second != (capture | capture_end_flag)) {
                ++k;
            }
            if (k == match.size()) {
                continue;
            }
            Annotation* const first = match[j].first;
            Annotation* const end = match[k].first;
            if (begin_of(first) >= begin_of(end)) {
                continue; // an empty capture makes no concept
            }
            Item& item = items.emplace_back();
            item.capture_id = capture;
            item.first = first;
            item.end = end;
            if (k + 1 < match.size() && (match[k + 1].second >> 24) == 0) {
                item.output = *matcher.input_symbol(static_cast<int>(match[k + 1].second));
                item.shortest = item.output.find("match=\"shortest\"") != std::string::npos;
            }
        }
        if (!items.empty()) {
            ++result_count_;
        }
    }
}

CaptureNames::Slot const& CaptureNames::of(DomainFacade const& domain, std::uint32_t capture_id)
{
    auto const& names = domain.id_to_concept;
    auto const& ids = domain.concept_to_id;
    if (&domain != domain_ || names.size() != names_count_ || ids.size() != ids_count_) {
        std::size_t size = 64;
        while (size < 2 * names.size() && size < max_slots) {
            size *= 2;
        }
        slots_.assign(size, Slot{});
        domain_ = &domain;
        names_count_ = names.size();
        ids_count_ = ids.size();
    }
    Slot& slot = slots_[capture_id & (slots_.size() - 1)];
    if (slot.name == nullptr || slot.id != capture_id) {
        auto const name = names.find(capture_id);
        slot.id = capture_id;
        slot.name = name != names.end() ? &name->second : &no_name();
        auto const id = ids.find(*slot.name);
        slot.known =
            id != ids.end() ? AddConceptToCollection::KnownId{id->second, true} : AddConceptToCollection::KnownId{};
    }
    return slot;
}

void ExecuteCandidatesBase::insert_list(Items& items, RuleInterface* rule)
{
    inserted.clear();
    // The rule's name goes into its concepts with rule_info only.
    std::string const* const debug_info = rule_info ? &rule->attribute("debug_info") : nullptr;
    bool const mark_rule = debug_info != nullptr && !debug_info->empty();
    Concept* enclosing = nullptr;
    for (std::size_t n = 0; n < items.size(); ++n) {
        Item& item = items[n];
        if (mark_rule) {
            item.output += item.output.empty() ? "@" : ";";
            item.output += "_rule=\"";
            item.output += blackboard->full_rule_name(*debug_info);
            item.output += '"';
        }
        CaptureNames::Slot const& name = memory().names.of(*domain, item.capture_id);
        // The known id stands for the collector's own lookup while the
        // executor's domain is its document's current one.
        Concept* const made =
            direct_ != nullptr && direct_->document().current_domain.get() == domain.get()
                ? direct_->add_known(item.first, item.end, *name.name, item.output, enclosing, rule->id(), name.known)
                : collector(item.first, item.end, *name.name, item.output, enclosing, rule->id());
        if (made != nullptr) {
            inserted.push_back(made);
        } else if (enclosing == nullptr) {
            return;
        }
        if (n + 1 == items.size()) {
            return;
        }
        Item& next = items[n + 1];
        if (is_end_marker(next.first) && next.first->next != nullptr) {
            next.first = next.first->next;
        }
        std::uint32_t const next_begin = begin_of(next.first);
        while (!inserted.empty() && inserted.back()->end < next_begin) {
            inserted.pop_back();
        }
        enclosing = inserted.empty() ? nullptr : inserted.back();
    }
}

void ExecuteCandidatesBase::insert_optimized_results(std::vector<Items> const& results, RuleInterface* rule)
{
    for (Items items : results) {
        insert_list(items, rule);
    }
}

optimisation::Item const* ExecuteCandidatesBase::apply_matches(RuleInterface* rule,
                                                               matcher::MatcherInterface const& matcher)
{
    build_results(matcher);
    lists_.resize(result_count_);
    std::iota(lists_.begin(), lists_.end(), std::size_t{0});
    prune_results(results_, lists_);
    for (std::size_t const n : lists_) {
        insert_list(results_[n], rule);
    }
    apply_delayed_functions(*blackboard);
    return lists_.empty() ? nullptr : &results_[lists_.front()].front();
}

void ExecuteCandidatesBase::dispatch_match_type(RuleCandidateCollection const& candidates,
                                                AnnotationCollection const& sentence_annotations)
{
    run_plain(candidates, sentence_annotations);
}

void ExecuteCandidatesBase::dispatch_match_type(PriorityGroupRuleCandidateCollection const& candidates,
                                                AnnotationCollection const& sentence_annotations)
{
    run_priority(candidates, sentence_annotations);
}

void ExecuteCandidatesBase::index_tokens_of(AnnotationCollection const* list)
{
    indexable_ = list;
    indexed_ = false;
}

TokenPositions const* ExecuteCandidatesBase::positions_of(AnnotationCollection const& list)
{
    if (indexable_ != &list) {
        return nullptr;
    }
    if (!indexed_) {
        memory().positions.build(list);
        indexed_ = true;
    }
    TokenPositions const& positions = memory().positions;
    return positions.usable() ? &positions : nullptr;
}

void ExecuteCandidatesBase::run_plain(RuleCandidateCollectionBase const& candidates,
                                      AnnotationCollection const& sentence_annotations)
{
    matcher::Position const start = matcher::begin_position(sentence_annotations);
    matcher::Position const stop = matcher::end_position();
    for (RuleInterface* rule : candidates) {
        try {
            ProfiledRule clock(profiler, rule);
            matcher::MatcherInterface& matcher = matcher_of(rule);
            // A rule that starts with a token test is tried at the tokens
            // passing it only.
            std::uint32_t const* const start_token = matcher.start_token();
            TokenPositions const* const positions =
                start_token != nullptr ? positions_of(sentence_annotations) : nullptr;
            if (positions != nullptr) {
                TokenPositions::Range const tokens = positions->tokens_with(*start_token);
                matcher.match_tokens(tokens.first, tokens.last, stop);
            } else {
                matcher.match(start, stop);
            }
            if (!matcher.matches().empty()) {
                apply_matches(rule, matcher);
            }
            clock.stop();
        } catch (...) {
            rethrow_with_rule_id(rule->id());
        }
    }
}

namespace {

// Whether one of the concepts standing together from `p` (until anything
// else or `stop`) carries the id: what a walk beginning with that concept
// test asks first.
bool concepts_here_have(matcher::Position p, matcher::Position const& stop, std::uint32_t id)
{
    for (; p != stop && matcher::steps::is_concept(*p); ++p) {
        if (matcher::steps::concept_has(*p, id)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ExecuteCandidatesBase::try_group_at(matcher::Position& p, matcher::Position const& stop)
{
    Annotation const* const at = *p;
    bool const token = matcher::steps::is_token(at);
    for (auto const& [rule, matcher, first_token, first_concept] : pairs_) {
        // A rule beginning with a token or concept test that fails here
        // finds nothing: neither its matcher nor its clock is touched.
        if (first_token != nullptr && (!token || !matcher::steps::token_has(at, *first_token))) {
            continue;
        }
        if (first_concept != nullptr && (token || !concepts_here_have(p, stop, *first_concept))) {
            continue;
        }
        try {
            matcher->clear();
            ProfiledRule clock(profiler, rule);
            matcher->match_location(p, stop, true);
            if (matcher->matches().empty()) {
                clock.stop();
                continue;
            }
            Item const* const first = apply_matches(rule, *matcher);
            matcher->clear();
            clock.stop();
            // The scan resumes where the winner's first capture ends. A
            // win without a capture leaves nothing to resume after, and
            // a capture ending at p would not move on: the scan goes on
            // after p then.
            if (first != nullptr && begin_of(first->end) > begin_of(*p)) {
                p = matcher::make_position(first->end);
            } else {
                ++p;
            }
        } catch (...) {
            rethrow_with_rule_id(rule->id());
        }
        return true;
    }
    return false;
}

void ExecuteCandidatesBase::run_priority(RuleCandidateCollectionBase const& candidates,
                                         AnnotationCollection const& sentence_annotations)
{
    if (candidates.empty()) {
        return;
    }
    pairs_.clear();
    bool all_first_tokens = profiler == nullptr;
    for (RuleInterface* rule : candidates) {
        if (rule_trigger) {
            std::cout << std::string(54, '=') << '\n'
                      << "MATCH RULE:(" << global_debug_rule_counter.fetch_add(1) + 1 << "):" << rule->id()
                      << std::endl;
        }
        try {
            matcher::MatcherInterface& matcher = matcher_of(rule);
            // With a profiler every try is counted, so none is passed over.
            std::uint32_t const* const first_token = profiler == nullptr ? matcher.anchored_first_token() : nullptr;
            std::uint32_t const* const first_concept = profiler == nullptr ? matcher.anchored_first_concept() : nullptr;
            pairs_.push_back({rule, &matcher, first_token, first_concept});
            all_first_tokens = all_first_tokens && first_token != nullptr;
        } catch (...) {
            rethrow_with_rule_id(rule->id());
        }
    }
    matcher::Position const stop = matcher::end_position();
    TokenPositions const* const positions = all_first_tokens ? positions_of(sentence_annotations) : nullptr;
    if (positions != nullptr) {
        // Every rule needs a token with its first token id: only such
        // tokens are visited, in list order (the tokens' begins rise along
        // the list, so they order the tokens as the list does).
        group_tokens_.clear();
        for (PriorityRule const& pair : pairs_) {
            group_tokens_.push_back(*pair.first_token);
        }
        collect_starts(*positions);
        for (std::size_t next = 0; next < starts_.size();) {
            matcher::Position p = matcher::make_position(starts_[next]);
            if (!try_group_at(p, stop)) {
                ++next;
                continue;
            }
            // The first token from where the scan resumes on, and the
            // first start there or after it.
            while (*p != nullptr && !matcher::steps::is_token(*p)) {
                ++p;
            }
            if (*p == nullptr) {
                break;
            }
            std::uint32_t const resume = (*p)->begin;
            while (next < starts_.size() && starts_[next]->begin < resume) {
                ++next;
            }
        }
        return;
    }
    // Without a profiler and without a rule that may begin anywhere, a
    // position is tried only where one of the rules' first tests holds:
    // a token with one of their first token ids, a concept among those
    // standing together with one carrying one of their first concept ids.
    bool const passing_over = profiler == nullptr && std::all_of(pairs_.begin(), pairs_.end(), [](auto const& pair) {
                                  return pair.first_token != nullptr || pair.first_concept != nullptr;
                              });
    group_tokens_.clear();
    group_concepts_.clear();
    for (PriorityRule const& pair : pairs_) {
        if (pair.first_token != nullptr) {
            group_tokens_.push_back(*pair.first_token);
        } else if (pair.first_concept != nullptr) {
            group_concepts_.push_back(*pair.first_concept);
        }
    }
    auto const in = [](std::vector<std::uint32_t> const& ids, std::uint32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // With the index of the sentence's tokens, the tokens carrying a first
    // token id are known before the scan (in list order, their begins
    // rising): a token is tried when it is the next of them, instead of
    // when one of its ids is among the first token ids.
    TokenPositions const* const token_index =
        passing_over && !group_tokens_.empty() ? positions_of(sentence_annotations) : nullptr;
    starts_.clear();
    if (token_index != nullptr) {
        collect_starts(*token_index);
    }
    if (passing_over && group_tokens_.empty()) {
        scan_concepts(sentence_annotations);
        return;
    }
    std::size_t next_start = 0;
    // Whether the concepts standing together from the scan's position
    // hold one carrying a first concept id, known for the concepts before
    // `known_until` in one stretch of concepts (the list changes only on a
    // win).
    bool known = false;
    bool carrier = false;
    Annotation const* known_until = nullptr;
    matcher::Position p = matcher::begin_position(sentence_annotations);
    while (*p != nullptr) {
        Annotation const* const at = *p;
        if (!matcher::steps::is_concept(at)) {
            known = false; // past the concepts it was known for
        }
        // No rule starts at an end marker: without a profiler to count the
        // tries, the scan passes it at once.
        if (profiler == nullptr && !matcher::steps::is_token_or_concept(at)) {
            ++p;
            continue;
        }
        if (passing_over) {
            bool may = false;
            if (matcher::steps::is_token(at)) {
                if (token_index != nullptr) {
                    while (next_start < starts_.size() && starts_[next_start]->begin < at->begin) {
                        ++next_start;
                    }
                    may = next_start < starts_.size() && starts_[next_start] == at;
                } else {
                    auto const& ids = static_cast<Token const*>(at)->ids;
                    may = std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return in(group_tokens_, id); });
                }
            } else if (!group_concepts_.empty()) {
                if (!known || at == known_until) {
                    known = true;
                    carrier = false;
                    matcher::Position q = p;
                    for (; q != stop && matcher::steps::is_concept(*q); ++q) {
                        if (in(group_concepts_, static_cast<Concept const*>(*q)->id)) {
                            carrier = true;
                            ++q;
                            break;
                        }
                    }
                    known_until = *q;
                }
                may = carrier;
            }
            if (!may) {
                ++p;
                continue;
            }
        }
        if (!try_group_at(p, stop)) {
            ++p;
        } else {
            known = false; // the list changed
        }
    }
}

void ExecuteCandidatesBase::collect_starts(TokenPositions const& positions)
{
    std::sort(group_tokens_.begin(), group_tokens_.end());
    group_tokens_.erase(std::unique(group_tokens_.begin(), group_tokens_.end()), group_tokens_.end());
    starts_.clear();
    for (std::uint32_t const id : group_tokens_) {
        TokenPositions::Range const tokens = positions.tokens_with(id);
        starts_.insert(starts_.end(), tokens.first, tokens.last);
    }
    if (group_tokens_.size() > 1) {
        std::sort(starts_.begin(), starts_.end(), [](Token const* a, Token const* b) { return a->begin < b->begin; });
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    }
}

void ExecuteCandidatesBase::scan_concepts(AnnotationCollection const& sentence_annotations)
{
    auto const live_concept = [](Annotation const* a) {
        return a->type == annotation_concept && !static_cast<Concept const*>(a)->is_deleted();
    };
    // One bit of 64 per first concept id: a concept whose id's bit is clear
    // carries none of them, without the search.
    auto const bit_of = [](std::uint32_t id) { return std::uint64_t{1} << ((id * 0x9E3779B1u) >> 26); };
    std::uint64_t wanted = 0;
    for (std::uint32_t const id : group_concepts_) {
        wanted |= bit_of(id);
    }
    auto const carries = [&](Annotation const* a) {
        std::uint32_t const id = static_cast<Concept const*>(a)->id;
        return (wanted & bit_of(id)) != 0 &&
               std::find(group_concepts_.begin(), group_concepts_.end(), id) != group_concepts_.end();
    };
    matcher::Position const stop = matcher::end_position();
    // The last concept carrying a first concept id in the stretch of
    // concepts from where it was sought (null: none), whether the scan has
    // passed it, and what follows the stretch (where the scan goes on
    // past the last carrier: nothing between is tried).
    Annotation const* last_carrier = nullptr;
    Annotation* after_stretch = nullptr;
    bool sought = false;
    bool passed = false;
    Annotation* a = sentence_annotations.head;
    while (a != nullptr) {
        if (a->type != annotation_concept) {
            sought = false; // the stretch ends here
            a = a->next;
            continue;
        }
        if (!live_concept(a)) {
            a = a->next; // a deleted concept neither starts nor ends a stretch
            continue;
        }
        if (!sought) {
            sought = true;
            passed = false;
            last_carrier = nullptr;
            Annotation* q = a;
            for (; q != nullptr && q->type == annotation_concept; q = q->next) {
                if (live_concept(q) && carries(q)) {
                    last_carrier = q;
                }
            }
            after_stretch = q;
        }
        if (last_carrier == nullptr || passed) {
            a = after_stretch;
            continue;
        }
        passed = a == last_carrier;
        matcher::Position p = matcher::make_position(a);
        if (try_group_at(p, stop)) {
            // The list changed: the stretch from where the scan resumes is
            // sought again.
            a = *p;
            sought = false;
        } else {
            a = a->next;
        }
    }
}

void ExecuteCandidates::operator()(RuleCandidateCollectionBase& candidates,
                                   AnnotationCollection const& sentence_annotations)
{
    switch (candidates.kind) {
    case rule_collection_plain:
        base.run_plain(candidates, sentence_annotations);
        break;
    case rule_collection_priority_group:
        base.run_priority(candidates, sentence_annotations);
        break;
    }
}

} // namespace nox
