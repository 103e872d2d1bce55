#pragma once
// Readers of the objects a compiled domain file (".dom") keeps beside its
// networks: the version that wrote it, the id maps of its concepts and
// capture groups and its concept definitions. Each call reads the database
// anew; none keeps state or takes a lock.
//
// A missing row reads as an empty version, map or definition table. A row
// whose JSON does not parse, or has the wrong shape, fails with the JSON
// library's error.

#include "engine/concept_definition.hpp"
#include "runtime/namespace_action.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nox::core {

// Id to name, ascending by id.
using IdMap = std::map<std::uint32_t, std::string>;
// Name to id, ascending by name.
using NameMap = std::map<std::string, std::uint32_t>;
// Concept name to its definition, ascending by name.
using ConceptDefinitions = std::map<std::string, ConceptDefinition>;
// Scope name to the concepts defined with that scope.
using ScopeTable = std::map<std::string, NamespaceAction>;

// The first word of the row "sdk_version"; empty when the row is absent or
// the handle is empty.
std::string load_sdk_version(std::shared_ptr<sqlite3> const& db);

// The maps "uniq_concept_map" and "uniq_capture_map". Names are taken in
// ascending byte order; with `keep_internal` false a name beginning with '$'
// is left out. Ids are cut to their low 32 bits; of names sharing an id the
// first (in name order) stays.
IdMap load_concept_groups_pairs(std::shared_ptr<sqlite3> const& db, bool keep_internal);
IdMap load_capture_groups_pairs(std::shared_ptr<sqlite3> const& db, bool keep_internal);

// The capture-group names in ascending id order, without those beginning
// with '$' and the built-in functions rules assign to ("qel::..."): the
// concepts a result can hold. Nothing for an empty handle.
std::vector<std::string> get_dom_db_annotations(std::shared_ptr<sqlite3> const& db);

// Name to id; a name under several ids keeps the smallest.
NameMap reverse_map(IdMap const& ids);

// The definitions of "uniq_concept_definitions". Text values keep their
// quotes; the pairs of an attribute collection and a function's arguments
// lose one enclosing pair; a capture assignment becomes a function.
ConceptDefinitions load_concept_definitions(std::shared_ptr<sqlite3> const& db);

// Moves every "scope" attribute out of the definitions into a table from
// the scope value to the concepts that carry it.
ScopeTable dispatch_concept_definitions(ConceptDefinitions& definitions);

} // namespace nox::core
