/*
 * Checks the rules, concept map and lexicons held by a DomainFacade against one another and
 * against the filter rows of the database, and gives back the first mismatch as a row name with a
 * reason. Three checks run in turn, and an empty answer from one passes control to the next. The
 * facade is only read, so its rules, maps, lexicons and domain information must be filled in
 * before the call. A mismatch comes back as a value, while a scan of the filter rows that fails
 * raises an exception.
 */
#include "runtime/row_agreement.hpp"

#include "core-afst/src/files_store.hpp"
#include "foundation/attribute_pairs.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "lookup/lexicon_facade.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/rule_facade.hpp"
#include "runtime/rule_ids.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace nox {

namespace ser = afst::serialization;

namespace {

constexpr char concept_map_row[] = "uniq_concept_map";
constexpr char capture_map_row[] = "uniq_capture_map";
constexpr char lexicon_info_row[] = "lexicon_info";
constexpr char rule_prefix[] = "rule_";
// Kept as an array, not a pointer: check_rule_rows takes its length with sizeof, which counts the
// closing zero (8 for these 7 characters).
constexpr char filter_prefix[] = "bitset_";
constexpr char entries_key[] = "entries";
constexpr char like_escape = '\\';

// The ids of a rule attribute ("captures" or "groups": decimal numbers
// joined by ','); a piece that is no number stands as itself in the reason.
template <typename Each>
std::optional<RowDisagreement> each_id(std::string const& list, Each&& each)
{
    for (std::string const& piece : string::split_vector(list, ',', true)) {
        char* end = nullptr;
        unsigned long long const id = std::strtoull(piece.c_str(), &end, 10);
        // strtoull stops at the first character it cannot use: "12x" leaves `end` at the 'x', and
        // a piece without digits leaves it at the start. Both are refused. The row is left empty
        // because the list alone does not tell which rule it came from; check_rule_concepts fills
        // it in.
        if (end == piece.c_str() || *end != '\0') {
            return RowDisagreement{"", "the id \"" + piece + "\" is no number"};
        }
        // The first answer from `each` ends the walk, so later pieces are neither parsed nor
        // checked.
        if (auto found = each(static_cast<std::uint32_t>(id))) {
            return found;
        }
    }
    return std::nullopt;
}

// A rule's id spells the concept it makes ("...rule:Home{...}"), and its
// captures hold that concept's id: through the concept map, one of them must
// name it. Ids exchanged in the map (which every name check passes) would
// have the rule make another concept.
std::optional<RowDisagreement> check_rule_target(DomainFacade const& facade, RuleInterface const& rule,
                                                 std::string const& captures)
{
    // Read with the source the row names: an earlier build spelt a source
    // file's name with the id's markers as it is ("x_l1_rule:Zed{y.qel"),
    // and the file's part of the id is no rule text.
    std::string const target(rule_target(rule.id(), rule.attribute(debug_info_key)));
    // A name the map does not hold has no id to check.
    auto const known = facade.concept_to_id.find(target);
    if (target.empty() || known == facade.concept_to_id.end()) {
        return std::nullopt;
    }
    bool named = false;
    // The callback only notes a match and never answers a disagreement, so `found` can hold
    // nothing but a piece that is no number. Example: the rule makes "Home" and captures 4, but
    // the map gives 4 to "Work" and 7 to "Home"; no captured id leads back to "Home", `named`
    // stays false, and the map is reported with the id 7.
    auto const found = each_id(captures, [&](std::uint32_t id) -> std::optional<RowDisagreement> {
        auto const name = facade.id_to_concept.find(id);
        named = named || (name != facade.id_to_concept.end() && name->second == target);
        return std::nullopt;
    });
    if (found || named) {
        return found;
    }
    return RowDisagreement{concept_map_row, "it gives the concept \"" + target + "\" the id " +
                                                std::to_string(known->second) + ", while the rule row \"" + rule.id() +
                                                "\" that makes it captures the ids " + captures};
}

// Walks the loaded rules and stops at the first one whose ids do not fit the maps. A rule that is
// no RuleBaseFacade is passed over, since its id lists are read through that class.
std::optional<RowDisagreement> check_rule_concepts(DomainFacade const& facade,
                                                   std::set<std::string> const& capture_names)
{
    for (auto const& [cluster, collection] : facade.collections) {
        for (auto const& rule : collection.rules) {
            auto const* const stored = dynamic_cast<RuleBaseFacade const*>(rule.get());
            if (stored == nullptr) {
                continue;
            }
            auto const unnamed = [&](std::uint32_t id) -> std::optional<RowDisagreement> {
                if (facade.id_to_concept.count(id) == 0) {
                    return RowDisagreement{concept_map_row, "it names no concept of the id " + std::to_string(id) +
                                                                " that the rule row \"" + rule->id() + "\" uses"};
                }
                return std::nullopt;
            };
            // The concept map is asked first, which is what keeps the at() below from throwing on
            // an unknown id.
            auto const uncaptured = [&](std::uint32_t id) -> std::optional<RowDisagreement> {
                if (auto found = unnamed(id)) {
                    return found;
                }
                std::string const& name = facade.id_to_concept.at(id);
                if (capture_names.count(name) == 0) {
                    return RowDisagreement{capture_map_row, "it lacks the capture \"" + name +
                                                                "\" that the rule row \"" + rule->id() + "\" makes"};
                }
                return std::nullopt;
            };
            // Each step runs only if the one before found nothing. The target check comes last, so
            // the captures it reads have already been parsed and found in the concept map.
            auto found = each_id(stored->attribute("groups"), unnamed);
            if (!found) {
                found = each_id(stored->attribute("captures"), uncaptured);
            }
            if (!found) {
                found = check_rule_target(facade, *rule, stored->attribute("captures"));
            }
            if (found) {
                // An empty row marks a malformed id list from each_id; the fault then lies in the
                // rule's own row. Disagreements about a map already carry that map's row name.
                if (found->row.empty()) {
                    found->row = rule->id();
                }
                return found;
            }
        }
    }
    return std::nullopt;
}

// Compares the counts under "dom" / "lexicons" with the lexicons loaded. Absent domain
// information, a "dom" that is absent or no object, and absent counts all pass, as there is
// nothing to compare; counts that are present but no object are reported.
std::optional<RowDisagreement> check_lexicons(DomainFacade const& facade)
{
    if (!facade.domain_info) {
        return std::nullopt;
    }
    auto const dom = facade.domain_info->find("dom");
    if (dom == facade.domain_info->end() || !dom->is_object()) {
        return std::nullopt;
    }
    auto const counts = dom->find("lexicons");
    if (counts == dom->end()) {
        return std::nullopt;
    }
    if (!counts->is_object()) {
        return RowDisagreement{lexicon_info_row, "it is no JSON object"};
    }
    for (auto const& [stream_name, count] : counts->items()) {
        // This key is not taken as a lexicon's name, so its value is not checked at all.
        if (stream_name == entries_key) {
            continue;
        }
        // True for signed and unsigned JSON integers alike; a count written as 3.0 is a
        // floating-point value and is reported.
        if (!count.is_number_integer()) {
            return RowDisagreement{lexicon_info_row, "the count of \"" + stream_name + "\" is no whole number"};
        }
        // A lexicon counted as empty may be absent without losing entries. This test needs the
        // type check above it, because get would throw on a string, for instance.
        if (count.get<std::int64_t>() <= 0) {
            continue;
        }
        std::string const row = core::lexicon_row(stream_name);
        // The row name is compared with each lexicon's own name(), not with the key it is filed
        // under in the facade.
        bool const loaded = std::any_of(facade.lexicons.begin(), facade.lexicons.end(),
                                        [&](auto const& lexicon) { return lexicon.second->name() == row; });
        if (!loaded) {
            return RowDisagreement{row, "the row is missing, while the row \"" + std::string(lexicon_info_row) +
                                            "\" counts " + count.dump() + " entries in it"};
        }
    }
    return std::nullopt;
}

// A candidate filter is written with its rule only: a filter row without its
// rule row is a rule lost.
std::optional<RowDisagreement> check_rule_rows(DomainFacade const& facade, std::shared_ptr<sqlite3> const& db)
{
    std::set<std::string> rule_ids;
    for (auto const& [cluster, collection] : facade.collections) {
        for (auto const& rule : collection.rules) {
            rule_ids.insert(rule->id());
        }
    }
    std::optional<RowDisagreement> found;
    // In a LIKE pattern '_' matches any one character, so the prefix is made literal before the
    // '%' wildcard is added; the same escape character has to reach the query below.
    std::string const pattern = ser::like_literal(filter_prefix, like_escape) + "%";
    bool const ran = ser::foreach_rule(
        db,
        [&](ser::RuleRow const& row) {
            std::string const& filter = std::get<0>(row);
            // The prefix is tested again because SQLite's LIKE ignores the case of ASCII letters
            // by default. Once a disagreement is found, the remaining rows are passed over, so the
            // first one read is the one reported.
            if (found || !string::starts_with(filter, filter_prefix)) {
                return true;
            }
            // The two rows share what follows their prefixes: "bitset_12" belongs to "rule_12".
            std::string const rule = rule_prefix + filter.substr(sizeof filter_prefix - 1);
            if (rule_ids.count(rule) == 0) {
                found = RowDisagreement{rule, "the row is missing, while its candidate-filter row \"" + filter +
                                                  "\" is there"};
            }
            return true;
        },
        pattern, like_escape);
    // The callback answers true for every row, so a false result does not stem from a
    // disagreement. Raising here keeps an unfinished scan from passing as agreement.
    if (!ran) {
        raise("the rows " + pattern + " cannot be read");
    }
    return found;
}

} // namespace

std::optional<RowDisagreement> find_row_disagreement(DomainFacade const& facade, std::shared_ptr<sqlite3> const& db,
                                                     std::set<std::string> const& capture_names)
{
    // The order decides which row is named when several disagree. The concept check sees only
    // rules that were loaded, so a lost rule row shows only through its filter row.
    if (auto found = check_rule_rows(facade, db)) {
        return found;
    }
    if (auto found = check_rule_concepts(facade, capture_names)) {
        return found;
    }
    return check_lexicons(facade);
}

} // namespace nox
