#pragma once
// What a compiled domain's "on" statements give a concept: attributes that
// every matched concept of that name receives and the rule-language functions
// it triggers.

#include "document/attributes.hpp"
#include "foundation/attribute_pairs.hpp"

#include <string>
#include <vector>

namespace nox {

// A function named in a concept definition: the function's name (a "qel::"
// function or a plug-in function) and its arguments.
struct QelFunctionPlaceHolder {
    // The attributes are the pairs through convert_attributes.
    QelFunctionPlaceHolder(std::string name, AttributePairs const& pairs);

    std::string name;
    Attributes attributes;
};

struct ConceptDefinition {
    Attributes attributes;
    std::vector<QelFunctionPlaceHolder> functions;
};

// Each pair added in order with one enclosing pair of double quotes removed
// from its value (string::strip_quotes); the result is in key order, without
// a repeated key and value.
Attributes convert_attributes(AttributePairs const& pairs);
// Each entry in list order as (key, the value's text).
AttributePairs convert_attributes(Attributes const& attributes);

} // namespace nox
