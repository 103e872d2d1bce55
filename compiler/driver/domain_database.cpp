/*
 * Opens the pair of SQLite files a build writes, the domain file and its companion, and prepares
 * their tables. The constructor ends by storing a busy row in the domain file, and release()
 * deletes that row before it closes both connections. So the row is present for as long as the
 * pair is being worked on. The free functions create the FILES table and the per-type lexicon
 * tables on a given connection, and report failures as FileFormatException with SQLite's own
 * message.
 */
#include "compiler/driver/domain_database.hpp"

#include "compiler/builder/json_tables.hpp"
#include "compiler/driver/file_guard.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/logger.hpp"

#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;

namespace nox::compiler {

namespace {

constexpr auto compiler_log = wlog::compiler_logger_id;

// Accepts ASCII letters, digits and underscores, whatever the locale. An empty text passes as
// well.
bool is_identifier_text(std::string_view text)
{
    for (char const c : text) {
        bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Returns a copy, because SQLite may overwrite its message buffer at the next call on the
// connection.
std::string sqlite_message(sqlite3* db)
{
    return db != nullptr ? sqlite3_errmsg(db) : "no connection";
}

// A build's files need no flush to the disk at every commit: an incremental
// build works on copies that replace the output only once it succeeded, a
// full build's output is removed when the build fails. Transactions stay
// atomic; waiting for the disk made small builds ten times slower.
std::shared_ptr<sqlite3> open_build_db(std::string const& path)
{
    auto handle = ser::open_file(path);
    if (sqlite3_exec(handle.get(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw ser::FileFormatException("Cannot prepare " + path + ": " + sqlite_message(handle.get()));
    }
    create_cbf_tables(handle);
    return handle;
}

} // namespace

DomainDatabase::DomainDatabase(Blackboard& /*blackboard*/, std::string const& file_name, long const& timestamp,
                               bool full)
    : domain_file(file_name), build_time(timestamp)
{
    NOX_LOG(compiler_log, wlog::trace, "domain_timestamp :" << build_time);
    if (!ser::nox_sqlite3_initialize()) {
        NOX_LOG(compiler_log, wlog::error, "Failed to initialize library");
    }
    fs::path const domain_path(domain_file);
    fs::path const companion = companion_path(domain_path);
    NOX_LOG(compiler_log, wlog::trace, "DB :" << domain_file);
    NOX_LOG(compiler_log, wlog::trace, "DBINC :" << companion.string());

    // A companion without its domain file belongs to no build.
    if (!fs::exists(domain_path) && fs::exists(companion)) {
        fs::remove(companion);
    }
    // An incremental build keeps the rows already in both files; a full one must start from none.
    if (full) {
        if (fs::exists(domain_path)) {
            fs::remove(domain_path);
        }
        if (fs::exists(companion)) {
            fs::remove(companion);
        }
    }

    // The domain file has to be opened first: create_lexicon_tables writes the version row through
    // main_db, even when it is given the companion's handle.
    main_db = open_build_db(domain_file);
    create_lexicon_tables(main_db);
    inc_db = open_build_db(companion.string());
    // The companion gets only its FILES table; the version row goes into the
    // domain file once more.
    create_lexicon_tables(inc_db);

    // Stored last, so a constructor that throws earlier has not added the row.
    ser::store_object(main_db, busy_key, Id2Info(), std::string());
}

DomainDatabase::~DomainDatabase()
{
    // An exception leaving a destructor would end the program, so a failed release is only logged
    // here. Call release() directly to learn of the failure.
    try {
        release();
    } catch (std::exception const& e) {
        try {
            NOX_LOG(compiler_log, wlog::error, e.what());
        } catch (...) {}
    }
}

// Safe to repeat: once main_db is gone, a later call, such as the destructor's, finds no row to
// delete and does not throw again.
void DomainDatabase::release()
{
    if (!main_db) {
        inc_db.reset();
        return;
    }
    bool const removed = ser::delete_binary_data(main_db.get(), busy_key);
    // The message belongs to the connection, so it is read before the connection is closed.
    std::string const problem = removed ? std::string() : sqlite_message(main_db.get());
    inc_db.reset();
    main_db.reset();
    // Thrown only after both handles are dropped, so a failure does not keep the files open
    // through this object.
    if (!removed) {
        throw ser::FileFormatException("Cannot remove " + std::string(busy_key) + " from " + domain_file + ": " +
                                       problem);
    }
}

void DomainDatabase::create_lexicon_tables(std::shared_ptr<sqlite3> handle)
{
    create_cbf_tables(std::move(handle));
    std::string_view const version(sdk_version);
    ser::store_binary_data(main_db.get(), sdk_version_key, std::string(), version.data(), version.size());
}

std::shared_ptr<sqlite3> open_result_db(std::string path)
{
    auto handle = ser::open_file(path);
    create_cbf_tables(handle);
    return handle;
}

void create_cbf_tables(std::shared_ptr<sqlite3> handle)
{
    if (!ser::create_cbf_table(handle.get())) {
        throw ser::FileFormatException("Cannot create the FILES table: " + sqlite_message(handle.get()));
    }
}

std::string make_lexicon_table_name(std::string const& input_type)
{
    return std::string(lexicon_key_prefix) + "_" + input_type;
}

void create_lexicon_table(sqlite3* db, std::string const& input_type)
{
    // A table name cannot be bound as an SQL parameter and is pasted into the statements below, so
    // other characters must be refused first.
    if (!is_identifier_text(input_type)) {
        throw ser::FileFormatException("Invalid lexicon input type for a table name: " + input_type);
    }
    std::string const name = make_lexicon_table_name(input_type);
    std::string const create = "CREATE TABLE IF NOT EXISTS " + name + "(" + "Literal" + " VARCHAR(255)," + "Uri" +
                               " VARCHAR(255)," + "Canonical" + " TEXT" + ");";
    // Uniqueness covers the pair: one Literal may appear with several Uri values, but not twice
    // with the same one. For the input type "word" the index is entities_word_idx.
    std::string const index = "CREATE UNIQUE INDEX IF NOT EXISTS " + std::string("entities_") + input_type +
                              "_idx ON " + name + "(" + "Literal" + "," + "Uri" + ");";
    if (!ser::create_table(db, "Lexicon", create, index)) {
        throw ser::FileFormatException("Cannot create the lexicon table " + name + ": " + sqlite_message(db));
    }
}

} // namespace nox::compiler
