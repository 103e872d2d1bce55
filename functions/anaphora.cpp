#include "functions/anaphora.hpp"

#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/annotation_navigation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

namespace nox::anaphora {

namespace {

char const* const anaphora_option = "anaphora";
std::string const scope_key = "scope";
std::string const concept_key = "concept";
std::string const exception_key = "exception";
std::string const required_key = "required";
std::string const relevancy_key = "relevancy";
std::string const no_referent_key = "_ana";
std::string const no_referent_value = "no_referent";
std::string const anaphora_rule_id = "anaphora";

std::int32_t signed_begin(Concept const* concept_)
{
    return static_cast<std::int32_t>(concept_->begin);
}

// " [anaphor at <offset>]" and the rule that made it, for messages.
std::string where(runtime::Context const& request)
{
    std::string text = " [anaphor at " + std::to_string(request.concept->begin) + ']';
    if (!request.rule_id.empty()) {
        text += " [rule ";
        text += request.rule_id;
        text += ']';
    }
    return text;
}

int read_bound(std::string const& text, runtime::Context const& request)
{
    try {
        return std::stoi(text);
    } catch (std::invalid_argument const&) {
        throw std::invalid_argument("stoi" + where(request));
    } catch (std::out_of_range const&) {
        throw std::out_of_range("stoi" + where(request));
    }
}

// `n` sentence steps from `s` (backwards for n < 0), stopping at the last
// sentence reached when the links run out; `ran_off` tells whether they did.
Sentence* step_clamped(Sentence* s, int n, bool& ran_off)
{
    ran_off = false;
    bool const forward = n > 0;
    std::int64_t steps = n < 0 ? -static_cast<std::int64_t>(n) : n;
    for (; steps > 0; --steps) {
        Annotation* next = forward ? s->next : s->prev;
        if (next == nullptr || next->type != annotation_sentence) {
            ran_off = true;
            break;
        }
        s = static_cast<Sentence*>(next);
    }
    return s;
}

Sentence* previous_sentence(Sentence* s)
{
    Annotation* previous = s->prev;
    return previous != nullptr && previous->type == annotation_sentence ? static_cast<Sentence*>(previous) : nullptr;
}

Sentence* next_sentence(Sentence* s)
{
    Annotation* next = s->next;
    return next != nullptr && next->type == annotation_sentence ? static_cast<Sentence*>(next) : nullptr;
}

struct Span {
    std::uint32_t begin;
    std::uint32_t end;

    bool inside(Span const& outer) const { return begin >= outer.begin && end <= outer.end; }
};

Span span_of(Concept const* concept_)
{
    return {concept_->begin, concept_->end};
}

// The offset before which the exception group shuts candidates off, or -1.
// A group is every name of `exception` found nested in one concept's span,
// in the window's last sentence or the one before it.
std::int64_t exception_threshold(std::string const& exception, Sentence* last)
{
    std::vector<std::string> names;
    for (std::string& name : string::split_vector(exception, ':', false)) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    std::vector<std::optional<Span>> spans(names.size());
    std::optional<Span> range;
    Sentence* examined = last;
    for (int round = 0; round < 2 && examined != nullptr; ++round, examined = previous_sentence(examined)) {
        for (Annotation* at = examined->annotations.head; at != nullptr; at = at->next) {
            if (at->type != annotation_concept) {
                continue;
            }
            auto const* concept_ = static_cast<Concept const*>(at);
            if (concept_->is_deleted()) {
                continue;
            }
            auto const name = std::find(names.begin(), names.end(), concept_->uri);
            if (name == names.end()) {
                continue;
            }
            std::size_t const index = static_cast<std::size_t>(name - names.begin());
            Span const span = span_of(concept_);
            if (range && span.inside(*range)) {
                spans[index] = span;
            } else if (std::any_of(spans.begin(), spans.end(),
                                   [&](std::optional<Span> const& known) { return known && known->inside(span); })) {
                spans[index] = span;
                range = Span{std::min(range->begin, span.begin), std::max(range->end, span.end)};
            } else {
                std::fill(spans.begin(), spans.end(), std::nullopt);
                spans[index] = span;
                range = span;
            }
            bool const complete = std::all_of(spans.begin(), spans.end(), [&](std::optional<Span> const& known) {
                return known && known->inside(*range);
            });
            if (complete) {
                return examined->end;
            }
        }
    }
    return -1;
}

// A "name:value" item; false when it lacks the value.
bool split_required(std::string const& item, std::string& name, std::string& value)
{
    std::size_t const colon = item.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    name = item.substr(0, colon);
    value = item.substr(colon + 1);
    return true;
}

// A "name:value:weight" item (the value may hold colons); false when it
// lacks a piece.
bool split_relevancy(std::string const& item, std::string& name, std::string& value, double& weight)
{
    std::size_t const first = item.find(':');
    std::size_t const last = item.rfind(':');
    if (first == std::string::npos || first == last) {
        return false;
    }
    name = item.substr(0, first);
    value = item.substr(first + 1, last - first - 1);
    std::istringstream in(item.substr(last + 1));
    if (!(in >> weight)) {
        weight = 0.0;
    }
    return true;
}

template <typename Visit>
void for_each_value(Attributes const& attributes, std::string const& key, Visit const& visit)
{
    auto const [first, last] = attributes.values(key);
    for (auto at = first; at != last; ++at) {
        visit(*at);
    }
}

// An anaphor's "required" and "relevancy" items, read once per call rather
// than once per candidate.
struct Items {
    struct Relevancy {
        std::string name;
        std::string value;
        double weight = 0.0;
    };
    std::vector<std::pair<std::string, std::string>> required;
    std::vector<Relevancy> relevancy;
    bool no_attributes = false; // neither own nor shared ones
    double best_score = 0.0;    // no candidate scores higher
};

Items read_items(Concept const& anaphor)
{
    Items items;
    Attributes const& own = anaphor.attributes.own;
    std::string name;
    std::string value;
    for_each_value(own, required_key, [&](AttributeEntry const& item) {
        if (split_required(to_string(item.second), name, value)) {
            items.required.emplace_back(name, value);
        }
    });
    double weight = 0.0;
    for_each_value(own, relevancy_key, [&](AttributeEntry const& item) {
        if (split_relevancy(to_string(item.second), name, value, weight)) {
            items.relevancy.push_back({name, value, weight});
            items.best_score = std::max(items.best_score, weight);
        }
    });
    items.no_attributes = own.empty() && (anaphor.attributes.shared == nullptr || anaphor.attributes.shared->empty());
    return items;
}

// Whether the candidate passes the required items (its first value, ASCII
// case ignored), and its score: the first relevancy item whose value it holds
// decides, each other value met before lowering the score by 0.1.
std::pair<bool, double> relevancy_of(Items const& items, Concept const& candidate)
{
    for (auto const& item : items.required) {
        if (!candidate.has_attribute(item.first) ||
            !string::iequals(candidate.get_attribute(item.first), item.second)) {
            return {false, 0.0};
        }
    }
    if (items.no_attributes) {
        return {true, 0.0};
    }
    double score = 0.0;
    for (Items::Relevancy const& item : items.relevancy) {
        std::optional<double> decided;
        auto const scan = [&](Attributes const& attributes) {
            for_each_value(attributes, item.name, [&](AttributeEntry const& held) {
                if (decided) {
                    return;
                }
                if (to_string(held.second) == item.value) {
                    decided = score + item.weight;
                } else {
                    score -= 0.1;
                }
            });
        };
        scan(candidate.attributes.own);
        if (!decided && candidate.attributes.shared != nullptr) {
            scan(*candidate.attributes.shared);
        }
        if (decided) {
            return {true, *decided};
        }
    }
    return {true, score};
}

// Whether the candidate's own list holds a required key with another value
// (ASCII case ignored), as filter_invalid_required_attributes removes.
bool breaks_required(Items const& items, Concept const& candidate)
{
    for (auto const& item : items.required) {
        bool differs = false;
        for_each_value(candidate.attributes.own, item.first, [&](AttributeEntry const& entry) {
            differs = differs || !string::iequals(to_string(entry.second), item.second);
        });
        if (differs) {
            return true;
        }
    }
    return false;
}

bool refuses_reference(Concept const& candidate)
{
    return candidate.get_attribute(no_referent_key) == no_referent_value;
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
Concept* resolve(Blackboard& document, CandidateInfo const& chosen)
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
        made->add("canonical", get_canonical(referent), ConceptAttributeStoreType::automatic);
    }
    return made;
}

// The window of sentences a call looks in, and the offset before which its
// exception group shuts candidates off (-1: none).
struct Window {
    Sentence* first = nullptr;
    Sentence* last = nullptr;
    std::int64_t threshold = -1;
};

// The document's sentences by position, when its index lists exactly the
// linked sentences in order: window bounds are then found without walking
// the links one by one.
class SentencePositions {
public:
    explicit SentencePositions(Blackboard const& document) : index_(document.sentence_index)
    {
        std::size_t at = 0;
        for (Annotation* top = document.annotations != nullptr ? document.annotations->head : nullptr; top != nullptr;
             top = top->next) {
            if (top->type != annotation_sentence) {
                continue;
            }
            if (at >= index_.size() || index_[at].second.sentence != top) {
                usable_ = false;
                return;
            }
            ++at;
        }
        usable_ = at == index_.size();
    }

    // `n` steps from `s` as step_clamped takes them.
    Sentence* step(Sentence* s, int n, bool& ran_off)
    {
        if (!usable_) {
            return step_clamped(s, n, ran_off);
        }
        SentenceInfo const* info = get_sentence(index_, s->begin, hint_);
        if (info == nullptr || info->sentence != s) {
            return step_clamped(s, n, ran_off);
        }
        auto const target = static_cast<std::int64_t>(hint_) + n;
        auto const size = static_cast<std::int64_t>(index_.size());
        ran_off = target < 0 || target >= size;
        return index_[static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, size - 1))].second.sentence;
    }

private:
    SentenceIndex const& index_;
    std::size_t hint_ = 0;
    bool usable_ = false;
};

// The call's window; none when it is empty. Throws what an unreadable scope
// raises.
std::optional<Window> window_of(runtime::Context const& request, SentencePositions* positions)
{
    Concept* const anaphor = request.concept;
    Blackboard* const document = request.blackboard;
    if (anaphor == nullptr || document == nullptr) {
        return std::nullopt;
    }
    Attributes const& own = anaphor->attributes.own;
    std::vector<std::string> const scope = string::split_vector(get_value(own, scope_key), ':', false);
    if (scope.size() != 2) {
        raise("Anaphora attribute scope is not valid." + where(request));
    }
    int const first_step = read_bound(scope[0], request);
    int const last_step = read_bound(scope[1], request);

    SentenceInfo const* info = request.sentence;
    if (info == nullptr || info->sentence == nullptr) {
        info = get_sentence(*document, anaphor->begin);
    }
    if (info == nullptr || info->sentence == nullptr) {
        return std::nullopt;
    }
    auto const step = [&](int n, bool& ran_off) {
        return positions != nullptr ? positions->step(info->sentence, n, ran_off)
                                    : step_clamped(info->sentence, n, ran_off);
    };
    // A bound past the document's start or end stops at its first or last
    // sentence; a window lying wholly outside the document is empty.
    Window window;
    bool ran_off = false;
    window.first = step(first_step, ran_off);
    if (ran_off && first_step > 0) {
        return std::nullopt;
    }
    window.last = step(last_step, ran_off);
    if (ran_off && last_step < 0) {
        return std::nullopt;
    }
    if (window.last->end <= window.first->begin) {
        return std::nullopt;
    }
    std::string const& exception = get_value(own, exception_key);
    window.threshold = exception.empty() ? -1 : exception_threshold(exception, window.last);
    return window;
}

// The concepts of the names the calls look for that begin before the
// position being resolved, by name, in document order. Filled while the pass
// moves forward; the concepts it lays over anaphors join when made.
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
                continue;
            }
            if (at_ == nullptr) {
                at_ = static_cast<Sentence*>(sentence_)->annotations.head;
            }
            for (; at_ != nullptr; at_ = at_->next) {
                if (at_->type == annotation_token && at_->begin >= offset) {
                    return;
                }
                if (at_->type != annotation_concept) {
                    continue;
                }
                auto* const concept_ = static_cast<Concept*>(at_);
                if (concept_->begin >= offset) {
                    return;
                }
                take(concept_);
            }
            sentence_ = sentence_->next;
        }
    }

    // A concept laid over an anaphor (at the position just resolved).
    void made(Concept* concept_)
    {
        if (concept_ != nullptr && taken_.insert(concept_).second) {
            if (auto found = by_name_.find(concept_->uri); found != by_name_.end()) {
                found->second.push_back(concept_);
            }
        }
    }

    std::vector<Concept*> const* named(std::string const& uri) const
    {
        auto const found = by_name_.find(uri);
        return found != by_name_.end() ? &found->second : nullptr;
    }

private:
    void take(Concept* concept_)
    {
        auto found = by_name_.find(concept_->uri);
        if (found != by_name_.end() && (taken_.empty() || taken_.count(concept_) == 0)) {
            found->second.push_back(concept_);
        }
    }

    std::map<std::string, std::vector<Concept*>> by_name_;
    std::unordered_set<Concept const*> taken_; // made by the pass, already listed
    Annotation* sentence_ = nullptr;
    Annotation* at_ = nullptr;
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

// Reads the referents of the call's name from its anaphor backwards, and
// stops once a candidate no earlier one can beat is found and its sentence is
// done.
void scan_call(Blackboard& document, runtime::Context const& request, Window const& window, Referents const& referents,
               PositionScan& position)
{
    Concept* const anaphor = request.concept;
    std::vector<Concept*> const* named = referents.named(get_value(anaphor->attributes.own, concept_key));
    if (named == nullptr || named->empty()) {
        return;
    }
    Items const items = read_items(*anaphor);
    std::int64_t const low = std::max<std::int64_t>(window.first->begin, window.threshold);
    std::int64_t const high = std::min<std::int64_t>(window.last->end, anaphor->begin); // exclusive
    auto const by_begin = [](Concept const* concept_, std::int64_t offset) {
        return static_cast<std::int64_t>(concept_->begin) < offset;
    };
    auto const first = std::lower_bound(named->begin(), named->end(), low, by_begin);
    auto at = std::lower_bound(first, named->end(), high, by_begin);

    Choice best;
    while (at != first) {
        Concept* const candidate = *--at;
        if (best.candidate != nullptr && best.score >= items.best_score && candidate->begin < best.start) {
            break; // an earlier sentence: nothing there can win
        }
        if (candidate->is_deleted()) {
            continue;
        }
        auto const [accepted, score] = relevancy_of(items, *candidate);
        if (!accepted) {
            continue;
        }
        if (position.accepted++ == 0) {
            position.only = {anaphor, candidate, score, 0};
            position.required_by = items;
        }
        if (breaks_required(*position.required_by, *candidate) || refuses_reference(*candidate)) {
            continue;
        }
        SentenceInfo const* sentence = get_sentence(document, candidate->begin);
        std::uint32_t const start = sentence != nullptr ? sentence->sentence->begin : 0;
        // Read backwards: on equal scores the later sentence wins, within one
        // the earlier begin (and at one begin the earlier in the list).
        if (best.candidate == nullptr || score > best.score ||
            (score == best.score &&
             (start > best.start || (start == best.start && candidate->begin <= best.candidate->begin)))) {
            best = {anaphor, candidate, score, start};
        }
    }
    // Between calls an equal candidate of the earlier call stays.
    Choice& kept = position.best;
    if (best.candidate != nullptr &&
        (kept.candidate == nullptr || best.score > kept.score ||
         (best.score == kept.score &&
          (best.start > kept.start || (best.start == kept.start && best.candidate->begin < kept.candidate->begin))))) {
        kept = best;
    }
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

std::pair<bool, double> calculate_relevancy(Concept* anaphor, Concept* candidate)
{
    return relevancy_of(read_items(*anaphor), *candidate);
}

void filter_invalid_required_attributes(std::vector<CandidateInfo>& candidates)
{
    if (candidates.empty()) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> items;
    std::string name;
    std::string value;
    for_each_value(candidates.front().anaphor->attributes.own, required_key, [&](AttributeEntry const& item) {
        if (split_required(to_string(item.second), name, value)) {
            items.emplace_back(name, value);
        }
    });
    auto const invalid = [&](CandidateInfo const& info) {
        Attributes const& held = info.candidate->attributes.own;
        for (auto const& item : items) {
            // Named references: a lambda cannot capture structured bindings in C++17.
            auto const& key = item.first;
            auto const& wanted = item.second;
            bool differs = false;
            for_each_value(held, key, [&](AttributeEntry const& entry) {
                differs = differs || !string::iequals(to_string(entry.second), wanted);
            });
            if (differs) {
                return true;
            }
        }
        return false;
    };
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), invalid), candidates.end());
}

void filter_no_referent_attributes(std::vector<CandidateInfo>& candidates)
{
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [](CandidateInfo const& info) {
                                        return info.candidate->get_attribute(no_referent_key) == no_referent_value;
                                    }),
                     candidates.end());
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
Concept* resolve_cluster(Blackboard& document)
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
        made = resolve(document, info);
    }
    return made;
}

} // namespace

void apply_cluster(Blackboard* document)
{
    resolve_cluster(*document);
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
                        scan_call(*document, request, *window, referents, position);
                    }
                } catch (...) {
                    // The request fails this pass only: later domains'
                    // passes must not fail again on it.
                    requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(index));
                    throw;
                }
            }
            if (Choice const chosen = position.chosen(); chosen.candidate != nullptr) {
                store->candidates.push_back({chosen.anaphor, chosen.candidate, chosen.score});
                referents.made(resolve_cluster(*document));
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
