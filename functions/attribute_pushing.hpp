#pragma once
// Copying attributes between the concepts of a match, once the matches of
// the rule are all in.

#include "document/annotation.hpp"
#include "functions/call_context.hpp"

#include <string>
#include <vector>

namespace nox {

// qel::push_att: copies the attributes of the concept that "from" names at
// the function concept's span (or of the function concept itself) onto the
// concepts "to" names: inside the match's capture, or at the source's span
// without a capture. "from"/"to" come from the call's arguments when it has
// them; "attributes" filters the keys copied.
struct PushAttHandler {
    std::string operator()(runtime::Context const& context) const;
};

// qel::inherit: copies the attributes of the first concept named "from"
// onto the first concept named "to", both found around the function
// concept; "attributes" filters the keys copied.
struct InheritAttHandler {
    std::string operator()(runtime::Context const& context) const;
};

// Adds the source's entries (own, then shared) whose key passes the filter
// made from `key_filter` (every key when it is empty) to the receiver, into
// its shared block where it has one; pairs it holds already are not added
// twice. Source and receiver may be one concept.
void inherit_attributes(Concept const* source, Concept* receiver, std::string const& key_filter);

// The undeleted concepts named `name`, in list order, from the first concept
// sharing the span of `concept_` up to its end marker.
std::vector<Concept*> find_concepts(Concept* concept_, std::string const& name);

} // namespace nox
