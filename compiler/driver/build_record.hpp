#pragma once
// What a build records in the companion about what it was built from, so the
// next incremental build knows what changed without trusting file times
// (moved, copied or unpacked sources keep old times): the options that change
// a build's results, and per source (by canonical path) the size and hash of
// its text after variable substitution, so a source is also rebuilt when a
// variable it uses changed elsewhere.
//
// The record also names the domain file it belongs to: each build that saves
// writes a new id into both files, so a domain file put back alone (an earlier
// compile copied over it) is seen as not the one the record describes. And it
// says when the build began to read its sources: of two overlapping builds of
// one output, the one that read later must stay in place.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct sqlite3;

namespace nox {
class IOptions;
}

namespace nox::compiler {

inline constexpr char build_record_key[] = "uniq_build_record";

struct SourceStamp {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(SourceStamp const& other) const { return size == other.size && hash == other.hash; }
    bool operator!=(SourceStamp const& other) const { return !(*this == other); }
};

struct BuildRecord {
    // The option values that change results, as a JSON object text.
    std::string options;
    std::map<std::string, SourceStamp> sources;
    // The id of the domain file built with this record (its row
    // domain_id_key); empty in records of builds that wrote none.
    std::string domain;
    // When the build began to read its sources, in nanoseconds since the
    // epoch (precise_now_nanoseconds; earlier builds took the file system's
    // clock, which is at most one tick behind it); -1 when not recorded. A
    // build that found the output current records its own start here too:
    // it read the sources later than the build in place.
    std::int64_t sources_read = -1;
};

inline constexpr char domain_id_key[] = "build_id";

// The stamp of a source's substituted text.
SourceStamp stamp_of(std::string const& text);

// The options that change what a build makes ("strict", "ignore_codes",
// "language", "zorvik", "raw_lexicon_entries", "remove_eps"), as compared.
std::string result_options(nox::IOptions const* options);

// Whether a read of the companion or the domain file waits for one found
// cut short (a copy over it in progress, steady_read.hpp's CopyWait). A
// build putting its pair in place reads the pair in place without the
// wait: it holds the pair's exclusive lock, and a build compiles only for
// a change (that file damaged among them), which its pair answers.
enum class CopyInProgress { wait, take_as_is };

// The record of the companion at `companion` (opened read-only); none when
// the file, the row or its form is missing or unreadable: the caller then
// builds in full.
std::optional<BuildRecord> read_build_record(std::string const& companion, CopyInProgress copy = CopyInProgress::wait);
// Writes the record into an open companion. Raises std::runtime_error when
// the row cannot be written.
void write_build_record(sqlite3* companion, BuildRecord const& record);

// The id the domain file at `domain` carries (opened read-only): empty when
// it has none, and when it is cut short (empty, or shorter than its header
// promises) after the waits for a copy over it: a damaged file a build
// replaces in full, without the waits again; nothing when the file cannot
// be read as a database (the build that opens it says why).
std::optional<std::string> read_domain_id(std::string const& domain, CopyInProgress copy = CopyInProgress::wait);
// The id of an open domain file: empty when it has none (a file of an
// earlier build). Raises what the store raises on a failing read.
std::string domain_id_of(sqlite3* domain);
// Writes `id` into an open domain file. Raises std::runtime_error when the
// row cannot be written.
void write_domain_id(sqlite3* domain, std::string const& id);

// Whether builds with these result options make the same domain: the same
// options, or options that differ only in the data folder ("zorvik") where
// neither names a language. Without a language the data folder only adds
// the properties the checks know of, which change warnings, never what is
// built; so services with different data folders share one output.
bool same_result_options(std::string const& installed, std::string const& own);

// Whether the output whose companion holds `installed` was built from sources
// read after those `own` was built from, with the same options: then putting
// `own`'s output in its place would go back to older sources.
bool built_from_newer_sources(BuildRecord const& installed, BuildRecord const& own);

// Whether the two records describe one domain: built with the same options
// from the same source texts, and naming a domain file (an id).
bool same_build(BuildRecord const& installed, BuildRecord const& own);

} // namespace nox::compiler
