/*
 * Reduces the lexicon statements of each source to one number per input type and compares them
 * with the numbers kept in the incremental companion. For each source the calls run open, collect,
 * close; differences gather in changed_input_types and new tables in pending_hashes across the
 * whole run. forget_sources_except adds the types of vanished sources, and finalize, called last,
 * is the only step that writes to the companion.
 */
#include "compiler/driver/lexicon_change_detector.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/frontend/capture_passes.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/attribute_pairs.hpp"
#include "foundation/stream_type.hpp"
#include "foundation/string_utils.hpp"

#include <boost/variant/get.hpp>

#include <sstream>
#include <stdexcept>

namespace ser = nox::afst::serialization;

namespace nox::compiler {

namespace {

constexpr std::uint64_t hash_seed = 0xc70f6907ULL;

// Appends `text` so that the fields of one key cannot run into each other:
// its length, ':', the bytes.
void append_field(std::string& key, std::string const& text)
{
    // The fields "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc"; plain joining
    // would make both "abc".
    key += std::to_string(text.size());
    key += ':';
    key += text;
}

std::string pairs_text(nox::AttributePairs const& pairs)
{
    std::ostringstream out;
    out << pairs;
    return out.str();
}

// What every entry of a lexicon shares: input type, target uri, target
// attributes, options.
std::string lexicon_description(ast::node::Lexicon const& lexicon, std::string const& type)
{
    std::string key;
    append_field(key, type);
    append_field(key, lexicon.assignment.uri());
    append_field(key, pairs_text(lexicon.assignment.attributes()));
    append_field(key, pairs_text(lexicon.attributes));
    return key;
}

std::uint64_t entries_hash(ast::node::Lexicon const& lexicon, std::string const& description, std::string& key)
{
    // The starting term makes a lexicon without entries count too, so adding one or changing its
    // options alters the type's number. Terms are added, not XORed, so two identical entries
    // contribute twice instead of cancelling out.
    std::uint64_t sum = text_hash("lexicon:" + description);
    for (auto const& entry : lexicon.entries) {
        // The caller's buffer is refilled for each entry, which saves an allocation; whatever it
        // held before is lost.
        key.assign(description);
        append_field(key, entry.text);
        append_field(key, entry.extra_text);
        if (entry.canonical) {
            append_field(key, *entry.canonical);
        } else {
            // Marks a missing canonical form. A present one starts with a digit, and an empty one
            // gives "0:", so the two cases stay distinct.
            key += '-';
        }
        sum += text_hash(key);
    }
    return sum;
}

// Walks the statement tree depth first in source order, which matters because add_lexicon
// remembers the last lexicon of each type. Other kinds of statement are passed over; a new kind
// that can contain statements needs its own branch here, or the lexicons inside it go unnoticed.
class LexiconWalk {
public:
    explicit LexiconWalk(LexiconChangeDetector& detector) : detector_(detector) {}

    void visit(ast::node::Statements const& statements) const
    {
        for (auto const& statement : statements) {
            if (auto const* lexicon = boost::get<ast::node::Lexicon>(&statement)) {
                detector_.add_lexicon(*lexicon);
            } else if (auto const* space = boost::get<ast::node::Namespace>(&statement)) {
                visit(space->statements);
            } else if (auto const* group = boost::get<ast::node::PriorityGroup>(&statement)) {
                visit(group->statements);
            }
        }
    }

private:
    LexiconChangeDetector& detector_;
};

// Looks one way only: it reports types of `from` that are absent from `to` or have another number
// there, never types found only in `to`. Callers wanting both sides call it twice with the tables
// exchanged.
void list_differences(HashInfoType const& from, HashInfoType const& to, std::vector<std::string>& changed)
{
    for (auto const& [type, hash] : from) {
        auto const found = to.find(type);
        if (found == to.end() || found->second != hash) {
            changed.push_back(type);
        }
    }
}

} // namespace

std::uint64_t text_hash(std::string const& text)
{
    return detail::murmur_hash64a(text, hash_seed);
}

std::string lexicon_input_type(ast::node::Lexicon const& lexicon)
{
    for (auto const& [key, value] : lexicon.attributes) {
        if (key != "input") {
            continue;
        }
        if (!value.empty() && value.front() == '"') {
            // For the six bytes "stem" with its quotes this takes four bytes from position 1,
            // giving stem. A lone quote gives an empty type.
            return value.size() < 2 ? std::string() : value.substr(1, value.size() - 2);
        }
        return value;
    }
    return "literal";
}

// Gives what add_lexicon adds to the table for one statement, without the term for the last
// options that close puts on top.
std::uint64_t lexicon_hasher(ast::node::Lexicon const& lexicon)
{
    auto const type = lexicon_input_type(lexicon);
    std::string key;
    return text_hash(type) + entries_hash(lexicon, lexicon_description(lexicon, type), key);
}

LexiconChangeDetector::LexiconChangeDetector(Blackboard& blackboard) : domain_database(blackboard.database)
{
    if (!domain_database) {
        throw std::logic_error("the lexicon change detection needs an open domain database");
    }
}

// Starts a source afresh, but keeps the changed types, pending tables and forgotten rows of the
// sources before it. Without a companion the stored table is empty, so every type the source uses
// counts as changed.
void LexiconChangeDetector::open(std::string const& file_name)
{
    current_hashes.clear();
    last_options_.clear();
    stored_hashes.clear();
    if (domain_database->inc_db) {
        stored_hashes = ser::get_object<HashInfoType>(domain_database->inc_db, lexicon_hash_key + file_name);
    }
}

void LexiconChangeDetector::collect(ast::node::Root const& root)
{
    LexiconWalk(*this).visit(root.statements);
}

void LexiconChangeDetector::add_lexicon(ast::node::Lexicon const& lexicon)
{
    auto const type = lexicon_input_type(lexicon);
    auto const description = lexicon_description(lexicon, type);
    // A type seen for the first time starts from zero; further lexicons of that type add to the
    // same number.
    current_hashes[type] += text_hash(type) + entries_hash(lexicon, description, buffer_);
    // Overwritten by each later lexicon of the type, so the last one remains for close.
    last_options_[type] = pairs_text(lexicon.attributes);
}

void LexiconChangeDetector::close(std::string const& file_name)
{
    // Which lexicon of a type comes last decides the options its network
    // row carries, so it is part of the type's number.
    for (auto const& [type, options] : last_options_) {
        std::string key = "last:";
        append_field(key, options);
        // The plain sum ignores order, so swapping two lexicons of one type with different options
        // would go unseen without this term.
        current_hashes[type] += text_hash(key);
    }
    last_options_.clear();
    // With current {literal: 8, stem: 5} and stored {literal: 7, component: 3}, this call adds
    // literal and stem, the next one literal and component.
    list_differences(current_hashes, stored_hashes, changed_input_types);
    list_differences(stored_hashes, current_hashes, changed_input_types);
    // A source that lost all its lexicons has an empty current table, which is still kept here so
    // that it replaces the old numbers. An unchanged source causes no write.
    if (current_hashes != stored_hashes) {
        pending_hashes.emplace_back(lexicon_hash_key + file_name, current_hashes);
    }
}

std::vector<std::string> LexiconChangeDetector::stored_keys() const
{
    std::vector<std::string> keys;
    if (!domain_database->inc_db) {
        return keys;
    }
    // The underscores in the key are wildcards in a LIKE pattern, hence the escaped prefix and the
    // backslash given as escape character.
    ser::foreach_rule(
        domain_database->inc_db,
        [&keys](ser::RuleRow const& row) {
            // LIKE ignores ASCII case
            if (nox::string::starts_with(std::get<0>(row), lexicon_hash_key)) {
                keys.push_back(std::get<0>(row));
            }
            return true;
        },
        ser::like_literal(lexicon_hash_key) + "%", '\\');
    return keys;
}

bool LexiconChangeDetector::stored_numbers_unknown() const
{
    // A single stored table is enough to answer false; the domain's own rows are looked up only
    // when the companion has none.
    if (!domain_database->inc_db || !stored_keys().empty()) {
        return false;
    }
    auto* const db = domain_database->main_db.get();
    if (ser::has_binary_data(db, "lexicon_info")) {
        return true;
    }
    for (auto const& [name, type] : nox::stream_types()) {
        if (ser::has_binary_data(db, make_lexicon_table_name(name))) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> LexiconChangeDetector::forget_sources_except(std::set<std::string> const& sources)
{
    std::vector<std::string> gone;
    for (auto const& key : stored_keys()) {
        // sizeof counts the terminating zero, so 18 - 1 = 17 bytes are cut off and the source's
        // path remains.
        auto const name = key.substr(sizeof lexicon_hash_key - 1);
        if (sources.count(name) != 0) {
            continue;
        }
        for (auto const& [type, hash] : ser::get_object<HashInfoType>(domain_database->inc_db, key)) {
            changed_input_types.push_back(type);
        }
        // Only noted here. The row stays in the companion until finalize, so a second call before
        // that would report the same sources again.
        forgotten_rows_.push_back(key);
        gone.push_back(name);
    }
    return gone;
}

void LexiconChangeDetector::finalize()
{
    if (!domain_database->inc_db) {
        return;
    }
    for (auto const& [key, table] : pending_hashes) {
        ser::store_object(domain_database->inc_db, key, table, "");
    }
    // Removal follows writing, so a source both closed and forgotten in one run ends up without a
    // row. A failed removal throws when the new tables have already been written.
    for (auto const& key : forgotten_rows_) {
        if (!ser::delete_binary_data(domain_database->inc_db.get(), key)) {
            throw ser::FileFormatException("Cannot remove the row " + key + " from the incremental companion");
        }
    }
}

// The result is typed as the interface; changed_input_types belongs to the concrete class, so
// reading it takes a cast.
std::shared_ptr<DomainBuilderInterface> get_visitor_detect_incremental_changes(Blackboard& blackboard)
{
    return std::make_shared<LexiconChangeDetector>(blackboard);
}

} // namespace nox::compiler
