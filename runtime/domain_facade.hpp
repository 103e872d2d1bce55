#pragma once
// One loaded domain file as the engine's domain cache keeps it: the rule
// collections in load order, the domain lexicons, the concept tables and
// definitions, the namespace actions and the domain information. The loader
// fills it once; afterwards it is shared read-only by every document that
// applies it, except for its two stamps (atomics) and the concept filter,
// which the domain option "annotation_filter" may replace.

#include "engine/concept_definition.hpp"
#include "foundation/file_stamp.hpp"
#include "foundation/stream_type.hpp"
#include "runtime/domain_interface.hpp"
#include "runtime/encoder_facade.hpp"
#include "runtime/namespace_action.hpp"
#include "runtime/rule_interface.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nox::core {
class LexiconFacade;
} // namespace nox::core

namespace nox {

class OutputFilter;
class SourceListing;

// Bits of DomainFacade::flags.
inline constexpr std::uint64_t domain_flag_instances = 1;
inline constexpr std::uint64_t domain_flag_anaphora = 2;

class DomainFacade : public DomainInterface {
public:
    // The lexicons by the stream they run on; one stream may hold several
    // (a domain with both "stem" and "lemma" lexicons), in row-name order,
    // and each of them runs.
    using Lexicons = std::multimap<text_stream_type, std::shared_ptr<core::LexiconFacade>>;
    using Collections = std::vector<std::pair<std::string const, RuleCollectionBase>>;

    // An empty facade: no rules, no database file, no information, no filter,
    // build and last-access stamps -1, flags 0.
    explicit DomainFacade(std::string name);
    ~DomainFacade() override;

    std::string const& name() const override { return name_; }
    std::string const& get_sqlite_filename() const override { return sqlite_filename_; }
    // Also takes the file's identity.
    void set_sqlite_filename(std::string file_name);
    // The database file's canonical absolute path: one file reached under
    // several spellings (relative, absolute, through "./" or a link) is
    // applied to a document once.
    std::string const& file_identity() const { return file_identity_; }

    // Stores the current wall-clock time (whole seconds) as the last access.
    void touch();
    // Stores `seconds` (since the epoch) as the last access.
    void touch(std::int64_t seconds);
    // Seconds since the epoch of the latest request, -1 until the first.
    std::int64_t last_access() const { return last_access_.load(); }

    // Modification time (whole seconds since the epoch) of the database file
    // when it was loaded or built, -1 when not known.
    std::int64_t build_stamp() const { return build_stamp_.load(); }
    void set_build_stamp(std::int64_t seconds) { build_stamp_.store(seconds); }
    // Takes the build stamp from the database file's modification time; -1
    // when the file does not exist. Also keeps the file's stamp (identity,
    // size and times). The loader calls it before the facade is shared.
    void update_build_time();
    // The same from the stamp of the file the loader read (none: not known).
    void set_database_stamp(std::optional<FileStamp> const& stamp);
    // The database file's stamp when it was loaded or built
    // (update_build_time); none when not known.
    std::optional<FileStamp> const& database_stamp() const { return database_stamp_; }

    // For a domain compiled from a folder of sources: when the compilation
    // that brought the database up to date with them started (nanoseconds
    // on the file system's clock, file_clock_now_nanoseconds); a source
    // written since is newer than the domain. -1 for other domains.
    std::int64_t sources_checked() const { return sources_checked_.load(); }
    void set_sources_checked(std::int64_t nanoseconds) { sources_checked_.store(nanoseconds); }
    // For such a domain, its sources as they were when that compilation
    // started; null for other domains. Set by the loader before the facade
    // is shared.
    std::shared_ptr<SourceListing const> const& sources_listed() const { return sources_listed_; }
    void set_sources_listed(std::shared_ptr<SourceListing const> listing) { sources_listed_ = std::move(listing); }

    Lexicons lexicons;
    // Concept names by id, names beginning with '$' included.
    std::map<std::uint32_t, std::string> id_to_concept;
    // Concept names to their ids in this domain ("uniq_concept_map"); the id
    // stream gives concepts these ids (hashed: every concept made is looked
    // up by its name).
    std::unordered_map<std::string, std::uint32_t> concept_to_id;
    // The stored definitions, without their "scope" attributes (those are in
    // namespace_actions).
    std::map<std::string, ConceptDefinition> concept_definitions;
    // Scope name (a cluster name, or "last") to the concepts deleted after it.
    std::map<std::string, NamespaceAction> namespace_actions;
    // The token-encoder network; null when the domain has none.
    std::unique_ptr<EncoderFacade> encoder;
    // The rule collections in load order, each under its cluster name.
    Collections collections;
    // {"dom": {...}, "dom_info": ...}; null before loading.
    std::shared_ptr<nlohmann::json> domain_info;
    // The concepts the domain declares; may be null.
    std::shared_ptr<OutputFilter> concept_filter;
    // Concepts that must not span a line break.
    std::set<std::string> no_crlf;
    std::uint64_t flags = 0;

private:
    std::string name_;
    std::atomic<std::int64_t> build_stamp_{-1};
    std::atomic<std::int64_t> sources_checked_{-1};
    std::atomic<std::int64_t> last_access_{-1};
    std::shared_ptr<SourceListing const> sources_listed_;
    std::optional<FileStamp> database_stamp_;
    std::string sqlite_filename_;
    std::string file_identity_;
};

// The number of rules over all collections.
std::int32_t count_rule(DomainFacade const& facade);

// The entry `name` of the information file's object ("dom_info"), or null.
nlohmann::json const* dom_info_entry(DomainFacade const& facade, char const* name);

} // namespace nox
