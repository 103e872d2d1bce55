#include "compiler/builder/result_store.hpp"

#include "compiler/builder/debug_id.hpp"
#include "compiler/frontend/capture_passes.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/lexicon_change_detector.hpp"
#include "compiler/driver/uniq_name.hpp"
#include "core-afst/src/builder.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/files_transaction.hpp"
#include "core-afst/src/network_rows.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/options.hpp"
#include "foundation/stream_type.hpp"
#include "foundation/string_utils.hpp"

#include <boost/variant/apply_visitor.hpp>
#include <boost/variant/get.hpp>
#include <boost/variant/static_visitor.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace ser = nox::afst::serialization;

namespace nox::compiler {

namespace {

constexpr char token_encoder_key[] = "token_encoder";
constexpr char token_map_key[] = "uniq_token_map";
constexpr char concept_map_key[] = "uniq_concept_map";
constexpr char capture_map_key[] = "uniq_capture_map";
constexpr char concept_definitions_key[] = "uniq_concept_definitions";

std::set<std::string> lexicon_types_of(std::string const& value)
{
    std::set<std::string> types;
    if (value == "all") {
        for (auto const& [name, type] : nox::stream_types()) {
            types.insert(name);
        }
    } else if (value != "none") {
        nox::string::split_set(types, value, ';');
    }
    return types;
}

std::string hex_index(std::uint32_t index)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(index));
    return text;
}

bool holds_network(nox::afst::Builder const& builder)
{
    return !builder.stack.empty() && !builder.stack.front()->children.empty();
}

// The index of an entry of the id-to-file-name map that is a source prefix
// ("<hex index>_<file name part of the path>"); nothing for a debug id.
std::optional<std::uint32_t> prefix_index(std::string const& key, std::string const& file)
{
    auto const cut = key.find('_');
    if (cut == 0 || cut == std::string::npos || cut > 8) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < cut; ++i) {
        char const c = key[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    if (key.compare(cut + 1, std::string::npos, std::filesystem::path(file).filename().string()) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(key.substr(0, cut), nullptr, 16));
}

void delete_spelt_rule_rows(sqlite3* db, std::string const& spelt_prefix)
{
    ser::delete_binary_data_like(db, "%$MCF:" + ser::like_literal(spelt_prefix + "_l") + "%rule:%", '\\');
}

// Rule ids read "...$MCF:" + prefix + "_" + "_l" + line + "_..." + "rule:...":
// anchored so, a prefix cannot match inside another source's prefix. The
// rows of this build spell the prefix as rule_id_prefix does, those of
// earlier builds otherwise: all go.
void delete_rule_rows(sqlite3* db, std::string const& source_prefix)
{
    for (std::string const& spelt : rule_id_prefix_spellings(source_prefix)) {
        delete_spelt_rule_rows(db, spelt);
    }
}

} // namespace

ResultStore::ResultStore(Blackboard& blackboard_)
    : blackboard(blackboard_), domain_database(blackboard_.database),
      encoder_builder(std::make_shared<nox::afst::Builder>())
{
    if (!domain_database) {
        throw std::logic_error("the result store needs an open domain database");
    }
    auto const& options = blackboard.options;
    update_lexicon_types = lexicon_types_of(options ? options->get("update_lexicons", "all") : std::string("all"));

    if (ser::has_binary_data(domain_database->main_db.get(), token_encoder_key)) {
        auto encoder = ser::get_fsm(domain_database->main_db, token_encoder_key);
        if (!encoder) {
            throw ser::FileFormatException(std::string("The row ") + token_encoder_key + " of " +
                                           domain_database->domain_file + " holds no readable network");
        }
        encoder_builder->push_network(encoder);
    }
    token_ids = ser::get_object<Id2Info>(domain_database->main_db, token_map_key);
    concept_ids = ser::get_object<Id2Info>(domain_database->main_db, concept_map_key);
    capture_ids = ser::get_object<Id2Info>(domain_database->main_db, capture_map_key);
    id_to_filename = ser::get_object<StringStringMap>(domain_database->inc_db, id_to_filename_key);
}

void ResultStore::open(std::string const& file_name)
{
    current_file = file_name;
    source_prefix = file_name;
    auto found = file_index.find(file_name);
    if (found == file_index.end()) {
        found = file_index.emplace(file_name, index_for(file_name)).first;
    }
    auto const index = found->second;
    auto const prefix = hex_index(index) + "_" + std::filesystem::path(file_name).filename().string();
    id_to_filename.emplace(prefix, file_name);
    source_prefix = prefix + "_";
    debug_id = get_debug_id(file_name);
    id_to_filename.emplace(debug_id, file_name);
}

void ResultStore::collect(ast::node::Root const& root)
{
    ser::Transaction transaction(domain_database->main_db.get());
    delete_rule_rows(domain_database->main_db.get(), source_prefix);
    ast::apply(root, *this);
    transaction.commit();
}

void ResultStore::close(std::string const& /*file_name*/)
{
    source_prefix.clear();
}

std::uint32_t ResultStore::index_for(std::string const& file_name) const
{
    std::optional<std::uint32_t> own;
    std::set<std::uint32_t> used;
    for (auto const& [key, file] : id_to_filename) {
        if (auto const index = prefix_index(key, file)) {
            used.insert(*index);
            if (file == file_name && (!own || *index < *own)) {
                own = index;
            }
        }
    }
    if (own) {
        return *own;
    }
    for (auto const& [name, index] : file_index) {
        used.insert(index);
    }
    std::uint32_t index = 0;
    while (used.count(index) != 0) {
        ++index;
    }
    return index;
}

std::set<std::string> known_sources(StringStringMap const& id_to_filename)
{
    std::set<std::string> files;
    for (auto const& [key, file] : id_to_filename) {
        if (prefix_index(key, file)) {
            files.insert(file);
        }
    }
    return files;
}

void ResultStore::forget_source(std::string const& file_name)
{
    ser::Transaction transaction(domain_database->main_db.get());
    for (auto it = id_to_filename.begin(); it != id_to_filename.end();) {
        if (it->second != file_name) {
            ++it;
            continue;
        }
        if (prefix_index(it->first, it->second)) {
            delete_rule_rows(domain_database->main_db.get(), it->first + "_");
        }
        it = id_to_filename.erase(it);
    }
    transaction.commit();
}

void ResultStore::finalize()
{
    auto const& db = domain_database->main_db;
    ser::Transaction transaction(db.get());
    if (!update_lexicon_types.empty()) {
        build_lexicons();
    }
    unite_encoder();
    if (holds_network(*encoder_builder)) {
        ser::store_fsm(encoder_builder, db, token_encoder_key, std::string());
    }
    ser::store_object(db, token_map_key, token_ids, "");
    ser::store_object(db, concept_definitions_key, concept_definitions, "");
    add_concept_definition_to_capture_groups(this, concept_definitions);
    ser::store_object(db, concept_map_key, concept_ids, "");
    ser::store_object(db, capture_map_key, capture_ids, "");
    transaction.commit();
    ser::store_object(domain_database->inc_db, id_to_filename_key, id_to_filename, "");
}

std::string const& ResultStore::filename() const
{
    return domain_database->domain_file;
}

std::int64_t ResultStore::timestamp() const
{
    return domain_database->build_time;
}

void ResultStore::push_namespace(std::string const& name)
{
    namespaces.push_back(name);
}

void ResultStore::pop_namespace()
{
    if (!namespaces.empty()) {
        namespaces.pop_back();
    }
}

void ResultStore::set_group_id()
{
    group_id = generate_uniq_name("", "");
}

void ResultStore::clear_group_id()
{
    group_id.clear();
}

namespace ast {

namespace {

// The statement visitor: one handler per statement kind.
class ASTVisitor : public boost::static_visitor<void> {
public:
    explicit ASTVisitor(ResultStore& store) : store_(store) {}

    void operator()(node::Lexicon const& lexicon) const { store_.add_lexicon(lexicon); }
    void operator()(node::Rule const& statement) const
    {
        // The steps rewrite the rule; the kept tree stays as parsed for the
        // passes that walk it again.
        node::Rule rule = statement;
        rename_capture_groups(rule);
        detail::expand_multi_tokens(rule);
        collect_ids(store_, rule);
        assign_ids(store_, rule);
        store_.add_rule(rule);
    }
    void operator()(node::Namespace const& space) const
    {
        store_.push_namespace(space.name);
        visit(space.statements);
        store_.pop_namespace();
    }
    void operator()(node::PriorityGroup const& group) const
    {
        store_.set_group_id();
        visit(group.statements);
        store_.clear_group_id();
    }
    void operator()(node::AnnotationDefinition const& definition) const { store_.add_concept_definition(definition); }
    void operator()(node::Instance const& /*instance*/) const {}
    void operator()(node::Variable const& /*variable*/) const {}
    void operator()(node::StatementDecorator const& /*decorator*/) const {}

    void visit(node::Statements const& statements) const
    {
        for (auto const& statement : statements) {
            boost::apply_visitor(*this, statement);
        }
    }

private:
    ResultStore& store_;
};

// What a source that is not rebuilt shares with the others, at any depth.
void visit_unbuilt(node::Statements const& statements, ResultStore& store)
{
    for (auto const& statement : statements) {
        if (auto const* definition = boost::get<node::AnnotationDefinition>(&statement)) {
            store.add_concept_definition(*definition);
        } else if (auto const* lexicon = boost::get<node::Lexicon>(&statement)) {
            if (store.update_lexicon_types.count(lexicon_input_type(*lexicon)) != 0) {
                store.add_lexicon(*lexicon);
            }
        } else if (auto const* space = boost::get<node::Namespace>(&statement)) {
            visit_unbuilt(space->statements, store);
        } else if (auto const* group = boost::get<node::PriorityGroup>(&statement)) {
            visit_unbuilt(group->statements, store);
        }
    }
}

} // namespace

void apply(node::Root const& root, ResultStore& store)
{
    ASTVisitor(store).visit(root.statements);
}

} // namespace ast

void ResultStore::add_unbuilt_source(ast::node::Root const& root)
{
    ast::visit_unbuilt(root.statements, *this);
}

std::shared_ptr<DomainBuilderInterface> get_visitor_syntax(Blackboard const& /*blackboard*/)
{
    return std::make_shared<DomainParserChecker>();
}

std::shared_ptr<DomainBuilderInterface> get_visitor_builder(Blackboard& blackboard)
{
    return std::make_shared<ResultStore>(blackboard);
}

} // namespace nox::compiler
