#ifndef VELMOR_RESULT_READER_HPP
#define VELMOR_RESULT_READER_HPP
// Reads a result JSON into the class wrapper's annotation model
// (velmor_annotations.hpp). The shapes accepted are the library's own result
// JSON reader's; what this reader builds differs from it:
// - no "Sentence" concept is made; one in the JSON is read like any other
//   concept, and a sentence's attributes (its element 4) are not read;
// - a concept's attributes are pairs in the order read, duplicates kept;
// - no end markers, end-of-stream markers or sentence index;
// - the language and the id are returned (a Results keeps the language only).
// Errors: a value that is not an object, or an object with neither
// "document" nor "sentences", raises std::runtime_error "Invalid document
// object, missing 'sentence' section."; malformed JSON, values of the wrong
// type and arrays shorter than the elements read raise the JSON library's
// errors; readings nested deeper than max_reading_depth levels raise
// std::runtime_error. Sentences appended before an error stay in the list.
// A text of the usual shape read into an empty list goes straight into the
// model (velmor_usual_result_reader.hpp, which also holds JsonToResult and
// max_reading_depth); any other text, and every error, through the JSON
// library's tree, read here. Header-only.

#include "velmor_annotations.hpp"
#include "velmor_usual_result_reader.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::common {

namespace detail {

// Element `index` of an array: a value that is not an array raises the JSON
// library's type error 305, a short array its out-of-range error 401.
inline nlohmann::json const& element(nlohmann::json const& value, std::size_t index)
{
    if (!value.is_array()) {
        return value[index]; // throws type error 305
    }
    return value.at(index);
}

// A JSON number or boolean as a 32-bit signed integer: floating values are
// truncated toward zero (and clamped), booleans read as 0 or 1; anything
// else raises type error 302 "type must be number, but is ...".
inline std::int32_t number(nlohmann::json const& value)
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

inline void add_readings(nlohmann::json const& readings, std::vector<MorphData>& into, int depth)
{
    if (depth > max_reading_depth) {
        // Reading, copying and destroying readings go down one call per
        // level: deeper ones would end the host's stack.
        throw std::runtime_error("Invalid document object, readings nested deeper than " +
                                 std::to_string(max_reading_depth) + " levels.");
    }
    for (nlohmann::json const& reading : readings) {
        std::string stem = element(reading, 0).get<std::string>();
        std::string pos = element(reading, 1).get<std::string>();
        into.emplace_back(std::move(pos), std::move(stem), 1.0);
        for (std::size_t index = 2; index < reading.size(); ++index) {
            nlohmann::json const& part = reading[index];
            if (part.is_string()) {
                into.back().properties.push_back(part.get<std::string>());
            } else if (part.is_array()) {
                add_readings(part, into.back().components, depth + 1);
            }
        }
    }
}

// Key -> values: a list of texts, one text, or null for none.
inline void add_attributes(nlohmann::json const& attributes, Concept& concept_)
{
    if (!attributes.is_object()) {
        attributes.get<nlohmann::json::object_t>(); // throws type error 302
        return;
    }
    for (auto const& [key, values] : attributes.items()) {
        if (values.is_object()) {
            values.get<std::string>(); // throws type error 302
        }
        for (nlohmann::json const& value : values) {
            concept_.attributes.emplace_back(key, value.get<std::string>());
        }
    }
}

} // namespace detail

// One sentence [type, begin, end, [annotations], ...] with its tokens and
// concepts, appended to `annotations`.
inline void add_sentence(nlohmann::json const& value, RawPtrList<Annotation>& annotations)
{
    using detail::element;
    using detail::number;
    number(element(value, 0));
    std::int32_t const begin = number(element(value, 1));
    std::int32_t const end = number(element(value, 2));
    nlohmann::json const& members = element(value, 3);

    auto* const sentence = new Sentence(begin, end);
    annotations.push_back(sentence);
    for (nlohmann::json const& member : members) {
        std::int32_t const type = number(element(member, 0));
        std::int32_t const member_begin = number(element(member, 1));
        std::int32_t const member_end = number(element(member, 2));
        // Each annotation is read whole before it is linked, so a faulty one
        // leaves nothing half made behind.
        if (type == annotation_token) {
            auto token = std::make_unique<Token>(element(member, 3).get<std::string>(), member_begin, member_end);
            for (nlohmann::json const& property : element(member, 4)) {
                token->properties.insert(property.get<std::string>());
            }
            detail::add_readings(element(member, 5), token->readings, 1);
            sentence->annotations.push_back(token.release());
        } else if (type == annotation_concept) {
            auto concept_ = std::make_unique<Concept>(element(member, 3).get<std::string>(), member_begin, member_end);
            if (member.size() > 4) {
                detail::add_attributes(member[4], *concept_);
            }
            sentence->annotations.push_back(concept_.release());
        }
    }
}

namespace detail {

// The reading of [first, last): the usual shape straight into an empty list,
// anything else through the JSON library's tree.
inline void read_result_text(JsonToResult& result, char const* first, char const* last)
{
    static char const* const invalid = "Invalid document object, missing 'sentence' section.";
    if (result.annotations->empty()) {
        UsualResultReader usual(*result.annotations);
        if (usual.read(first, last, result)) {
            return;
        }
    }
    nlohmann::json const value = nlohmann::json::parse(first, last);
    if (!value.is_object()) {
        throw std::runtime_error(invalid);
    }
    if (auto const language = value.find("language"); language != value.end()) {
        result.language = language->get<std::string>();
    }
    if (auto const id = value.find("id"); id != value.end()) {
        result.id = id->get<std::string>();
    }
    static nlohmann::json const none;
    nlohmann::json const* sentences = nullptr;
    if (auto const document = value.find("document"); document != value.end()) {
        auto const inner = document->find("sentences");
        sentences = inner != document->end() ? &*inner : &none;
    } else if (auto const top = value.find("sentences"); top != value.end()) {
        sentences = &*top;
    } else {
        throw std::runtime_error(invalid);
    }
    for (nlohmann::json const& sentence : *sentences) {
        add_sentence(sentence, *result.annotations);
    }
}

} // namespace detail

// Parses `text` (read up to its NUL; null reads as the empty text, which is
// no JSON) and appends its sentences to `result.annotations`.
inline void json_to_nox_results_v2(JsonToResult& result, char const* text)
{
    char const* const first = text == nullptr ? "" : text;
    detail::read_result_text(result, first, first + std::strlen(first));
}

} // namespace velmor::common

#endif
