/*
 * Collects concept definitions and capture names in memory and writes them as the description rows
 * of a domain file. Statements are parsed and merged as they arrive, while the names inside their
 * values are registered only when the file is written. Ids therefore depend on the order of
 * registration: names registered directly come first, those from definitions follow in the order
 * of the definitions table.
 */
#include "support/compiled_domain.hpp"

#include "compiler/frontend/annotation_definition_grammar.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/string_utils.hpp"
#include "support/grammar_parse.hpp"

#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

namespace velmor_test {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using nox::compiler::Id2Info;
using nox::compiler::ast::node::AnnotationDefinition;
using nox::compiler::ast::node::AssignCaptureGroup;

namespace {

// Strips spaces and the characters with codes 0 to 13 from both ends; a name of nothing else
// becomes empty. The cast keeps bytes above 127 from counting as negative and so as blank.
std::string trimmed_name(std::string const& name)
{
    auto const blank = [](char c) { return static_cast<unsigned char>(c) <= 13 || c == ' '; };
    std::size_t first = 0;
    std::size_t last = name.size();
    while (first < last && blank(name[first])) {
        ++first;
    }
    while (last > first && blank(name[last - 1])) {
        --last;
    }
    return name.substr(first, last - first);
}

// Each table numbers by its own size, so one name can have different ids in the two if the concept
// table was filled separately.
void register_capture(Id2Info& concepts, Id2Info& captures, std::string const& uri)
{
    if (nox::string::starts_with(uri, "qel::")) {
        return;
    }
    register_id(captures, uri);
    register_id(concepts, uri);
}

} // namespace

void register_id(Id2Info& table, std::string const& name)
{
    // A known name keeps its id. With two entries present, a new name gets 3; ids stay unique as
    // long as nothing is erased.
    if (table.count(name) == 0) {
        table.emplace(name, nox::compiler::IdInfo{table.size() + 1});
    }
}

CompiledDomain& CompiledDomain::on(std::string const& statement)
{
    auto const parsed = parse_with<nox::compiler::AnnotationDefinitionGrammar, AnnotationDefinition>(statement);
    EXPECT_TRUE(parsed.matched && parsed.rest.empty() && parsed.errors.empty())
        << statement << " " << ::testing::PrintToString(parsed.errors) << " rest: " << parsed.rest;
    // A statement may name several concepts separated by commas, and each of them gets all the
    // settings.
    for (std::string const& piece : nox::string::split_vector(parsed.attribute.name, ',', true)) {
        auto& list = definitions[trimmed_name(piece)];
        for (auto const& setting : parsed.attribute.attributes) {
            bool known = false;
            for (auto const& entry : list) {
                known = known || entry == setting;
            }
            // An equal setting is kept once, so repeating a statement changes nothing, while a
            // different value for the same key is added beside the first.
            if (!known) {
                list.push_back(setting);
            }
        }
    }
    return *this;
}

CompiledDomain& CompiledDomain::capture(std::string const& name)
{
    register_capture(concept_ids, capture_ids, name);
    return *this;
}

void CompiledDomain::register_definition_captures(Id2Info& concepts, Id2Info& captures) const
{
    for (auto const& [name, list] : definitions) {
        for (auto const& [key, value] : list) {
            // The cases follow the order of the variant's alternatives: a plain name, one capture
            // group, a list of groups. Other kinds of value register no name.
            switch (value.which()) {
            case 0:
                register_capture(concepts, captures, boost::get<std::string>(value));
                break;
            case 1:
                register_capture(concepts, captures, boost::get<AssignCaptureGroup>(value).uri());
                break;
            case 2:
                for (auto const& group : boost::get<std::vector<AssignCaptureGroup>>(value)) {
                    register_capture(concepts, captures, group.uri());
                }
                break;
            default:
                break;
            }
        }
    }
}

void CompiledDomain::write(fs::path const& file) const
{
    // Without this, rows of an earlier file at the same path could remain among the new ones.
    fs::remove(file);
    auto const db = ser::open_file(file);
    ASSERT_TRUE(ser::create_cbf_table(db.get()));
    std::string const version = "3.1.2";
    ser::store_binary_data(db.get(), "sdk_version", "", version.data(), version.size());
    // Working on copies leaves the object unchanged, so a second write gives the same ids, and
    // later statements still register after the direct names.
    Id2Info concepts = concept_ids;
    Id2Info captures = capture_ids;
    register_definition_captures(concepts, captures);
    ser::store_object(db, "uniq_concept_definitions", definitions, "");
    ser::store_object(db, "uniq_concept_map", concepts, "");
    ser::store_object(db, "uniq_capture_map", captures, "");
}

std::set<std::string> row_keys(std::shared_ptr<sqlite3> const& db)
{
    std::set<std::string> keys;
    nox::afst::serialization::foreach_rule(
        db,
        [&](nox::afst::serialization::RuleRow const& row) {
            keys.insert(std::get<0>(row));
            return true;
        },
        "%");
    return keys;
}

} // namespace velmor_test
