#include "analysis/result_json_reader.hpp"

#include "analysis/analyzer.hpp"
#include "analysis/result_json_pull_reader.hpp"
#include "document/blackboard.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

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

void add_readings(json const& readings, std::vector<MorphData>& into)
{
    for (json const& reading : readings) {
        std::string const stem = element(reading, 0).get<std::string>();
        std::string const pos = element(reading, 1).get<std::string>();
        into.emplace_back(pos, stem, 1.0);
        for (std::size_t index = 2; index < reading.size(); ++index) {
            json const& part = reading[index];
            if (part.is_string()) {
                into.back().properties.push_back(part.get<std::string>());
            } else if (part.is_array()) {
                add_readings(part, into.back().components);
            }
        }
    }
}

// The list of `concept_`'s own sentence, where its end marker goes.
void link_end_marker(Concept& concept_, AnnotationCollection& list)
{
    Token const* last_token = nullptr;
    for (Annotation* at = concept_.next; at != nullptr; at = at->next) {
        if (at->type == annotation_token && at->end >= concept_.end) {
            last_token = static_cast<Token const*>(at);
            break;
        }
    }
    EndAnnotation* marker = nullptr;
    if (last_token != nullptr) {
        Annotation* const after = last_token->next;
        if (after != nullptr && after->type == annotation_end) {
            marker = static_cast<EndAnnotation*>(after);
        } else {
            marker = new EndAnnotation(last_token->end);
            list.insert_after(const_cast<Token*>(last_token), marker);
        }
    } else {
        Annotation* const tail = list.tail;
        if (tail != nullptr && tail->type == annotation_end) {
            marker = static_cast<EndAnnotation*>(tail);
        } else {
            marker = new EndAnnotation(concept_.begin);
            marker->end = concept_.end;
            list.push_back(marker);
        }
    }
    marker->add(&concept_);
    concept_.end_marker = marker;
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
            add_readings(element(member, 5), token->morph_data);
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
    for (Annotation* at : sentences) {
        if (at->type != annotation_sentence) {
            continue;
        }
        AnnotationCollection& list = static_cast<Sentence*>(at)->annotations;
        for (Annotation* member = list.head; member != nullptr; member = member->next) {
            if (member->type != annotation_concept) {
                continue;
            }
            auto& concept_ = static_cast<Concept&>(*member);
            if (concept_.is_deleted()) {
                continue;
            }
            if (concept_.uri != "Sentence") {
                concept_.flags.set(concept_import);
            }
            link_end_marker(concept_, list);
        }
    }
    for (Annotation* at : sentences) {
        if (at->type == annotation_sentence) {
            auto* const sentence = static_cast<Sentence*>(at);
            sentence->annotations.push_back(new EndOfStream(sentence->end));
        }
    }
}

} // namespace nox
