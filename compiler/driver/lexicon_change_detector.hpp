#pragma once
// The pass of an incremental build that finds the lexicon input types whose
// lexicons changed since the domain was built, so that only those lexicon
// networks are built again.
//
// Each source's lexicons are reduced to one 64-bit number per input type (a
// wrapping sum of per-entry hashes, so entry order does not matter) and
// compared with the numbers the previous build stored in the incremental
// companion, one row "uniq_lexicon_hash" + the source's canonical path per
// source. An entry's hash covers its lexicon's input type, target uri, target
// attributes and options, and its texts each apart, so an entry moved between
// two lexicons of one type, or two texts swapped, is a change. The new
// numbers are written by finalize into the companion the build works on, so
// they last only when the build is saved.

#include "compiler/builder/domain_builder.hpp"
#include "compiler/builder/json_tables.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nox::compiler {

class DomainDatabase;

inline constexpr char lexicon_hash_key[] = "uniq_lexicon_hash";

class LexiconChangeDetector : public DomainBuilderInterface {
public:
    // Keeps the Blackboard's domain database, which must be open.
    explicit LexiconChangeDetector(Blackboard& blackboard);

    // Reads the source's stored table (an absent row reads as empty; a row
    // that is not a JSON object of numbers raises the JSON library's error).
    void open(std::string const& file_name) override;
    // Adds every lexicon statement of the source, at any depth of namespaces
    // and chains, to the current table.
    void collect(ast::node::Root const& root) override;
    // Lists the input types whose numbers differ (a type whose number changed
    // twice, one that appeared or went once) and keeps the new table for
    // finalize when it differs from the stored one.
    void close(std::string const& file_name) override;
    // Writes the kept tables and removes the rows of forgotten sources, in the
    // companion; nothing without one.
    void finalize() override;

    void add_lexicon(ast::node::Lexicon const& lexicon);

    // Sources with a stored table that are not among `sources` (canonical
    // paths) are gone from the domain: their stored input types are listed as
    // changed, and finalize removes their rows. Answers their names.
    std::vector<std::string> forget_sources_except(std::set<std::string> const& sources);

    // True when the companion holds no stored table at all while the domain
    // holds a lexicon (its "lexicon_info" row or a lexicon network): a forced
    // build of earlier versions stored no numbers, so which source gave which
    // lexicon is unknown. A domain without lexicons needs no table.
    bool stored_numbers_unknown() const;

    HashInfoType stored_hashes;
    HashInfoType current_hashes;
    std::shared_ptr<DomainDatabase> domain_database;
    // Input type names in the order found, over the whole run.
    std::vector<std::string> changed_input_types;
    // (row key, table) to write, in the order the sources were closed.
    std::vector<std::pair<std::string, HashInfoType>> pending_hashes;

private:
    // The keys of the companion's stored tables.
    std::vector<std::string> stored_keys() const;

    // The options of the source's last lexicon of each input type: the type's
    // network row carries those of the last statement.
    std::map<std::string, std::string> last_options_;
    std::vector<std::string> forgotten_rows_;
    std::string buffer_;
};

// A new detector on `blackboard`, whose domain database must be open.
std::shared_ptr<DomainBuilderInterface> get_visitor_detect_incremental_changes(Blackboard& blackboard);

// The input type of a lexicon statement: the value of its first "input"
// option, without its first and last byte when it begins with a double quote;
// "literal" without one.
std::string lexicon_input_type(ast::node::Lexicon const& lexicon);

// The hash of one lexicon statement: the wrapping sum of the hash of its input
// type, of its own description (target uri and attributes, options) and of
// each entry together with that description.
std::uint64_t lexicon_hasher(ast::node::Lexicon const& lexicon);

// The standard library's hash of a text (64-bit MurmurHash2 with the seed
// 0xc70f6907): "abc" gives 3663726644998027833.
std::uint64_t text_hash(std::string const& text);

} // namespace nox::compiler
