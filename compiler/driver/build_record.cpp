/*
 * Writes, reads and compares what a build was made from: a JSON record row in the companion and an
 * id row in the domain file. The two path-based readers first check for a regular file, then read
 * through read_by_name_steadily with the same retry count, and report failures as an absent value
 * instead of raising. The writers work on a database the caller has already opened. The record
 * comparisons at the end touch no file and both rest on same_result_options.
 */
#include "compiler/driver/build_record.hpp"

#include "compiler/builder/debug_id.hpp"
#include "compiler/driver/lexicon_change_detector.hpp"
#include "core-afst/src/files_store.hpp"
#include "foundation/options.hpp"
#include "foundation/steady_read.hpp"

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <filesystem>

namespace ser = nox::afst::serialization;
using nlohmann::json;

namespace nox::compiler {

SourceStamp stamp_of(std::string const& text)
{
    return SourceStamp{text.size(), text_hash(text)};
}

// Only options that are set enter the object, so an unset option and one set explicitly to its
// default give different texts. Null options give "{}". The JSON object keeps its keys sorted, so
// equal values always give equal text.
std::string result_options(nox::IOptions const* options)
{
    json values = json::object();
    if (options != nullptr) {
        for (auto const* key : {"strict", "ignore_codes", "language", "zorvik", "raw_lexicon_entries", "remove_eps"}) {
            if (options->has(key)) {
                values[key] = options->get(key);
            }
        }
    }
    // A data folder's path may hold bytes that are not UTF-8: written as
    // U+FFFD, alike in every build.
    return values.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// Reads of a file by its name made again while it changed under them.
constexpr int steady_reads = 8;

std::optional<BuildRecord> read_record(std::string const& companion);

} // namespace

namespace {

using WholeFile = bool (*)(char const*);

// What tells a file caught while others copy over it, when the read waits.
WholeFile wait_for(CopyInProgress copy)
{
    // Without a check function the read takes a file that is cut short as it is.
    return copy == CopyInProgress::wait ? &ser::whole_database_file : nullptr;
}

} // namespace

std::optional<BuildRecord> read_build_record(std::string const& companion, CopyInProgress copy)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(companion, error)) {
        return std::nullopt;
    }
    // A companion copied over in place (with the same bytes or others) is
    // read again rather than taken as having no record, which would make
    // a build replace a pair of the same sources.
    return read_by_name_steadily(
        companion, steady_reads, [&] { return read_record(companion); }, wait_for(copy));
}

namespace {

std::optional<BuildRecord> read_record(std::string const& companion)
{
    try {
        auto const db = ser::open_shared_db(companion.c_str(), SQLITE_OPEN_READONLY);
        // A missing or empty row counts as no record.
        auto const row = ser::get_binary_data(db.get(), build_record_key);
        if (row.second.empty()) {
            return std::nullopt;
        }
        auto const data = json::parse(row.second.begin(), row.second.end());
        BuildRecord record;
        record.options = data.at("options").get<std::string>();
        for (auto const& [name, stamp] : data.at("sources").items()) {
            // Undoes the stored_name applied on writing; the array order is size, then hash, so
            // [12, 99] is a text of 12 bytes with hash 99.
            record.sources[name_of_stored(name)] =
                SourceStamp{stamp.at(0).get<std::uint64_t>(), stamp.at(1).get<std::uint64_t>()};
        }
        // Earlier builds wrote neither.
        if (auto const domain = data.find("domain"); domain != data.end()) {
            record.domain = domain->get<std::string>();
        }
        // When absent, the field keeps its default of -1, which compares as older than any
        // recorded start.
        if (auto const read = data.find("sources_read"); read != data.end()) {
            record.sources_read = read->get<std::int64_t>();
        }
        return record;
    } catch (std::exception const&) {
        // Bad JSON, a missing "options" or "sources" and a value of the wrong type all end here,
        // so a half-filled record is never returned.
        return std::nullopt;
    }
}

} // namespace

void write_build_record(sqlite3* companion, BuildRecord const& record)
{
    json sources = json::object();
    for (auto const& [name, stamp] : record.sources) {
        sources[stored_name(name)] = json::array({stamp.size, stamp.hash});
    }
    // With the default error handler, dump would raise on a string that is not valid UTF-8.
    auto const text = json{{"options", record.options},
                           {"sources", sources},
                           {"domain", record.domain},
                           {"sources_read", record.sources_read}}
                          .dump(-1, ' ', false, json::error_handler_t::replace);
    ser::store_binary_data(companion, build_record_key, std::string(), text.data(), text.size());
}

std::optional<std::string> read_domain_id(std::string const& domain, CopyInProgress copy)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(domain, error)) {
        return std::nullopt;
    }
    return read_by_name_steadily(
        domain, steady_reads,
        [&]() -> std::optional<std::string> {
            // Tested before opening, so a cut short file gives an empty id, while one that fails
            // to open gives no value.
            if (!ser::whole_database_file(domain.c_str())) {
                return std::string();
            }
            try {
                auto const db = ser::open_shared_db(domain.c_str(), SQLITE_OPEN_READONLY);
                if (!ser::has_table(db.get(), "FILES")) {
                    return std::nullopt;
                }
                return domain_id_of(db.get());
            } catch (std::exception const&) {
                return std::nullopt;
            }
        },
        wait_for(copy));
}

std::string domain_id_of(sqlite3* domain)
{
    auto const row = ser::get_binary_data(domain, domain_id_key);
    return std::string(row.second.begin(), row.second.end());
}

void write_domain_id(sqlite3* domain, std::string const& id)
{
    ser::store_binary_data(domain, domain_id_key, std::string(), id.data(), id.size());
}

bool same_result_options(std::string const& installed, std::string const& own)
{
    if (installed == own) {
        return true;
    }
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and so compares as different below.
    json a = json::parse(installed, nullptr, false);
    json b = json::parse(own, nullptr, false);
    if (!a.is_object() || !b.is_object() || a.contains("language") || b.contains("language")) {
        return false;
    }
    // For example, {"strict":"1","zorvik":"/a"} and {"strict":"1","zorvik":"/b"} are equal from
    // here on, as is {"strict":"1"} alone.
    a.erase("zorvik");
    b.erase("zorvik");
    return a == b;
}

bool built_from_newer_sources(BuildRecord const& installed, BuildRecord const& own)
{
    // Strictly later: starts of 200 installed and 100 own give true, 100 and 100 give false.
    return same_result_options(installed.options, own.options) && installed.sources_read > own.sources_read;
}

bool same_build(BuildRecord const& installed, BuildRecord const& own)
{
    // Only the installed record must name a domain file; the ids themselves are not compared. The
    // source maps must match entirely, so an added, removed or renamed source makes the builds
    // differ.
    return !installed.domain.empty() && same_result_options(installed.options, own.options) &&
           installed.sources == own.sources;
}

} // namespace nox::compiler
