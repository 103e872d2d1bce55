/*
 * Fetches single rows from the two SQLite files of a pair, the build id from one and a JSON build
 * record from the other. Both readers go through read_row, which opens and closes a connection of
 * its own per call, so nothing is shared between calls. A file or record that cannot be read comes
 * back as an empty optional, not as an exception.
 */
#include "pair_files.hpp"

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace load_stress {

namespace {

// The DATA of row `key` of the FILES table (the files are replaced by
// renames, not written in place).
std::optional<std::string> read_row(std::string const& file, char const* key)
{
    if (::access(file.c_str(), F_OK) != 0) {
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    // immutable=1 tells SQLite that the file cannot change while open, so it takes no lock and
    // looks for no journal.
    std::string const uri = "file:" + file + "?immutable=1";
    std::optional<std::string> row;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT DATA FROM FILES WHERE URI = ?1", -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
            int const step = sqlite3_step(statement);
            if (step == SQLITE_ROW) {
                auto const* bytes = static_cast<char const*>(sqlite3_column_blob(statement, 0));
                row = std::string(bytes == nullptr ? "" : bytes,
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            } else if (step == SQLITE_DONE) {
                // A missing row is an empty string, not none: read_domain_id passes it on, while
                // in read_record it fails to parse as JSON and so ends as none.
                row = std::string();
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return row;
}

// FNV-1a: records are compared, not read.
std::string digest(std::string const& text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char const c : text) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

} // namespace

std::optional<std::string> read_domain_id(std::string const& domain_file)
{
    return read_row(domain_file, "build_id");
}

std::optional<Record> read_record(std::string const& companion_file)
{
    auto const row = read_row(companion_file, "uniq_build_record");
    if (!row) {
        return std::nullopt;
    }
    try {
        auto const data = nlohmann::json::parse(*row);
        Record record;
        // dump() writes object keys in sorted order, so sources that differ only in key order give
        // the same digest.
        record.built_from = digest(data.at("options").get<std::string>() + " " + data.at("sources").dump());
        if (auto const domain = data.find("domain"); domain != data.end()) {
            record.domain_for = domain->get<std::string>();
        }
        return record;
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

} // namespace load_stress
