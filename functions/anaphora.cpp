#include "functions/anaphora.hpp"

#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/annotation_navigation.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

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

void resolve(Blackboard& document, CandidateInfo const& chosen)
{
    Concept* const anaphor = chosen.anaphor;
    Concept* const referent = chosen.candidate;
    if (document.concept_collector == nullptr || anaphor->end_marker == nullptr) {
        return;
    }
    Concept* made = (*document.concept_collector)(static_cast<Annotation const*>(anaphor),
                                                  static_cast<Annotation const*>(anaphor->end_marker), referent->uri,
                                                  std::string(), nullptr, anaphora_rule_id);
    if (made == nullptr) {
        return;
    }
    if (made != referent) {
        made->attributes.own = referent->attributes.own;
        made->attributes.shared = referent->attributes.shared;
    }
    if (!made->has_attribute("canonical")) {
        made->add("canonical", get_canonical(referent), ConceptAttributeStoreType::automatic);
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
    Concept* const anaphor = request.concept;
    Blackboard* const document = request.blackboard;
    if (anaphor == nullptr || document == nullptr) {
        return false;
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
        return false;
    }
    // A bound past the document's start or end stops at its first or last
    // sentence; a window lying wholly outside the document is empty.
    bool ran_off = false;
    Sentence* const first = step_clamped(info->sentence, first_step, ran_off);
    if (ran_off && first_step > 0) {
        return false;
    }
    Sentence* const last = step_clamped(info->sentence, last_step, ran_off);
    if (ran_off && last_step < 0) {
        return false;
    }
    if (last->end <= first->begin) {
        return false;
    }

    std::string const& exception = get_value(own, exception_key);
    std::int64_t const threshold = exception.empty() ? -1 : exception_threshold(exception, last);
    std::string const& uri = get_value(own, concept_key);
    auto& candidates = get_store(*document)->candidates;
    for (Sentence* s = first; s != nullptr; s = s == last ? nullptr : next_sentence(s)) {
        for (Annotation* at = s->annotations.head; at != nullptr; at = at->next) {
            if (at->type != annotation_concept) {
                continue;
            }
            auto* const candidate = static_cast<Concept*>(at);
            if (candidate->is_deleted() || candidate->uri != uri ||
                static_cast<std::int64_t>(candidate->begin) < threshold || candidate->begin >= anaphor->begin) {
                continue;
            }
            auto const [accepted, score] = calculate_relevancy(anaphor, candidate);
            if (accepted) {
                candidates.push_back({anaphor, candidate, score});
            }
        }
    }
    return true;
}

std::pair<bool, double> calculate_relevancy(Concept* anaphor, Concept* candidate)
{
    Attributes const& own = anaphor->attributes.own;
    std::string name;
    std::string value;
    bool refused = false;
    for_each_value(own, required_key, [&](AttributeEntry const& item) {
        if (refused || !split_required(to_string(item.second), name, value)) {
            return;
        }
        refused = !candidate->has_attribute(name) || !string::iequals(candidate->get_attribute(name), value);
    });
    if (refused) {
        return {false, 0.0};
    }
    if (own.empty() && (anaphor->attributes.shared == nullptr || anaphor->attributes.shared->empty())) {
        return {true, 0.0};
    }
    double score = 0.0;
    std::optional<double> decided;
    double weight = 0.0;
    for_each_value(own, relevancy_key, [&](AttributeEntry const& item) {
        if (decided || !split_relevancy(to_string(item.second), name, value, weight)) {
            return;
        }
        auto const scan = [&](Attributes const& attributes) {
            for_each_value(attributes, name, [&](AttributeEntry const& held) {
                if (decided) {
                    return;
                }
                if (to_string(held.second) == value) {
                    decided = score + weight;
                } else {
                    score -= 0.1;
                }
            });
        };
        scan(candidate->attributes.own);
        if (!decided && candidate->attributes.shared != nullptr) {
            scan(*candidate->attributes.shared);
        }
    });
    return {true, decided ? *decided : score};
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

void apply_cluster(Blackboard* document)
{
    auto& candidates = get_store(*document)->candidates;
    if (candidates.empty()) {
        return;
    }
    if (candidates.size() > 1) {
        filter_invalid_required_attributes(candidates);
    }
    filter_no_referent_attributes(candidates);
    if (candidates.empty()) {
        return;
    }
    std::stable_sort(candidates.begin(), candidates.end(), sort_candidates);
    std::vector<CandidateInfo> chosen;
    for (CandidateInfo const& info : candidates) {
        if (chosen.empty() || signed_begin(chosen.back().anaphor) != signed_begin(info.anaphor)) {
            chosen.push_back(info);
        } else if (replaces(*document, chosen.back(), info)) {
            chosen.back() = info;
        }
    }
    for (CandidateInfo const& info : chosen) {
        resolve(*document, info);
    }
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
    try {
        // By index: resolving inserts concepts, which must not invalidate
        // the walk should anything store a call meanwhile.
        std::optional<std::int32_t> position;
        for (std::size_t index = 0, count = requests.size(); index < count; ++index) {
            std::int32_t const begin = signed_begin(requests[index].concept);
            if (!position || *position != begin) {
                apply_cluster(document);
                store->candidates.clear();
                position = begin;
            }
            runtime::Context const request = requests[index];
            mark_candidate(request);
        }
        apply_cluster(document);
    } catch (...) {
        store->candidates.clear();
        throw;
    }
    store->candidates.clear();
}

} // namespace nox::anaphora
