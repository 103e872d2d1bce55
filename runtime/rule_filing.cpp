/*
 * Turns the stored rule rows of a database into the ordered collections that matching later runs
 * through. load_rules makes one pass per cluster and a last one for the remaining rows; each pass
 * selects and sorts its rows, makes all their rules, and only then hands them to a dispatcher that
 * groups neighbours with the same key. The set of made row names is shared by all passes, so the
 * cluster passes must come before the catch-all. The start-label indexes are built at the end,
 * from the finished collections.
 */
#include "runtime/rule_filing.hpp"

#include "foundation/attribute_pairs.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "runtime/rule_candidates.hpp"
#include "runtime/rule_ids.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace nox {

namespace ser = afst::serialization;

namespace {

constexpr char rule_row_prefix[] = "rule_";
constexpr char rule_text_pattern[] = "%rule:%";
constexpr char unnamed_cluster[] = "unnamed";
constexpr char anaphora_cluster[] = "anaphora";
constexpr char like_escape = '\\';

// Clusters whose pass adds an empty collection when it finds no rule.
bool keeps_empty_pass(std::string const& cluster)
{
    return cluster == "instances" || cluster == "unknown_things";
}

// The rows whose names begin with `prefix`, byte for byte (LIKE alone ignores
// case), in source order.
std::vector<ser::RuleRow> pass_rows(std::shared_ptr<sqlite3> const& db, std::string const& prefix)
{
    std::vector<ser::RuleRow> rows;
    // In LIKE an underscore matches any one character, and the prefixes contain underscores, hence
    // the escape character. The name must also contain "rule:" somewhere after the prefix.
    std::string const pattern = ser::like_literal(prefix, like_escape) + rule_text_pattern;
    bool const ran = ser::foreach_rule(
        db,
        [&](ser::RuleRow const& row) {
            if (string::starts_with(std::get<0>(row), prefix)) {
                rows.push_back(row);
            }
            return true;
        },
        pattern, like_escape);
    if (!ran) {
        raise("the rows " + pattern + " cannot be read");
    }
    // Each id read once, with the source its row's attributes name.
    std::vector<std::pair<RuleIdParts, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string const debug_info = get_attribute(string2attributes(std::get<1>(rows[i])), debug_info_key);
        order.emplace_back(read_rule_id(std::get<0>(rows[i]), debug_info), i);
    }
    // The sort is stable, so rows that rule_before ranks equal keep the order in which the query
    // delivered them.
    std::stable_sort(order.begin(), order.end(),
                     [](auto const& left, auto const& right) { return rule_before(left.first, right.first); });
    std::vector<ser::RuleRow> sorted;
    sorted.reserve(rows.size());
    for (auto const& [parts, index] : order) {
        // Each index occurs once in `order`, so no row is moved from twice.
        sorted.push_back(std::move(rows[index]));
    }
    return sorted;
}

// The reason of a rule that cannot be made, without the database's own name
// for its file (" of <absolute path>"): the loader names the file once, as
// it was given (a relative folder, a path through "."), which may be spelt
// otherwise.
std::string without_database_name(std::shared_ptr<sqlite3> const& db, std::string reason)
{
    char const* const file = sqlite3_db_filename(db.get(), "main");
    if (file == nullptr || *file == '\0') {
        return reason;
    }
    // The text 'The row "bitset_x" of /data/a.db is missing' becomes 'The row "bitset_x" is
    // missing'.
    std::string const named = std::string(" of ") + file;
    for (auto at = reason.find(named); at != std::string::npos; at = reason.find(named, at)) {
        reason.erase(at, named.size());
    }
    return reason;
}

// One pass; true when it filed a rule.
bool run_pass(DomainFacade& facade, std::shared_ptr<sqlite3> const& db, std::string const& cluster,
              std::string const& prefix, std::set<std::string>& made)
{
    // The rules gather here first, so a row that fails leaves the facade without any collection
    // from this pass.
    RuleCollectionBase receiving(cluster, cluster, rule_collection_plain);
    push_rule_fst const push{db, receiving, made};
    for (ser::RuleRow const& row : pass_rows(db, prefix)) {
        try {
            push(row);
        } catch (std::exception const& error) {
            throw RuleRowError(std::get<0>(row), without_database_name(db, error.what()));
        }
    }
    if (receiving.rules.empty()) {
        if (keeps_empty_pass(cluster)) {
            facade.collections.emplace_back(cluster, RuleCollection(cluster, cluster));
        }
    } else {
        // A new dispatcher for each pass carries no key over, so the first rule does not join the
        // collection the previous pass ended with.
        RuleDispatcher dispatch(cluster, facade.collections);
        for (auto const& rule : receiving.rules) {
            dispatch(rule);
        }
    }
    // If this pass added nothing, the last collection belongs to an earlier pass and is already
    // marked.
    if (!facade.collections.empty()) {
        facade.collections.back().second.closes_namespace = true;
    }
    return !receiving.rules.empty();
}

} // namespace

bool push_rule_fst::operator()(ser::RuleRow const& row) const
{
    auto const& [uri, attributes] = row;
    // The final pass uses the bare prefix "rule_", which also fits the rows of every cluster; this
    // test keeps them from being filed a second time.
    if (made.count(uri) != 0) {
        return true;
    }
    receiving.rules.push_back(make_rule(db, uri, attributes));
    // The name is recorded only after make_rule succeeded, so a throw leaves it unmarked.
    made.insert(uri);
    return true;
}

RuleDispatcher::RuleDispatcher(std::string cluster, DomainFacade::Collections& collections)
    : cluster_(std::move(cluster)), collections_(collections)
{}

void RuleDispatcher::operator()(std::shared_ptr<RuleInterface> const& rule)
{
    std::string const name_space = get_namespace(rule->id());
    std::string const group = get_priority_group(rule->id(), rule->attribute(debug_info_key));
    std::string key = cluster_ + "_" + name_space;
    if (!group.empty()) {
        key += "_";
        // The part after the last hyphen is cut off: cluster "c", namespace "n" and group "7-2"
        // give the key "c_n_7", which "7-3" shares. A group without a hyphen is used whole.
        key += group.substr(0, group.rfind('-'));
    }
    // Only the previous key is compared, so keys A, B, A open three collections. This keeps the
    // source order of the rules.
    if (key != last_key_) {
        if (group.empty()) {
            collections_.emplace_back(cluster_, RuleCollection(cluster_, name_space));
        } else {
            collections_.emplace_back(cluster_, PriorityGroupRuleCollection(cluster_, key));
        }
        last_key_ = key;
    }
    // An unchanged key means that the last collection is the one this dispatcher opened, so
    // nothing else may append to the list during a pass.
    collections_.back().second.rules.push_back(rule);
}

void load_rules(DomainFacade& facade, std::shared_ptr<sqlite3> const& db)
{
    std::set<std::string> made;
    for (std::string const& cluster : rule_cluster) {
        // The closing underscore makes the cluster name match whole: "rule_anaphora_" does not fit
        // a row that begins with "rule_anaphoras_".
        bool const filed = run_pass(facade, db, cluster, rule_row_prefix + cluster + "_", made);
        if (filed && cluster == anaphora_cluster) {
            facade.flags |= domain_flag_anaphora;
        }
    }
    run_pass(facade, db, unnamed_cluster, rule_row_prefix, made);
    for (auto& [cluster, collection] : facade.collections) {
        collection.start_index = std::make_shared<StartLabelIndex const>(collection);
    }
}

} // namespace nox
