#include "functions/anaphora.hpp"

#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "functions/anaphora_laying.hpp"
#include "functions/anaphora_ranking.hpp"
#include "functions/anaphora_relevancy.hpp"
#include "functions/anaphora_window.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/annotation_navigation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace nox::anaphora {

namespace {

char const* const anaphora_option = "anaphora";
std::string const concept_key = "concept";
std::string const anaphora_rule_id = "anaphora";

std::int32_t signed_begin(Concept const* concept_)
{
    return static_cast<std::int32_t>(concept_->begin);
}

bool sort_referents(runtime::Context const& a, runtime::Context const& b)
{
    return signed_begin(a.concept) < signed_begin(b.concept);
}

bool sort_candidates(CandidateInfo const& a, CandidateInfo const& b)
{
    if (signed_begin(a.anaphor) != signed_begin(b.anaphor)) {
        return signed_begin(a.anaphor) < signed_begin(b.anaphor);
    }
    return a.score > b.score;
}

// Whether `challenger` (sorted after `current`, same anaphor offset) wins.
bool replaces(Blackboard const& document, CandidateInfo const& current, CandidateInfo const& challenger)
{
    if (challenger.score != current.score) {
        return challenger.score > current.score;
    }
    SentenceInfo const* current_sentence = get_sentence(document, current.candidate->begin);
    SentenceInfo const* challenger_sentence = get_sentence(document, challenger.candidate->begin);
    std::uint32_t const current_start = current_sentence != nullptr ? current_sentence->sentence->begin : 0;
    std::uint32_t const challenger_start = challenger_sentence != nullptr ? challenger_sentence->sentence->begin : 0;
    if (challenger_start != current_start) {
        return challenger_start > current_start;
    }
    return challenger.candidate->begin < current.candidate->begin;
}

// Lays the referent over the anaphor; the concept made (or found), else null.
// `shared_changed` is set when "canonical" went into an attribute block the
// referent shares with other concepts.
Concept* resolve(Blackboard& document, CandidateInfo const& chosen, bool& shared_changed)
{
    Concept* const anaphor = chosen.anaphor;
    Concept* const referent = chosen.candidate;
    if (document.concept_collector == nullptr || anaphor->end_marker == nullptr) {
        return nullptr;
    }
    Concept* made = (*document.concept_collector)(static_cast<Annotation const*>(anaphor),
                                                  static_cast<Annotation const*>(anaphor->end_marker), referent->uri,
                                                  std::string(), nullptr, anaphora_rule_id);
    if (made == nullptr) {
        return nullptr;
    }
    if (made != referent) {
        made->attributes.own = referent->attributes.own;
        made->attributes.shared = referent->attributes.shared;
    }
    if (!made->has_attribute("canonical")) {
        shared_changed = shared_changed || made->attributes.shared != nullptr;
        made->add("canonical", get_canonical(referent), ConceptAttributeStoreType::automatic);
    }
    return made;
}

// The concepts of the names the calls look for that begin before the
// position being resolved, by name, in document order. Filled while the pass
// moves forward, from the last annotation taken on: what laying a referent
// puts at a position (the concept laid, those its definition lays) is taken
// in, in its place in the list, once the pass has moved past it.
class Referents {
public:
    Referents(Blackboard& document, std::vector<runtime::Context> const& requests)
    {
        for (runtime::Context const& request : requests) {
            if (request.concept != nullptr) {
                by_name_.emplace(get_value(request.concept->attributes.own, concept_key), std::vector<Concept*>());
            }
        }
        sentence_ = document.annotations != nullptr ? document.annotations->head : nullptr;
    }

    // Takes in every concept beginning before `offset`.
    void advance_to(std::uint32_t offset)
    {
        while (sentence_ != nullptr) {
            if (sentence_->type != annotation_sentence) {
                sentence_ = sentence_->next;
                taken_ = nullptr;
                continue;
            }
            Annotation* at = taken_ != nullptr ? taken_->next : static_cast<Sentence*>(sentence_)->annotations.head;
            for (; at != nullptr; taken_ = at, at = at->next) {
                if (at->type == annotation_token && at->begin >= offset) {
                    return;
                }
                if (at->type != annotation_concept) {
                    continue;
                }
                auto* const concept_ = static_cast<Concept*>(at);
                if (concept_->begin >= offset) {
                    return;
                }
                if (auto found = by_name_.find(concept_->uri); found != by_name_.end()) {
                    found->second.push_back(concept_);
                }
            }
            sentence_ = sentence_->next;
            taken_ = nullptr;
        }
    }

    std::vector<Concept*> const* named(std::string const& uri) const
    {
        auto const found = by_name_.find(uri);
        return found != by_name_.end() ? &found->second : nullptr;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> listed;
        for (auto const& entry : by_name_) {
            listed.push_back(entry.first);
        }
        return listed;
    }

private:
    std::map<std::string, std::vector<Concept*>> by_name_;
    Annotation* sentence_ = nullptr;
    Annotation* taken_ = nullptr; // the last annotation of the sentence passed
};

// A candidate chosen for an anaphor, with its score and the start of its
// sentence.
struct Choice {
    Concept* anaphor = nullptr;
    Concept* candidate = nullptr;
    double score = 0.0;
    std::uint32_t start = 0;
};

// What the calls of one position found, as collecting every candidate of the
// position and resolving the cluster would see it: how many candidates the
// calls accept (the required values' bytes are checked only when there are
// two or more), the first of them, and the best passing the required items of
// the first call that has a candidate.
struct PositionScan {
    std::optional<Items> required_by;
    std::size_t accepted = 0;
    Choice only;
    Choice best;

    // The candidate the position resolves to; none when its candidates are
    // all filtered out.
    Choice chosen() const
    {
        if (accepted == 1) {
            return refuses_reference(*only.candidate) ? Choice() : only;
        }
        return best;
    }
};

// Keeps the call's best candidate unless an equal one of an earlier call is
// already kept.
void keep_best(PositionScan& position, Choice const& best)
{
    Choice& kept = position.best;
    if (best.candidate != nullptr &&
        (kept.candidate == nullptr || best.score > kept.score ||
         (best.score == kept.score &&
          (best.start > kept.start || (best.start == kept.start && best.candidate->begin < kept.candidate->begin))))) {
        kept = best;
    }
}

// The call's best candidate from its ranking: searches, not a walk.
void rank_call(Concept* anaphor, Items const& items, Ranking& ranking, std::size_t first, std::size_t last,
               PositionScan& position)
{
    Ranking::Accepted const accepted = ranking.accepted(first, last);
    if (accepted.count == 0) {
        return;
    }
    if (position.accepted == 0) {
        // The walk meets the last accepted candidate first.
        position.only = {anaphor, accepted.last, accepted.score, 0};
        position.required_by = items;
    }
    position.accepted += accepted.count;
    Ranking::Best const best = ranking.best(first, last, position.required_by->required);
    keep_best(position, {anaphor, best.candidate, best.score, best.start});
}

// The candidates of one call: its name's referents inside its window.
void scan_call(runtime::Context const& request, Window const& window, Referents const& referents, Rankings& rankings,
               PositionScan& position)
{
    Concept* const anaphor = request.concept;
    std::string const& name = get_value(anaphor->attributes.own, concept_key);
    std::vector<Concept*> const* named = referents.named(name);
    if (named == nullptr || named->empty()) {
        return;
    }
    Items items = read_items(*anaphor);
    std::int64_t const low = std::max<std::int64_t>(window.first->begin, window.threshold);
    std::int64_t const high = std::min<std::int64_t>(window.last->end, anaphor->begin); // exclusive
    auto const by_begin = [](Concept const* concept_, std::int64_t offset) {
        return static_cast<std::int64_t>(concept_->begin) < offset;
    };
    auto const from = std::lower_bound(named->begin(), named->end(), low, by_begin);
    auto const to = std::lower_bound(from, named->end(), high, by_begin);
    auto const first = static_cast<std::size_t>(from - named->begin());
    auto const last = static_cast<std::size_t>(to - named->begin());
    rank_call(anaphor, items, rankings.of(name, *named, items), first, last, position);
}

} // namespace

std::string Handler::operator()(runtime::Context const& context) const
{
    if (context.blackboard != nullptr && context.concept != nullptr) {
        Store* const store = get_store(*context.blackboard);
        // The call outlives the rule that made it: its rule id views the
        // store's own copy of the text.
        runtime::Context& kept = store->requests.emplace_back(context);
        kept.rule_id = *store->rule_ids.emplace(context.rule_id).first;
    }
    return "return : true ";
}

Store* get_store(Blackboard& document)
{
    if (document.anaphora_store == nullptr) {
        document.anaphora_store = std::make_shared<Store>();
    }
    return document.anaphora_store.get();
}

bool mark_candidate(runtime::Context const& request)
{
    std::optional<Window> const window = window_of(request, nullptr);
    if (!window) {
        return false;
    }
    Concept* const anaphor = request.concept;
    Items const items = read_items(*anaphor);
    std::string const& uri = get_value(anaphor->attributes.own, concept_key);
    auto& candidates = get_store(*request.blackboard)->candidates;
    for (Sentence* s = window->first; s != nullptr; s = s == window->last ? nullptr : next_sentence(s)) {
        for (Annotation* at = s->annotations.head; at != nullptr; at = at->next) {
            if (at->type != annotation_concept) {
                continue;
            }
            auto* const candidate = static_cast<Concept*>(at);
            if (candidate->is_deleted() || candidate->uri != uri ||
                static_cast<std::int64_t>(candidate->begin) < window->threshold || candidate->begin >= anaphor->begin) {
                continue;
            }
            auto const [accepted, score] = relevancy_of(items, *candidate);
            if (accepted) {
                candidates.push_back({anaphor, candidate, score});
            }
        }
    }
    return true;
}

bool compare_is(std::string const& a, std::string const& b)
{
    if (a.size() > b.size()) {
        return false;
    }
    auto const upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

namespace {

// apply_cluster, answering the concept laid over the anaphor (null: none).
Concept* resolve_cluster(Blackboard& document, bool& shared_changed)
{
    auto& candidates = get_store(document)->candidates;
    if (candidates.empty()) {
        return nullptr;
    }
    if (candidates.size() > 1) {
        filter_invalid_required_attributes(candidates);
    }
    filter_no_referent_attributes(candidates);
    if (candidates.empty()) {
        return nullptr;
    }
    std::stable_sort(candidates.begin(), candidates.end(), sort_candidates);
    std::vector<CandidateInfo> chosen;
    for (CandidateInfo const& info : candidates) {
        if (chosen.empty() || signed_begin(chosen.back().anaphor) != signed_begin(info.anaphor)) {
            chosen.push_back(info);
        } else if (replaces(document, chosen.back(), info)) {
            chosen.back() = info;
        }
    }
    Concept* made = nullptr;
    for (CandidateInfo const& info : chosen) {
        made = resolve(document, info, shared_changed);
    }
    return made;
}

} // namespace

void apply_cluster(Blackboard* document)
{
    bool shared_changed = false;
    resolve_cluster(*document, shared_changed);
}

void apply(Blackboard* document)
{
    if (document == nullptr || !document->option_view->get_bool(anaphora_option, true)) {
        return;
    }
    Store* const store = get_store(*document);
    // Candidates never outlive their position: one left by a failed pass
    // must not be resolved at another anaphor.
    store->candidates.clear();
    auto& requests = store->requests;
    std::stable_sort(requests.begin(), requests.end(), sort_referents);
    SentencePositions positions(*document);
    Referents referents(*document, requests);
    Rankings rankings(*document);
    // Laying a referent changes nothing before its anaphor but the block of
    // attributes the referent shares, unless a definition's filter removes
    // values from the blocks concepts at the anaphor share: these are
    // watched where it may.
    LayingReach const reach(document->current_domain.get(), referents.names());
    SharedBlocks blocks;
    try {
        // By index and by copy: resolving inserts concepts, which must not
        // invalidate the walk should anything store a call meanwhile.
        std::size_t const count = requests.size();
        for (std::size_t cluster = 0, next = 0; cluster < count; cluster = next) {
            std::int32_t const begin = signed_begin(requests[cluster].concept);
            next = cluster + 1;
            while (next < count && signed_begin(requests[next].concept) == begin) {
                ++next;
            }
            referents.advance_to(requests[cluster].concept->begin);
            PositionScan position;
            for (std::size_t index = cluster; index < next; ++index) {
                runtime::Context const request = requests[index];
                try {
                    if (std::optional<Window> const window = window_of(request, &positions)) {
                        scan_call(request, *window, referents, rankings, position);
                    }
                } catch (...) {
                    // The pass fails once, for this request: neither it nor
                    // any other unreadable one stays for a later domain's
                    // pass to fail on.
                    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                                  [](runtime::Context const& stored) { return !readable(stored); }),
                                   requests.end());
                    throw;
                }
            }
            if (Choice const chosen = position.chosen(); chosen.candidate != nullptr) {
                store->candidates.push_back({chosen.anaphor, chosen.candidate, chosen.score});
                bool const watched = reach.removes_shared(chosen.candidate->uri);
                if (watched) {
                    blocks.take(*chosen.anaphor);
                }
                bool shared_changed = false;
                resolve_cluster(*document, shared_changed);
                if (shared_changed) {
                    // Every concept holding the block now has "canonical".
                    rankings.forget_readers_of("canonical");
                }
                if (watched) {
                    for (std::string const& key : blocks.changed_keys()) {
                        rankings.forget_readers_of(key);
                    }
                }
            }
            store->candidates.clear();
        }
    } catch (...) {
        store->candidates.clear();
        throw;
    }
    store->candidates.clear();
}

} // namespace nox::anaphora
