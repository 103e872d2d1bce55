#pragma once
// The build pass of a compilation: it turns the statements of every rule
// source into rows of the domain database (rules, lexicons, the token
// encoder, the id maps and the concept definitions) and of its incremental
// companion (the source name map).
//
// At construction it rereads what an earlier build stored, so an incremental
// build continues the id numbering, extends the token encoder and gives each
// source the rule id prefix it had where the order of the sources allows
// (number_sources). Per source it first deletes the source's
// earlier rule rows, then dispatches the statements; finalize builds the
// lexicons and stores the tables. The concept definitions are not reread:
// every build hands the store the "on" statements of all its sources (those
// it does not rebuild through add_unbuilt_source, with their lexicons of the
// updated types), so removed and changed definitions do not survive. One thread uses a store; only the
// lexicon build inside finalize adds workers.

#include "compiler/builder/domain_builder.hpp"
#include "compiler/builder/entry_cache.hpp"
#include "compiler/builder/json_tables.hpp"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nox::afst {
class Builder;
}

namespace nox::compiler {

class Blackboard;
class DomainDatabase;

class ResultStore : public DomainBuilderInterface {
public:
    // Reads the options ("update_lexicons", default "all": every input type
    // name; "none": none; else names separated by ';') and the earlier build's
    // token encoder and tables from the Blackboard's database. A
    // "token_encoder" row that holds no readable network raises
    // nox::afst::serialization::FileFormatException (reading it as absent
    // would drop the encoder the stored token ids point into).
    explicit ResultStore(Blackboard& blackboard);

    // Gives the source its index, its rule id prefix (index in lower-case
    // hexadecimal, "_", file name, "_") and debug id, and records both in
    // `id_to_filename`. The index is the one number_sources gave it, else the
    // one the reread map gives the file (the lowest when it gives several),
    // kept when the file is opened again; a file neither knows takes the
    // lowest index no file uses (the first source of a full build 0, the
    // second 1, ...).
    void open(std::string const& file_name) override;
    // Numbers all sources of the build, given in the order a full build opens
    // them, before any is opened. The loader runs rules by their source's
    // index, so the indexes ascend in that order: the most sources the order
    // allows keep the index the reread map gives them (their rows stay as
    // they are), the others take the lowest that keeps the order (a full
    // build's 0, 1, ...; a source added after the others the one after the
    // last). The rule rows of a source whose index changes are renamed to
    // its new prefix, in one transaction, and so is its prefix in the map:
    // a source not opened in this build is not compiled again. A renamed row
    // replaces one an earlier build left under its new key.
    void number_sources(std::vector<std::string> const& file_names);
    // Deletes the source's rule rows of an earlier build, then visits the
    // statements; in one transaction, rolled back when an exception passes.
    void collect(ast::node::Root const& root) override;
    void close(std::string const& file_name) override;
    // Lexicons, token encoder, id maps and concept definitions, in one
    // transaction on the domain database.
    void finalize() override;

    std::string const& filename() const;
    std::int64_t timestamp() const;

    void push_namespace(std::string const& name);
    void pop_namespace();
    // A fresh random chain id; one value, not a stack.
    void set_group_id();
    void clear_group_id();

    // Element ids (token patterns, concepts, capture targets). A new key gets
    // the table's entry count + 1 (continuing after a reread table); a table
    // refuses its 2^24th key with nox::Exception, since ids must fit the low
    // 24 bits of a rule network label. A new token pattern also gets its
    // encoder path; a pattern the encoder cannot hold is recorded as an error
    // at the token's line.
    std::uint64_t add_token(ast::node::RuleToken const& token);
    std::uint64_t add_concept(ast::node::RuleConcept const& concept_ref);
    std::uint64_t add_capture(ast::node::RuleCapture const& capture);
    // Registers a capture target as a capture and a concept; answers its
    // concept id. "qel::" functions register nothing and answer all bits set.
    std::uint64_t add_capture(std::string const& uri);
    std::uint64_t get_id(ast::node::RuleToken const& token);
    std::uint64_t get_id(ast::node::RuleConcept const& concept_ref);
    // Captures (and rules) answer the concept id of their target.
    std::uint64_t get_id(ast::node::RuleCapture const& capture);
    // Unites the encoder paths added so far with the encoder; finalize does
    // it before storing.
    void unite_encoder();

    // Statement handlers.
    // Checks the statement and caches its entries under "entities_" + its
    // input type; caches nothing once the compilation has an error, for a
    // type not updated, or for invalid options. Entries it cached leave the
    // statement (the cache holds them; no later pass reads them).
    void add_lexicon(ast::node::Lexicon const& lexicon);
    void store_entity(std::string const& key, std::string const& text, AssignCaptureGroup const& group,
                      std::string const& second_text, int line);
    // Caches one entry unless the key holds it already (same text, target and
    // second text) or the build could not read it (an error at `line`).
    void add_entity_to_cache(std::string const& key, std::string const& text, AssignCaptureGroup const& group,
                             std::string const& second_text, int line);
    // Appends the lines of each file an option "file" names as entries (the
    // compilation does not call it).
    void import_lexicon_file(ast::node::Lexicon& lexicon) const;
    void add_concept_definition(ast::node::AnnotationDefinition const& definition);
    // A source this build does not rebuild: what all sources share, at any
    // depth of namespaces and chains, in source order: its "on" statements
    // and its lexicon statements of the input types this build updates. Its
    // rules stay as stored (they do not depend on lexicon entries).
    void add_unbuilt_source(ast::node::Root const& root);
    // A source no longer part of the domain: deletes the rule rows of every
    // prefix the map gives it and takes its names out of `id_to_filename`.
    void forget_source(std::string const& file_name);
    void add_rule(ast::node::Rule const& rule);
    // One lexicon network per cached input type and "lexicon_info".
    void build_lexicons();
    void build_lexicons_st(json& info);
    void build_lexicons_mt(json& info);
    // One input type on the calling thread (whose grammar context it points
    // at `blackboard`); the number of entries added to its network.
    std::uint64_t build_lexicon(Blackboard& blackboard, std::string const& input_type);
    std::uint64_t build_lexicon_no_exceptions(std::string const& input_type);

    Blackboard& blackboard;
    std::shared_ptr<DomainDatabase> domain_database;
    std::string group_id;
    std::shared_ptr<nox::afst::Builder> encoder_builder;
    std::map<std::string, EntryCache, std::less<>> entry_cache;
    Id2Info token_ids;
    Id2Info concept_ids;
    Id2Info rule_ids; // one compilation only, never stored
    Id2Info capture_ids;
    std::string source_prefix;
    std::string current_file;
    std::string debug_id;
    std::vector<std::string> namespaces;
    std::map<std::string, std::uint32_t> file_index;
    StringStringMap id_to_filename;
    AttributeCollectionMap concept_definitions;
    std::set<std::string> update_lexicon_types;
    std::uint32_t nrof_threads = 4;
    // Encoder paths added since the last union (members of the encoder's root
    // group after the united ones).
    std::uint32_t pending_encoder_paths = 0;
    // States of the rule and filter networks stored so far; add_rule refuses
    // (an error at its line) a rule that would take the sum above
    // max_rule_states, or whose network holds more than
    // max_rule_network_states before it is optimised.
    std::int64_t rule_states = 0;
    std::int64_t max_rule_states = 4'000'000;
    std::int64_t max_rule_network_states = 1'000'000;

private:
    std::uint32_t index_for(std::string const& file_name) const;
    struct SourceMove;
    void move_rule_rows(std::vector<SourceMove> const& moves);
};

// The companion's row of the source prefix and debug id map.
inline constexpr char id_to_filename_key[] = "uniq_id_2_filename_map";

// The file names of the sources a source prefix and debug id map knows (by
// their prefixes).
std::set<std::string> known_sources(StringStringMap const& id_to_filename);

// The id of `key` in `table`, inserted as (entries + 1) when absent (second:
// whether it was). Ids travel in the low 24 bits of rule network labels: an id
// at `limit` or above raises nox::Exception naming the table.
std::pair<std::uint64_t, bool> register_key(Id2Info& table, std::string key, char const* table_name,
                                            std::uint64_t limit = std::uint64_t{1} << 24);

// Debug views: the id; one "id:key" line per entry.
std::ostream& operator<<(std::ostream& out, IdInfo const& info);
std::ostream& operator<<(std::ostream& out, Id2Info const& table);

// Registers the captures named by the values of the concept definitions.
void add_concept_definition_to_capture_groups(ResultStore* store, AttributeCollectionMap const& definitions);

// The per-rule steps before storage.
namespace detail {
void expand_multi_tokens(ast::node::Rule& rule);
}
void collect_ids(ResultStore& store, ast::node::Rule& rule);
void assign_ids(ResultStore& store, ast::node::Rule& rule);

namespace ast {
// Dispatches the statements of `root`, in order, to the store's handlers.
void apply(node::Root const& root, ResultStore& store);
} // namespace ast

} // namespace nox::compiler
