#pragma once
// Running a domain's rule collections over a document: which rules run on
// which sentence, in which order and how often. Every top-level sentence is
// processed on its own for each collection: the rules are narrowed to the
// candidates their prefilters accept, an executor (runtime/match_dispatch)
// runs and inserts them, and the sentence is processed again while the
// insertions keep adding ids to it, up to max_passes times.

#include "document/annotation.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nox {

class Blackboard;
class DomainFacade;
class IAddConcept;
class IExecuteCandidates;
class RuleCollectionBase;
class RuleCandidateCollectionBase;

// Passes over one sentence for one collection at most.
inline constexpr int max_passes = 19;

// Runs one collection over every top-level sentence of the document with the
// given collector (the conjecture collections run so). No after-cluster
// action runs. Returns true.
bool match_ids(Blackboard& blackboard, std::shared_ptr<DomainFacade> const& domain,
               RuleCollectionBase const& collection, IAddConcept& collector);

// Runs the domain's collections in load order with the document's concept
// collector, only those of the named clusters when `clusters` is not empty,
// with their after-cluster actions and the final "last" namespace actions.
// Returns true.
bool match_ids(Blackboard& blackboard, std::shared_ptr<DomainFacade> const& domain,
               std::set<std::string> const& clusters);

// An executor for one match_ids call: the document's debug words
// "rule_trigger" and "rule_info", its profiler, the collector.
std::shared_ptr<IExecuteCandidates> create_matcher(Blackboard& blackboard, std::shared_ptr<DomainFacade> const& domain,
                                                   IAddConcept& collector);

// Runs the collection over the sentences of `document` (a document's
// top-level list). The rules a sentence asks are found through the
// collection's start-label index; candidate lists keep their memory from
// sentence to sentence.
void match_rules_on_document(Blackboard const& blackboard, RuleCollectionBase const& collection,
                             AnnotationCollection const& document, IExecuteCandidates& executor);
// The same over the document's top-level sentences collected beforehand
// (collect_sentences), for running several collections: the sentences are
// then read from one array, not followed link by link for every collection.
void match_rules_on_document(Blackboard const& blackboard, RuleCollectionBase const& collection,
                             std::vector<Sentence*> const& sentences, IExecuteCandidates& executor);
// The top-level sentences of `document`, in order, into `sentences`
// (emptied first).
void collect_sentences(AnnotationCollection const& document, std::vector<Sentence*>& sentences);

using PerSentence = std::function<void(Sentence*, RuleCandidateCollectionBase&, IExecuteCandidates&)>;

// For each top-level sentence of `document`, a fresh candidate collection of
// the collection's kind holding all its rules, handed to `per_sentence`
// (nothing for a collection of another kind).
void match_sentence(AnnotationCollection const& document, RuleCollectionBase const& collection,
                    IExecuteCandidates& executor, PerSentence const& per_sentence);

// The passes over one sentence, asking `remaining` for each pass's
// candidates (match_rules_on_document makes the same passes, asking the
// start-label index instead).
void run_sentence(Sentence* sentence, RuleCandidateCollectionBase& remaining, IExecuteCandidates& executor);

} // namespace nox
