#pragma once
// A compiled domain file (".dom") written the way the rule compiler writes
// its description rows: "sdk_version", "uniq_concept_definitions",
// "uniq_concept_map" and "uniq_capture_map". "on" statements are parsed with
// the rule language's own grammar and merged per concept; the names their
// values give are registered as captures and concepts the way the compiler's
// result store registers them when it finalizes (ids 1, 2, ... per table in
// first-registration order, "qel::" functions left out). Rule captures
// (such as the compiler's "$" names) are registered by name.
//
// Tests use it to write exactly the rows they read back, without compiling
// sources; the readers see only the rows.

#include "compiler/builder/json_tables.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace velmor_test {

class CompiledDomain {
public:
    // Parses one "on" statement; a statement the grammar refuses fails the
    // test.
    CompiledDomain& on(std::string const& statement);
    // Registers a rule capture: the capture table, then the concept table.
    CompiledDomain& capture(std::string const& name);

    // Creates the FILES store at `file` (replacing an existing file) and
    // writes the rows.
    void write(std::filesystem::path const& file) const;

    nox::compiler::AttributeCollectionMap definitions;
    nox::compiler::Id2Info concept_ids;
    nox::compiler::Id2Info capture_ids;

private:
    // Table entries of the captures named by definition values.
    void register_definition_captures(nox::compiler::Id2Info& concepts, nox::compiler::Id2Info& captures) const;
};

// The keys of every row of a FILES store.
std::set<std::string> row_keys(std::shared_ptr<sqlite3> const& db);

// Adds `name` with (entries + 1) when absent.
void register_id(nox::compiler::Id2Info& table, std::string const& name);

} // namespace velmor_test
