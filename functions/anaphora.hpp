#pragma once
// Anaphora resolution requested by rules. A rule marks a later mention with
// "qel::anaphora"; the function concept (the anaphor) says, in its own
// attributes, which URI a referent must have ("concept"), in which window of
// sentences to look ("scope" first:last, sentence steps from the anaphor's
// sentence), which attribute values it must carry ("required" name:value,
// ASCII case ignored), how candidates score ("relevancy" name:value:weight)
// and which groups of concepts shut off the text before them ("exception"
// names). The handler only stores the call; the pass, run after a domain's
// "anaphora" cluster, resolves every call stored in the document so far and
// lays a concept with the best earlier candidate's URI and attributes over
// each anaphor, "canonical" naming the referent.

#include "functions/call_context.hpp"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nox {
class Blackboard;
class Concept;
} // namespace nox

namespace nox::anaphora {

// qel::anaphora: stores a copy of the call in the document's store and
// answers "return : true ".
struct Handler {
    std::string operator()(runtime::Context const& context) const;
};

// An earlier concept proposed as referent of an anaphor.
struct CandidateInfo {
    Concept* anaphor = nullptr;   // not owned
    Concept* candidate = nullptr; // not owned
    double score = 0.0;
};

// The document's calls and the candidates of the position being resolved.
class Store {
public:
    std::vector<CandidateInfo> candidates;
    // Every call stored for the document, in arrival order; only calls whose
    // attributes cannot be read leave it, when a pass fails on one.
    std::vector<runtime::Context> requests;
    // The texts the stored calls' rule ids view (a set's texts stay put).
    std::unordered_set<std::string> rule_ids;
};

// The document's store, made empty on first use.
Store* get_store(Blackboard& document);

// The anaphora pass: run after a domain's "anaphora" cluster when the domain
// holds anaphora rules; nothing when the document option "anaphora" is false.
// The calls whose anaphors begin at one offset are resolved together, in the
// order of their offsets. An anaphor whose attributes cannot be read ends the
// pass with an error naming its offset and rule, and every call whose
// attributes cannot be read leaves the store; what earlier positions
// resolved stays. Each referent is scored once per set of items and the best
// candidate of a window is searched for among the scored ones, so neither
// the window's width nor items no candidate meets add to the cost, with or
// without definitions for the names laid (scores are taken again only where
// laying changed attributes that ranked referents share); the choice is the
// one collecting every candidate of the position (mark_candidate) and
// resolving it (apply_cluster) makes.
void apply(Blackboard* document);

// Collects the candidates of one call into the store; false when its window
// of sentences is empty.
bool mark_candidate(runtime::Context const& request);
// Whether the candidate passes the anaphor's required items, and its score.
std::pair<bool, double> calculate_relevancy(Concept* anaphor, Concept* candidate);
// Resolves the candidates of one anaphor position.
void apply_cluster(Blackboard* document);
// Remove candidates in place, keeping the order of the others: those whose
// own list holds a required key with another value (ASCII case ignored), and
// those marked "_ana" = "no_referent".
void filter_invalid_required_attributes(std::vector<CandidateInfo>& candidates);
void filter_no_referent_attributes(std::vector<CandidateInfo>& candidates);

// Whether `b` begins with `a`, ASCII letters compared without case (bytes
// beyond ASCII as they are). An empty `a` begins every text.
bool compare_is(std::string const& a, std::string const& b);

} // namespace nox::anaphora
