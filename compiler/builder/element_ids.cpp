// Element ids of the result store: the token, concept and capture tables
// and the token encoder paths of new token patterns.

#include "compiler/builder/result_store.hpp"
#include "compiler/builder/rule_labels.hpp"
#include "compiler/builder/token_encoder.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "core-afst/src/builder.hpp"
#include "foundation/exception.hpp"

#include <ostream>
#include <stdexcept>

namespace nox::compiler {

namespace {

constexpr char qel_prefix[] = "qel::";

// New paths wait as members of the encoder's root group and are united in
// batches: uniting one path at a time would copy the whole encoder each time.
constexpr std::uint32_t encoder_batch = 4096;

// Throws for a key that was never registered, so each get_id depends on an earlier add of the same
// element.
std::uint64_t lookup(Id2Info const& table, std::string const& key, char const* table_name)
{
    auto const found = table.find(key);
    if (found == table.end()) {
        throw std::logic_error(std::string("no id registered for [") + key + "] in the " + table_name + " table");
    }
    return found->second.id;
}

} // namespace

// Ids count up from 1 in order of first registration, and the flag tells whether the key is new.
// Since the next id is the table size plus one, erasing an entry would let an id be given out
// twice. The limit itself is never used as an id: with a limit of 4, ids 1 to 3 fit and a fourth
// key raises.
std::pair<std::uint64_t, bool> register_key(Id2Info& table, std::string key, char const* table_name,
                                            std::uint64_t limit)
{
    if (auto const found = table.find(key); found != table.end()) {
        return {found->second.id, false};
    }
    auto const id = static_cast<std::uint64_t>(table.size()) + 1;
    if (id >= limit) {
        nox::raise(std::string("The ") + table_name + " table is full: it holds at most " + std::to_string(limit - 1) +
                   " ids.");
    }
    table.emplace(std::move(key), IdInfo{id});
    return {id, true};
}

std::uint64_t ResultStore::add_token(ast::node::RuleToken const& token)
{
    auto const [id, added] = register_key(token_ids, make_id(token), "token");
    // The order of the tests matters: a known token must not add its path again, and the any-token
    // gets an id but no path. Only paths really added count towards the batch.
    if (added && !detail::is_any_token(token) && add_encoder_path(*encoder_builder, token, id)) {
        if (++pending_encoder_paths >= encoder_batch) {
            auto const members = encoder_builder->stack.back()->children.size();
            // The pending paths are the last members of the root group, so the difference is the
            // index of the first of them. With 4097 members and 4096 pending, the call gets 1 and
            // the older member stays out of this batch.
            unite_encoder_paths(*encoder_builder, members - pending_encoder_paths);
            pending_encoder_paths = 0;
        }
    }
    return id;
}

std::uint64_t ResultStore::add_concept(ast::node::RuleConcept const& concept_ref)
{
    return register_key(concept_ids, make_id(concept_ref), "concept").first;
}

// Registers the name in both the capture and the concept table but returns the concept id. The
// get_id overload for captures therefore searches the concept table, which works as long as
// make_id gives the same key for the concept built here.
std::uint64_t ResultStore::add_capture(ast::node::RuleCapture const& capture)
{
    auto const uri = make_id(capture);
    register_key(capture_ids, uri, "capture");
    ast::node::RuleConcept concept_ref;
    concept_ref.uri = uri;
    return add_concept(concept_ref);
}

std::uint64_t ResultStore::add_capture(std::string const& uri)
{
    if (uri.compare(0, sizeof qel_prefix - 1, qel_prefix) == 0) {
        // Names starting with "qel::" enter no table. The result is the largest 64-bit value, not
        // a usable id, and looking such a name up later throws unless something else registered
        // it.
        return static_cast<std::uint64_t>(-1);
    }
    ast::node::RuleCapture capture;
    capture.assignment.uri_ = uri;
    return add_capture(capture);
}

std::uint64_t ResultStore::get_id(ast::node::RuleToken const& token)
{
    return lookup(token_ids, make_id(token), "token");
}

std::uint64_t ResultStore::get_id(ast::node::RuleConcept const& concept_ref)
{
    return lookup(concept_ids, make_id(concept_ref), "concept");
}

std::uint64_t ResultStore::get_id(ast::node::RuleCapture const& capture)
{
    return lookup(concept_ids, make_id(capture), "concept");
}

// Starts from member 0, so it takes in the united batches as well as the paths of a last batch
// that never reached 4096.
void ResultStore::unite_encoder()
{
    unite_encoder_paths(*encoder_builder, 0);
    pending_encoder_paths = 0;
}

std::ostream& operator<<(std::ostream& out, IdInfo const& info)
{
    return out << info.id;
}

std::ostream& operator<<(std::ostream& out, Id2Info const& table)
{
    for (auto const& [key, info] : table) {
        out << info << ":" << key << std::endl;
    }
    return out;
}

} // namespace nox::compiler
