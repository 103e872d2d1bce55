#pragma once
// The call context of a rule-language function: the document, the function
// name, optional named arguments and the match the call comes from. A plain
// copyable value; the document's queue of delayed calls and the per-thread
// plug-in match context hold copies.

#include "foundation/attribute_pairs.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nox {
class Blackboard;
class Concept;
struct SentenceInfo;
} // namespace nox

namespace nox::runtime {

struct Context {
    // Empty: no document, no name, no match.
    Context() = default;
    // No match: null sentence, concept and capture, empty name.
    explicit Context(Blackboard* blackboard_);
    // From a concept alone: the name is its URI, the sentence the one that
    // holds its begin offset, and it is both the function concept and the
    // capture.
    Context(Blackboard* blackboard_, Concept* concept_);
    // Every field from its argument.
    Context(Blackboard* blackboard_, std::string name_, SentenceInfo* sentence_, Concept* concept_, Concept* capture_);
    // The name is the concept's URI (empty without a concept).
    Context(Blackboard* blackboard_, SentenceInfo* sentence_, Concept* concept_, Concept* capture_);

    Blackboard* blackboard = nullptr;
    std::string name; // the function concept's URI
    // Absent unless filled after construction (the arguments of a function
    // placeholder of a concept definition).
    std::optional<AttributePairs> arguments;
    SentenceInfo* sentence = nullptr; // the sentence of the function concept
    Concept* concept = nullptr;       // the function concept
    Concept* capture = nullptr;       // the enclosing top-level capture of the match
    // What made the function concept (a rule's id), for the messages of
    // calls that run after the rule; empty when unknown. A view of the
    // maker's own text, which lasts while the domain runs: whoever keeps a
    // call beyond that keeps a copy of the text (as the anaphora store does).
    std::string_view rule_id;
};

} // namespace nox::runtime
