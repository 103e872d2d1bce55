#pragma once
// What a build records in the companion about what it was built from, so the
// next incremental build knows what changed without trusting file times
// (moved, copied or unpacked sources keep old times): the options that change
// a build's results, and per source (by canonical path) the size and hash of
// its text after variable substitution, so a source is also rebuilt when a
// variable it uses changed elsewhere.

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
};

// The stamp of a source's substituted text.
SourceStamp stamp_of(std::string const& text);

// The options that change what a build makes ("strict", "ignore_codes",
// "language", "zorvik", "raw_lexicon_entries", "remove_eps"), as compared.
std::string result_options(nox::IOptions const* options);

// The record of the companion at `companion` (opened read-only); none when
// the file, the row or its form is missing or unreadable: the caller then
// builds in full.
std::optional<BuildRecord> read_build_record(std::string const& companion);
// Writes the record into an open companion. Raises std::runtime_error when
// the row cannot be written.
void write_build_record(sqlite3* companion, BuildRecord const& record);

} // namespace nox::compiler
