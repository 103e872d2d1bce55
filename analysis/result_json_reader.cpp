#include "analysis/result_json_reader.hpp"

#include "analysis/analyzer.hpp"
#include "analysis/result_json_pull_reader.hpp"
#include "document/blackboard.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <iterator>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nox {
namespace {

using nlohmann::json;

// Element `index` of an array; a value that is not an array raises the JSON
// library's type error 305, a short array its out-of-range error.
json const& element(json const& value, std::size_t index)
{
    if (!value.is_array()) {
        return value[index]; // throws type error 305
    }
    return value.at(index);
}

// Any JSON number or boolean as a 32-bit signed integer; floating values are
// truncated toward zero and clamped to the range.
std::int32_t number(json const& value)
{
    if (value.is_number_float()) {
        double const real = value.get<double>();
        if (std::isnan(real)) {
            return 0;
        }
        if (real <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
            return std::numeric_limits<std::int32_t>::min();
        }
        if (real >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
            return std::numeric_limits<std::int32_t>::max();
        }
        return static_cast<std::int32_t>(real);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_unsigned()) {
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    return static_cast<std::int32_t>(value.get<std::int64_t>()); // others throw 302
}

std::uint32_t offset(json const& value)
{
    return static_cast<std::uint32_t>(number(value));
}

void add_attributes(json const& attributes, Concept& concept_)
{
    if (!attributes.is_object()) {
        attributes.get<json::object_t>(); // throws type error 302
        return;
    }
    for (auto const& [key, values] : attributes.items()) {
        if (values.is_object()) {
            values.get<std::string>(); // throws type error 302
        }
        for (json const& value : values) {
            concept_.add(key, value.get<std::string>(), ConceptAttributeStoreType::automatic);
        }
    }
}

void add_readings(json const& readings, std::vector<MorphData>& into, int depth)
{
    if (depth > max_reading_depth) {
        // Everything that walks readings (writers, copies, destruction) goes
        // down one call per level: deeper ones would end the host's stack.
        throw std::runtime_error("Invalid document object, readings nested deeper than " +
                                 std::to_string(max_reading_depth) + " levels.");
    }
    for (json const& reading : readings) {
        std::string const stem = element(reading, 0).get<std::string>();
        std::string const pos = element(reading, 1).get<std::string>();
        into.emplace_back(pos, stem, 1.0);
        for (std::size_t index = 2; index < reading.size(); ++index) {
            json const& part = reading[index];
            if (part.is_string()) {
                into.back().properties.push_back(part.get<std::string>());
            } else if (part.is_array()) {
                add_readings(part, into.back().components, depth + 1);
            }
        }
    }
}

// A concept and the first token after it in its list that ends at or past it
// (null when there is none).
struct EndTarget {
    Concept* concept_;
    Token* last_token;
};

// The targets of the list's live concepts, in list order, found in one pass
// from the tail: `nearer` holds the tokens after the current place that no
// nearer token ends at or past, so their ends grow from its back (nearest) to
// its front, and a concept's token is found by binary search.
void find_end_targets(AnnotationCollection& list, std::vector<Annotation*>& members, std::vector<Token*>& nearer,
                      std::vector<EndTarget>& targets)
{
    members.clear();
    nearer.clear();
    targets.clear();
    for (Annotation* member = list.head; member != nullptr; member = member->next) {
        members.push_back(member);
    }
    for (auto at = members.rbegin(); at != members.rend(); ++at) {
        Annotation* const member = *at;
        if (member->type == annotation_token) {
            while (!nearer.empty() && nearer.back()->end <= member->end) {
                nearer.pop_back();
            }
            nearer.push_back(static_cast<Token*>(member));
        } else if (member->type == annotation_concept) {
            auto* const concept_ = static_cast<Concept*>(member);
            if (concept_->is_deleted()) {
                continue;
            }
            // The first entry (from the front) that ends before the concept.
            auto const before = std::partition_point(nearer.begin(), nearer.end(),
                                                     [&](Token const* token) { return token->end >= concept_->end; });
            targets.push_back({concept_, before == nearer.begin() ? nullptr : *(before - 1)});
        }
    }
    std::reverse(targets.begin(), targets.end());
}

// Puts the concept into the end marker after its token (made when missing), or
// into the marker at the list's tail when no token ends at or past it. The
// concept is appended; `touched` gets each marker once, with the number of
// concepts it held before, for order_end_markers.
using TouchedMarkers = std::vector<std::pair<EndAnnotation*, std::size_t>>;

void link_end_marker(EndTarget const& target, AnnotationCollection& list, TouchedMarkers& touched,
                     std::unordered_set<EndAnnotation const*>& seen)
{
    Concept& concept_ = *target.concept_;
    Token* const last_token = target.last_token;
    EndAnnotation* marker = nullptr;
    if (last_token != nullptr) {
        Annotation* const after = last_token->next;
        if (after != nullptr && after->type == annotation_end) {
            marker = static_cast<EndAnnotation*>(after);
        } else {
            marker = new EndAnnotation(last_token->end);
            list.insert_after(last_token, marker);
        }
    } else {
        Annotation* const tail = list.tail;
        if (tail != nullptr && tail->type == annotation_end) {
            marker = static_cast<EndAnnotation*>(tail);
        } else {
            // At the concept's end: a match ending there must end after
            // its begin.
            marker = new EndAnnotation(concept_.end);
            list.push_back(marker);
        }
    }
    if (seen.insert(marker).second) {
        touched.emplace_back(marker, marker->concepts.size());
    }
    marker->concepts.push_back(&concept_);
    concept_.end_marker = marker;
}

// The order EndAnnotation::add would give the appended concepts (begins
// falling, the later added first among equal begins), made once per marker:
// adding one by one moves the whole list when many concepts share a begin.
void order_end_markers(TouchedMarkers const& touched)
{
    auto const later_begin = [](Annotation const* a, Annotation const* b) { return a->begin > b->begin; };
    std::vector<Annotation*> merged;
    for (auto const& [marker, held] : touched) {
        auto& concepts = marker->concepts;
        auto const added = concepts.begin() + static_cast<std::ptrdiff_t>(held);
        std::reverse(added, concepts.end());
        std::stable_sort(added, concepts.end(), later_begin);
        if (held == 0) {
            continue;
        }
        // Added ones go before held ones of an equal begin, as add puts them.
        merged.clear();
        std::merge(added, concepts.end(), concepts.begin(), added, std::back_inserter(merged), later_begin);
        concepts.assign(merged.begin(), merged.end());
    }
}

} // namespace

void json_to_annotations_v2(Blackboard& document, char const* text, unsigned long length)
{
    JsonToResult result;
    result.annotations = document.annotations.get();
    std::size_t const size = text == nullptr ? 0 : strnlen(text, length);
    if (!pull_result_json(result, std::string_view(text, size))) {
        json_to_nox_results_v2(result, json::parse(text, text + size));
    }
    results_to_annotations_v2(document, result);
}

void json_to_nox_results_v2(JsonToResult& result, char const* text)
{
    char const* const input = text == nullptr ? "" : text;
    if (!pull_result_json(result, input)) {
        json_to_nox_results_v2(result, json::parse(input));
    }
}

void json_to_nox_results_v2(JsonToResult& result, json const& value)
{
    static char const* const invalid = "Invalid document object, missing 'sentence' section.";
    if (!value.is_object()) {
        throw std::runtime_error(invalid);
    }
    if (auto const language = value.find("language"); language != value.end()) {
        result.language = language->get<std::string>();
    }
    if (auto const id = value.find(id_option); id != value.end()) {
        result.id = id->get<std::string>();
    }
    json const* sentences = nullptr;
    static json const none;
    if (auto const document = value.find(document_key); document != value.end()) {
        auto const inner = document->find(sentences_key);
        sentences = inner != document->end() ? &*inner : &none;
    } else if (auto const top = value.find(sentences_key); top != value.end()) {
        sentences = &*top;
    } else {
        throw std::runtime_error(invalid);
    }
    for (json const& sentence : *sentences) {
        add_sentence(sentence, *result.annotations);
    }
}

void add_sentence(json const& value, AnnotationCollection& annotations)
{
    number(element(value, 0));
    std::uint32_t const begin = offset(element(value, 1));
    std::uint32_t const end = offset(element(value, 2));
    json const& members = element(value, 3);

    auto* const sentence = new Sentence(begin, end);
    annotations.push_back(sentence);
    AnnotationCollection& list = sentence->annotations;
    auto* const head = new Concept("Sentence", begin, end);
    list.push_back(head);
    if (value.size() > 4) {
        add_attributes(value[4], *head);
    }

    bool first_concept = true;
    for (json const& member : members) {
        std::int32_t const type = number(element(member, 0));
        std::uint32_t const member_begin = offset(element(member, 1));
        std::uint32_t const member_end = offset(element(member, 2));
        if (type == annotation_token) {
            // Read before linking, so a faulty token leaves nothing behind.
            auto token = std::make_unique<Token>(element(member, 3).get<std::string>(), member_begin, member_end);
            for (json const& property : element(member, 4)) {
                token->properties.insert(property.get<std::string>());
            }
            add_readings(element(member, 5), token->morph_data.edit(), 1);
            list.push_back(token.release());
        } else if (type == annotation_concept) {
            std::string uri = element(member, 3).get<std::string>();
            bool const skip = first_concept && uri == "Sentence";
            first_concept = false;
            if (skip) {
                continue;
            }
            auto concept_ = std::make_unique<Concept>(std::move(uri), member_begin, member_end);
            if (member.size() > 4) {
                add_attributes(member[4], *concept_);
            }
            list.push_back(concept_.release());
        }
    }
}

void results_to_annotations_v2(Blackboard& document, JsonToResult& result)
{
    document.set_language(result.language);
    if (!result.id.empty()) {
        document.document_options->add(id_option, result.id);
    }
    AnnotationCollection& sentences = *result.annotations;
    for (Annotation* at : sentences) {
        if (at->type == annotation_sentence) {
            auto* const sentence = static_cast<Sentence*>(at);
            document.sentence_index.emplace_back(sentence->begin, SentenceInfo(sentence));
        }
    }
    std::vector<Annotation*> members;
    std::vector<Token*> nearer;
    std::vector<EndTarget> targets;
    TouchedMarkers touched;
    std::unordered_set<EndAnnotation const*> seen;
    for (Annotation* at : sentences) {
        if (at->type != annotation_sentence) {
            continue;
        }
        AnnotationCollection& list = static_cast<Sentence*>(at)->annotations;
        find_end_targets(list, members, nearer, targets);
        for (EndTarget const& target : targets) {
            if (target.concept_->uri != "Sentence") {
                target.concept_->flags.set(concept_import);
            }
            link_end_marker(target, list, touched, seen);
        }
    }
    order_end_markers(touched);
    for (Annotation* at : sentences) {
        if (at->type == annotation_sentence) {
            auto* const sentence = static_cast<Sentence*>(at);
            sentence->annotations.push_back(new EndOfStream(sentence->end));
        }
    }
}

} // namespace nox
