#pragma once
// Filing a domain's stored rules into the facade's collections. The rules are
// read in passes, one per rule cluster and a final one for the rest; a rule
// belongs to the cluster its outermost namespace is named after (exactly,
// byte for byte). Each pass files its rules in source order into collections:
// a new collection starts whenever the namespace or the chain changes.

#include "core-afst/src/files_store.hpp"
#include "foundation/exception.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/rule_interface.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace nox {

// Makes the rule of one stored row into the receiving collection, unless a
// row of that name was made already (in this or an earlier pass of the load).
struct push_rule_fst {
    std::shared_ptr<sqlite3> db;
    RuleCollectionBase& receiving;
    std::set<std::string>& made;

    // Always true. The rule maker's failures pass through.
    bool operator()(afst::serialization::RuleRow const& row) const;
};

// Files the rules of one pass: a rule goes into the last collection when it
// has the key of the rule filed before it (cluster, namespace and, for a
// chain, the chain id), else into a new plain or priority-group collection.
class RuleDispatcher {
public:
    RuleDispatcher(std::string cluster, DomainFacade::Collections& collections);
    void operator()(std::shared_ptr<RuleInterface> const& rule);

private:
    std::string last_key_ = "invalid_namespace";
    std::string cluster_;
    DomainFacade::Collections& collections_;
};

// A rule that cannot be made of its row: the row's key apart from the
// reason, so that the loader names file and row once.
class RuleRowError : public Exception {
public:
    RuleRowError(std::string row, std::string const& reason)
        : Exception("row \"" + row + "\": " + reason), row_(std::move(row)), reason_(reason)
    {}
    std::string const& row() const { return row_; }
    std::string const& reason() const { return reason_; }

private:
    std::string row_;
    std::string reason_;
};

// Runs every pass over the database into the facade's collections (which
// must be empty), marks the last collection of each pass as closing its
// cluster and sets the anaphora flag when the "anaphora" pass filed rules.
// Throws RuleRowError for a rule that cannot be made, and nox::Exception for
// a query that fails (a damaged database).
void load_rules(DomainFacade& facade, std::shared_ptr<sqlite3> const& db);

} // namespace nox
