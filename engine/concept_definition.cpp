/*
 * Turns pairs of key and text into attributes and back; a function placeholder runs the first
 * conversion while it is constructed, so it holds converted attributes and not the pairs.
 */
#include "engine/concept_definition.hpp"

#include "foundation/string_utils.hpp"

#include <utility>

namespace nox {

QelFunctionPlaceHolder::QelFunctionPlaceHolder(std::string name_, AttributePairs const& pairs)
    : name(std::move(name_)), attributes(convert_attributes(pairs))
{}

Attributes convert_attributes(AttributePairs const& pairs)
{
    Attributes attributes;
    for (auto const& [key, value] : pairs) {
        // Only the value loses its quotes, the key is added as it stands; the reverse conversion
        // puts none back, so a quoted value does not survive a round trip unchanged.
        attributes.add(key, string::strip_quotes(value));
    }
    return attributes;
}

AttributePairs convert_attributes(Attributes const& attributes)
{
    AttributePairs pairs;
    pairs.reserve(attributes.size());
    for (auto const& [key, value] : attributes) {
        pairs.emplace_back(key, to_string(value));
    }
    return pairs;
}

} // namespace nox
