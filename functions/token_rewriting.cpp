#include "functions/token_rewriting.hpp"

#include "document/annotation.hpp"
#include "foundation/exception.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <iostream>

namespace nox {

namespace {

using nlohmann::json;

std::string const tokens_key = "_tokens";

// Far deeper than any token description: refused before parsing, so that
// printing a value in a warning never recurses without bound.
constexpr std::size_t max_nesting = 64;
// A warning shows at most this much of a value.
constexpr std::size_t excerpt_bytes = 256;

// The deepest nesting of arrays and objects in a JSON text (strings skipped),
// counted no further than one past `limit`.
std::size_t nesting_depth(std::string const& text, std::size_t limit)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size() && deepest <= limit; ++at) {
        char const c = text[at];
        if (in_string) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The compact JSON of a value, cut at a character boundary after
// `excerpt_bytes` and marked "..." when longer.
std::string excerpt(json const& value)
{
    std::string text = value.dump();
    if (text.size() <= excerpt_bytes) {
        return text;
    }
    std::size_t cut = excerpt_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    text.resize(cut);
    text += "...";
    return text;
}

// The warnings end without a line break: the fixed text, then the JSON.
void warn(char const* text, json const& value)
{
    std::cerr << "Domain:Warning: " << text << excerpt(value);
}

bool has_string(json const& object, char const* key)
{
    auto const found = object.find(key);
    return found != object.end() && found->is_string();
}

MorphData reading(json const& object)
{
    return MorphData(object["pos"].get<std::string>(), object["stem"].get<std::string>(), 1.0);
}

void add_components(MorphData& target, json const& components)
{
    target.components.clear();
    if (!components.is_array()) {
        warn("components is not an array:", components);
        return;
    }
    for (json const& component : components) {
        if (!component.is_object()) {
            warn("component is not an object:", component);
        } else if (!has_string(component, "pos") || !has_string(component, "stem")) {
            warn("component does not have a pos and stem:", component);
        } else {
            target.components.push_back(reading(component));
        }
    }
}

// Applies one element of "_tokens" to the token; false (after its warning)
// when the element stops the rewriting.
bool rewrite(Token& token, json const& element, json const& all)
{
    if (!element.is_object()) {
        warn("token is not an object:", all);
        return false;
    }
    if (auto const literal = element.find("literal"); literal != element.end()) {
        if (!literal->is_string()) {
            warn("literal is not a string:", *literal);
            return false;
        }
        token.literal = literal->get<std::string>();
    }
    if (auto const morphology = element.find("morphology"); morphology != element.end()) {
        add_morphdata(token.morph_data.edit(), *morphology);
    }
    if (auto const properties = element.find("properties"); properties != element.end()) {
        if (!properties->is_array()) {
            warn("properties is not an array:", *properties);
        } else {
            token.properties.clear();
            for (json const& property : *properties) {
                token.properties.insert(property.get<std::string>());
            }
        }
    }
    // The token's encoded ids no longer describe it.
    token.ids.clear();
    return true;
}

} // namespace

void add_morphdata(std::vector<MorphData>& readings, nlohmann::json const& morphology)
{
    if (!morphology.is_object()) {
        warn("morphology is not an object:", morphology);
    }
    if (!morphology.is_object() || !has_string(morphology, "pos") || !has_string(morphology, "stem")) {
        warn("morphology does not have a pos and stem or are not string objects", morphology);
        return;
    }
    readings.clear();
    readings.push_back(reading(morphology));
    if (auto const components = morphology.find("components"); components != morphology.end()) {
        add_components(readings.back(), *components);
    }
}

std::string RewriteHandler::operator()(runtime::Context const& context) const
{
    Concept* const function = context.concept;
    if (function == nullptr) {
        return {};
    }
    std::string const text = function->get_attribute(tokens_key);
    if (text.empty()) {
        function->flags.set(concept_deleted);
        return {};
    }
    if (nesting_depth(text, max_nesting) > max_nesting) {
        raise("qel::rewrite: _tokens nests arrays and objects deeper than " + std::to_string(max_nesting) + " levels.");
    }
    json const tokens = json::parse(text);
    Token* token = find_next_token(AnnotationPosition(function), 1);
    if (token == nullptr) {
        return {};
    }
    if (!tokens.is_array()) {
        warn("tokens is not an array:", tokens);
        return {};
    }
    for (json const& element : tokens) {
        if (!rewrite(*token, element, tokens)) {
            return {};
        }
        token = find_next_token(AnnotationPosition(token), 1);
        if (token == nullptr) {
            break;
        }
    }
    function->flags.set(concept_deleted);
    return {};
}

} // namespace nox
