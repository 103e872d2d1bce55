#pragma once
// Running a domain's rule collections over a document: which rules run on
// which sentence, in which order and how often.

#include <memory>
#include <set>
#include <string>

namespace nox {

class Blackboard;
class DomainFacade;
class IAddConcept;
class RuleCollectionBase;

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

} // namespace nox
