#pragma once
// Attribute steps shared by the collector's two insertion paths (a concept,
// add_concept.cpp; a function call, function_call_insertion.cpp).

#include "document/annotation.hpp"
#include "document/attributes.hpp"
#include "runtime/concept_rules.hpp"

#include <string>
#include <utility>

namespace nox {

// The first value of "match" is "shortest". The parsed list keeps the
// text's order, so it is searched from the front.
inline bool is_shortest(Attributes const& attributes)
{
    static std::string const match_key = "match";
    return !attributes.empty() && get_value(attributes, match_key) == "shortest";
}

// Adds the entries to the concept, taking them when the list is the
// collector's own.
inline void add_attributes(Concept* concept_, Attributes& attributes, bool owned)
{
    if (attributes.empty()) {
        return;
    }
    if (owned) {
        add_concept_attributes(concept_, std::move(attributes));
    } else {
        add_concept_attributes(concept_, attributes);
    }
}

} // namespace nox
