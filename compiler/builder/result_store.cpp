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

#include <algorithm>
#include <cstdio>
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

// The file name part of a path as std::filesystem::path::filename gives it
// on this system (what follows the last '/'), without building a path: the
// map is read through for every build.
std::string_view file_part(std::string_view path)
{
    return path.substr(path.rfind('/') + 1);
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
    if (key.compare(cut + 1, std::string::npos, file_part(file)) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(key.substr(0, cut), nullptr, 16));
}

// Rule ids carry at most 8 hexadecimal digits of index (prefix_index).
constexpr std::uint64_t max_source_index = 0xffffffff;

// Which sources keep their earlier index (none for a source without one) so
// that indexes ascend in source order with room for the others. A source at
// position p with index e leaves p indexes below e for the sources before it
// and needs n - 1 - p above it for those after; kept sources p < q need
// e_q - e_p >= q - p: along the kept ones e - p never falls. The longest
// such run (patience sorting, n log n).
std::vector<bool> keepable(std::vector<std::optional<std::uint32_t>> const& earlier)
{
    std::size_t const n = earlier.size();
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::uint64_t> tails; // the least last e - p of a run of each length
    std::vector<std::size_t> tail_at;
    std::vector<std::size_t> before(n, none);
    for (std::size_t p = 0; p < n; ++p) {
        if (!earlier[p] || *earlier[p] < p || *earlier[p] + (n - 1 - p) > max_source_index) {
            continue;
        }
        std::uint64_t const rise = *earlier[p] - p;
        auto const at = static_cast<std::size_t>(std::upper_bound(tails.begin(), tails.end(), rise) - tails.begin());
        before[p] = at == 0 ? none : tail_at[at - 1];
        if (at == tails.size()) {
            tails.push_back(rise);
            tail_at.push_back(p);
        } else {
            tails[at] = rise;
            tail_at[at] = p;
        }
    }
    std::vector<bool> keep(n, false);
    for (std::size_t p = tail_at.empty() ? none : tail_at.back(); p != none; p = before[p]) {
        keep[p] = true;
    }
    return keep;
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
    auto const prefix = hex_index(index) + "_" + std::string(file_part(file_name));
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

// A source whose index changes.
struct ResultStore::SourceMove {
    std::string const* file_name;
    std::uint32_t from;
    std::uint32_t to;
};

void ResultStore::number_sources(std::vector<std::string> const& file_names)
{
    if (!file_index.empty()) {
        throw std::logic_error("sources are numbered before any is opened");
    }
    // The index open would give each known file: the lowest of its prefixes.
    std::vector<std::pair<std::string_view, std::uint32_t>> earlier;
    earlier.reserve(id_to_filename.size());
    for (auto const& [key, file] : id_to_filename) {
        if (auto const index = prefix_index(key, file)) {
            earlier.emplace_back(file, *index);
        }
    }
    std::sort(earlier.begin(), earlier.end());
    // Each source once, with its earlier index.
    std::vector<decltype(file_index)::iterator> sources;
    std::vector<std::optional<std::uint32_t>> indexes;
    sources.reserve(file_names.size());
    indexes.reserve(file_names.size());
    for (auto const& name : file_names) {
        auto const [at, fresh] = file_index.emplace(name, 0);
        if (!fresh) {
            continue;
        }
        sources.push_back(at);
        auto const found =
            std::lower_bound(earlier.begin(), earlier.end(), std::string_view(name),
                             [](auto const& entry, std::string_view file) { return entry.first < file; });
        indexes.push_back(found != earlier.end() && found->first == name ? std::optional(found->second) : std::nullopt);
    }
    auto const keep = keepable(indexes);
    std::vector<SourceMove> moves;
    std::uint64_t next = 0;
    for (std::size_t p = 0; p < sources.size(); ++p) {
        std::uint64_t const index = keep[p] && *indexes[p] >= next ? *indexes[p] : next;
        if (index > max_source_index) {
            throw std::length_error("a domain holds at most " + std::to_string(max_source_index + 1) + " sources");
        }
        sources[p]->second = static_cast<std::uint32_t>(index);
        if (indexes[p] && *indexes[p] != index) {
            moves.push_back(SourceMove{&sources[p]->first, *indexes[p], static_cast<std::uint32_t>(index)});
        }
        next = index + 1;
    }
    if (!moves.empty()) {
        move_rule_rows(moves);
    }
}

void ResultStore::move_rule_rows(std::vector<SourceMove> const& moves)
{
    // The map's prefixes of each source's earlier index.
    std::map<std::string_view, SourceMove const*> moved;
    for (auto const& move : moves) {
        moved.emplace(*move.file_name, &move);
    }
    std::vector<std::pair<std::string, SourceMove const*>> prefixes;
    for (auto const& [key, file] : id_to_filename) {
        auto const move = moved.find(file);
        if (move != moved.end() && prefix_index(key, file) == move->second->from) {
            prefixes.emplace_back(key, move->second);
        }
    }
    // Each spelling of those prefixes, with what follows it in a rule id
    // ("_l"), by the index's digits, to the new index.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> spelt;
    for (auto const& [prefix, move] : prefixes) {
        auto const digits = prefix.substr(0, prefix.find('_'));
        for (auto const& spelling : rule_id_prefix_spellings(prefix + "_")) {
            spelt[digits].emplace_back(spelling + "_l", hex_index(move->to));
        }
    }
    constexpr std::string_view source_marker = "$MCF:";
    std::vector<std::pair<std::string, std::string>> renames;
    std::set<std::string> earlier_keys;
    auto const& db = domain_database->main_db;
    bool const read = ser::foreach_rule(
        db,
        [&](ser::RuleRow const& row) {
            // Namespace names hold no '$': the first marker is the source's.
            std::string const& key = std::get<0>(row);
            auto const at = key.find(source_marker);
            if (at == std::string::npos) {
                return true;
            }
            auto const from = at + source_marker.size();
            auto const cut = key.find('_', from);
            if (cut == std::string::npos) {
                return true;
            }
            auto const found = spelt.find(std::string_view(key).substr(from, cut - from));
            if (found == spelt.end()) {
                return true;
            }
            for (auto const& [spelling, index] : found->second) {
                if (key.compare(from, spelling.size(), spelling) == 0) {
                    renames.emplace_back(key, key.substr(0, from) + index + key.substr(cut));
                    earlier_keys.insert(key);
                    break;
                }
            }
            return true;
        },
        "%$MCF:%rule:%");
    if (!read) {
        throw ser::FileFormatException("The rule rows of " + domain_database->domain_file + " could not be read");
    }
    // A new key may be the earlier key of another source that moves (names
    // alike in two folders): then all go through a key of their own first,
    // which no row has (the compiler's keys begin with a letter).
    bool const through = std::any_of(renames.begin(), renames.end(),
                                     [&](auto const& entry) { return earlier_keys.count(entry.second) != 0; });
    ser::Transaction transaction(db.get());
    if (through) {
        constexpr char moving[] = "\x01";
        std::vector<std::pair<std::string, std::string>> first;
        std::vector<std::pair<std::string, std::string>> then;
        for (auto const& [from, to] : renames) {
            first.emplace_back(from, moving + to);
            then.emplace_back(moving + to, to);
        }
        ser::rename_binary_data(db.get(), first);
        ser::rename_binary_data(db.get(), then);
    } else {
        ser::rename_binary_data(db.get(), renames);
    }
    transaction.commit();
    for (auto const& [prefix, move] : prefixes) {
        id_to_filename.erase(prefix);
    }
    for (auto const& move : moves) {
        id_to_filename.insert_or_assign(hex_index(move.to) + "_" + std::string(file_part(*move.file_name)),
                                        *move.file_name);
    }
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
