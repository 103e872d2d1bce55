#pragma once
// The lexicon network of one input type: each cached entry becomes one path
// (its pattern on the input side; then, on the output side, its second text
// byte by byte and "+", the target uri and "@" + the target's attributes).
//
// Entries that would share an input (equal texts, or a wildcard that also
// matches other entries) get distinct end symbols "#end<n>" so that the
// united network stays functional and can be determinised.
//
// The entries are cut into buckets (see lexicon_plan); each bucket becomes
// a network parked in a temporary file ("tmp-qel-<uuid>.fsm", mode 0600),
// and the context unites the files and stores the result as the row
// "entities_<type>" with the type's options as attribute text.

#include "compiler/builder/entry_cache.hpp"
#include "compiler/builder/json_tables.hpp"
#include "compiler/builder/lexicon_dawg.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nox::afst {
class Builder;
}

namespace nox::compiler {

class ResultStore;

class BuildLexiconContext {
public:
    BuildLexiconContext(ResultStore* store, std::string table_name, EntryCache* type_cache);
    // Removes the bucket files finalize has not read (a build that failed),
    // so that none outlives the type's build.
    ~BuildLexiconContext();
    BuildLexiconContext(BuildLexiconContext const&) = delete;
    BuildLexiconContext& operator=(BuildLexiconContext const&) = delete;

    // Decides the entry's end marker (`entry.end`: a colliding entry gains
    // "#end<hex>"; a raw entry is read without its quotes); counts the entry.
    // The caller marks the entry added afterwards and calls this for the
    // entries in cache order.
    void add_deterministic_entry(EntryInfo& entry);
    // The same for every entry, in cache order, and marks each added; only
    // while no entry was added (see counts_in_order). Walks the entries on
    // up to `threads` threads.
    void add_all_entries(std::size_t threads);
    bool counts_in_order() const { return counted_in_order_; }
    // Unites the bucket files in their order (removing each once read) and
    // the plain buckets, logs the total and stores the network.
    void finalize(ResultStore& store);

    std::int32_t added_entries() const { return entry_count; }

    ResultStore* store;
    std::int32_t wildcard_count = 0;
    std::int32_t entry_count = 0;
    std::string table_name;
    EntryCache* type_cache;
    // The pattern buckets' networks, in their order.
    std::vector<std::string> bucket_files;
    // The networks of the plain entries, built without the general builder
    // (see lexicon_dawg.hpp), their symbols and states.
    LexiconSymbols symbols;
    PlainStates plain_states;
    std::vector<PlainBucket> plain_buckets;

private:
    // How many entries handled before this one have the stripped text `s`.
    std::int32_t handled_with_text(std::string_view s) const;
    // Wildcard markers only grow, so that two wildcards whose languages
    // overlap never end on one marker.
    // The same, for an entry (raw ones by their stripped text).
    std::int32_t handled_before(EntryInfo const& entry);
    std::int32_t last_wildcard_marker_ = 0;
    bool has_raw_keys_ = false;
    // No entry was added before this context: counts run along the keys.
    bool counted_in_order_ = true;
    std::string last_key_;
    std::int32_t run_ = 0;
    std::unordered_map<std::string, std::int32_t> raw_handled_;
    // How many keys each wildcard text with a required literal matches,
    // counted for all of them in one pass before the first is handled
    // (unless warnings are logged, which the scan per pattern writes).
    void count_factor_matches_once();
    void count_factor_matches_of(std::vector<EntryInfo const*> const& wildcards);
    // Gives the wildcard entry its marker; `k`: the entries handled before
    // with its text.
    void mark_wildcard(EntryInfo& entry, std::int64_t k, std::string_view stripped);
    // How many keys other than its own text the wildcard entry matches, key
    // by key within its literal prefix; logs overlaps on its uri.
    // `text`: the entry's stripped text.
    std::int64_t scan_matches(std::string const& text, EntryInfo const& entry) const;
    bool factor_counts_made_ = false;
    std::unordered_map<std::string, std::int64_t> factor_counts_;
};

// The path of one entry as a new rule of the builder (`table_name` unused).
void add_entry_to_builder(std::shared_ptr<nox::afst::Builder>& builder, char const* entry,
                          AssignCaptureGroup const& group, char const* text, std::string const& table_name);

// Writes the builder's network to a new bucket file and answers its path; the
// empty text when the builder holds no rule.
std::string create_intermediate_union_fsm(std::shared_ptr<nox::afst::Builder> builder, std::string const& table_name);

inline EntryInfo const& get_entry_info_union_bucket(EntryInfo const* entry)
{
    return *entry;
}
inline EntryInfo const& get_entry_info_union_bucket(EntryInfo const& entry)
{
    return entry;
}

// Unites the rules every this many entries, so that a bucket builder never
// holds more separate rule networks.
inline constexpr std::int64_t bucket_union_interval = 10000;

// The network of one bucket in a new temporary file; its path.
template <typename Sequence>
std::string union_bucket_base(Sequence const& bucket, std::string const& table_name);

std::string union_bucket_ptr(std::vector<EntryInfo const*> const& bucket, std::string const& table_name);

// The entry's text as the pattern reader takes it: stripped, with its end
// marker "[#end<hex>]" if it has one.
std::string marked_entry(EntryInfo const& entry);

// A lexicon's entries in cache order, cut into the plain ones (see
// is_plain_lexicon_text) and those whose paths need the general network
// builder; on up to `threads` threads.
struct LexiconParts {
    std::vector<EntryInfo const*> plain;
    std::vector<EntryInfo const*> patterns;
};
LexiconParts split_plain_entries(LexiconEntries const& entries, std::size_t threads = 1);

// Pattern entries per bucket file: a cut that does not depend on the thread
// count, so that the united network does not either.
inline constexpr std::size_t pattern_bucket_size = 5000;

} // namespace nox::compiler
