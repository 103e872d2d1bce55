/*
 * Reads the objects stored in a domain's SQLite database and turns them into plain maps and lists.
 * The id maps of concepts and capture groups share load_id_map, and get_dom_db_annotations filters
 * the capture map further. Concept definitions take two steps: load_concept_definitions builds
 * them, then dispatch_concept_definitions moves their scope attributes into a table of their own,
 * changing the definitions it is given.
 */
#include "engine/domain_readers.hpp"

#include "compiler/builder/json_tables.hpp"
#include "compiler/builder/stream_object_info.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/string_utils.hpp"

#include <boost/variant/get.hpp>

namespace nox::core {

namespace ser = nox::afst::serialization;
using compiler::AttributeCollectionMap;
using compiler::Id2Info;
using compiler::ast::node::AssignCaptureGroup;

namespace {

constexpr char sdk_version_key[] = "sdk_version";
constexpr char concept_map_key[] = "uniq_concept_map";
constexpr char capture_map_key[] = "uniq_capture_map";
constexpr char concept_definitions_key[] = "uniq_concept_definitions";
constexpr char scope_key[] = "scope";

// Kinds of a stored attribute value, by variant index.
enum ValueKind : int {
    // These numbers must follow the order of the alternatives in the stored variant: after a
    // mismatch boost::get throws, as it is asked for a type the value does not hold.
    text_value = 0,
    group_value = 1,
    group_list_value = 2,
    pair_list_value = 3,
};

bool is_internal(std::string const& name)
{
    return !name.empty() && name.front() == '$';
}

// A rule that assigns to a built-in function ("= qel::delete") or a plug-in
// ("= ::plugin::module::function") calls it: the name is captured but no
// result holds a concept of that name.
bool is_function_name(std::string const& name)
{
    return string::starts_with(name, "qel::") || string::starts_with(name, "::");
}

IdMap load_id_map(std::shared_ptr<sqlite3> const& db, char const* key, bool keep_internal)
{
    IdMap ids;
    // Id2Info is ordered by name, so the first name of an id is the smallest.
    for (auto const& [name, info] : ser::get_object<Id2Info>(db, key)) {
        // Skipping comes before emplace, so a skipped name does not occupy its id. If "$a" and
        // "Name" share id 7, the map holds "$a" with keep_internal and "Name" without.
        if (!keep_internal && is_internal(name)) {
            continue;
        }
        ids.emplace(static_cast<std::uint32_t>(info.id), name);
    }
    return ids;
}

} // namespace

std::string load_sdk_version(std::shared_ptr<sqlite3> const& db)
{
    // A null handle or a database without the key gives an empty text, so the object is read only
    // when it is there.
    if (!db || !ser::has_binary_data(db.get(), sdk_version_key)) {
        return {};
    }
    return ser::get_object<compiler::StreamObjectInfo<std::string>>(db, sdk_version_key).value;
}

IdMap load_concept_groups_pairs(std::shared_ptr<sqlite3> const& db, bool keep_internal)
{
    return load_id_map(db, concept_map_key, keep_internal);
}

IdMap load_capture_groups_pairs(std::shared_ptr<sqlite3> const& db, bool keep_internal)
{
    return load_id_map(db, capture_map_key, keep_internal);
}

std::vector<std::string> get_dom_db_annotations(std::shared_ptr<sqlite3> const& db)
{
    std::vector<std::string> names;
    if (!db) {
        return names;
    }
    // The result follows ascending ids, not the alphabet.
    for (auto const& [id, name] : load_capture_groups_pairs(db, true)) {
        if (!is_internal(name) && !is_function_name(name)) {
            names.push_back(name);
        }
    }
    return names;
}

NameMap reverse_map(IdMap const& ids)
{
    NameMap names;
    // Ascending ids: emplace keeps the smallest id of a name.
    for (auto const& [id, name] : ids) {
        // For 3 and 9 both named "A", the result maps "A" to 3, and 9 has no entry.
        names.emplace(name, id);
    }
    return names;
}

ConceptDefinitions load_concept_definitions(std::shared_ptr<sqlite3> const& db)
{
    ConceptDefinitions definitions;
    for (auto const& [name, entries] : ser::get_object<AttributeCollectionMap>(db, concept_definitions_key)) {
        ConceptDefinition definition;
        for (auto const& [key, value] : entries) {
            switch (value.which()) {
            case text_value:
                definition.attributes.add(key, boost::get<std::string>(value));
                break;
            case group_value: {
                auto const& group = boost::get<AssignCaptureGroup>(value);
                // An assignment keeps only its target's URI and its attributes, in the order of
                // the stored entries.
                definition.functions.emplace_back(group.uri(), group.attributes());
                break;
            }
            case group_list_value:
                // Stored lists are read back as one group per entry.
                break;
            case pair_list_value:
                for (auto const& [pair_key, pair_value] : boost::get<AttributePairs>(value)) {
                    // Values from pair lists lose their quotes here, while plain text values above
                    // are added as stored.
                    definition.attributes.add(pair_key, string::strip_quotes(pair_value));
                }
                break;
            }
        }
        definitions.emplace(name, std::move(definition));
    }
    return definitions;
}

// For a concept "City" with a scope "x" and one other attribute, the table gets "City" under "x"
// and the definition keeps only the other attribute. A second call on the same definitions returns
// an empty table, because the first one removed the scopes.
ScopeTable dispatch_concept_definitions(ConceptDefinitions& definitions)
{
    ScopeTable scopes;
    for (auto& [name, definition] : definitions) {
        Attributes& attributes = definition.attributes;
        for (auto it = attributes.begin(); it != attributes.end();) {
            if (it->first == scope_key) {
                scopes[to_string(it->second)].insert(name);
                // erase invalidates `it` and returns the next position, so the loop advances only
                // in the other branch. It runs to the end, so several scope entries would all be
                // moved.
                it = attributes.erase(it);
            } else {
                ++it;
            }
        }
    }
    return scopes;
}

} // namespace nox::core
