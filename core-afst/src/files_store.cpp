/*
 * Keeps named blobs with a text of attributes in one SQLite table, FILES, keyed by URI. A
 * connection comes from a file or from an image in memory, is probed once so that a broken
 * database fails at opening, and is closed by its shared_ptr. The row functions take the raw
 * connection, and those that need several SQLite calls hold its mutex throughout, so results and
 * error texts stay together. The table must exist before rows are stored, which create_cbf_table
 * sees to. Storing and renaming throw on failure, while the yes-or-no functions answer false.
 */
#include "core-afst/src/files_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <sstream>

namespace nox::afst::serialization {

namespace {

// Storing relies on URI being unique, as that is what makes INSERT OR REPLACE replace a row. A
// TEXT primary key leaves the table its separate rowid, which store_streamed_blob uses to reopen a
// new row.
char const* const files_create_statement =
    "CREATE TABLE IF NOT EXISTS FILES(URI            TEXT PRIMARY KEY,ATTRIBUTES     TEXT,DATA           BLOB);";
char const* const files_index_statement = "CREATE UNIQUE INDEX IF NOT EXISTS files_idx ON FILES(URI);";

// Holds the connection's own mutex (none for connections opened without one)
// so that a sequence of calls and the error text read afterwards belong to
// one operation. SQLite's connection mutex is recursive.
class ConnectionLock {
public:
    // Entering or leaving a null mutex does nothing in SQLite, so connections without one need no
    // special case.
    explicit ConnectionLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
    ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
    ConnectionLock(ConnectionLock const&) = delete;
    ConnectionLock& operator=(ConnectionLock const&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, char const* sql) { prepared_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;

    // An SQL text with no statement in it prepares with SQLITE_OK but gives a null statement, so
    // both are tested.
    bool ok() const { return prepared_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    // Binds a text without copying it; the caller keeps it alive for the step.
    int bind_text(int index, std::string const& text) const
    {
        return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepared_ = SQLITE_ERROR;
};

// Copies the value out, because SQLite's pointer dies with the next step or the finalising. The
// blob is fetched before its size, the order SQLite asks for, and the size keeps embedded zero
// bytes. NULL and an empty value both give an empty string.
std::string column_text(sqlite3_stmt* stmt, int column)
{
    auto const* bytes = static_cast<char const*>(sqlite3_column_blob(stmt, column));
    int const size = sqlite3_column_bytes(stmt, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

// Prepares a statement, binds the texts as parameters 1, 2, ... and steps it
// once under the connection's lock. Answers the step's code: SQLITE_ROW,
// SQLITE_DONE, or an error code (also for a null connection or a failed
// prepare or bind).
int step_once(sqlite3* db, char const* sql, std::initializer_list<std::string const*> texts)
{
    if (db == nullptr) {
        return SQLITE_MISUSE;
    }
    ConnectionLock lock(db);
    // Declared after the lock, so it is finalised while the lock is still held.
    Statement stmt(db, sql);
    if (!stmt.ok()) {
        return SQLITE_ERROR;
    }
    int index = 1;
    for (auto const* text : texts) {
        if (stmt.bind_text(index++, *text) != SQLITE_OK) {
            return SQLITE_ERROR;
        }
    }
    return sqlite3_step(stmt.get());
}

// The connection must still be open here, since the error text belongs to it. SQLite hands back a
// null connection when it could not allocate one.
[[noreturn]] void throw_open_failure(char const* file_name, sqlite3* db)
{
    std::ostringstream message;
    message << "Can't open database " << file_name << ":" << (db != nullptr ? sqlite3_errmsg(db) : "out of memory")
            << "\n";
    throw FileFormatException(message.str());
}

// SQLite reads a database lazily: a file that is not a database opens fine
// and fails at the first statement. Reading the schema turns that into an
// open failure instead of silently empty reads later on.
void probe_schema(char const* file_name, sqlite3* db)
{
    char* error = nullptr;
    // Only the two codes that mean a broken database count as failure; others, such as a database
    // locked by another connection, let the opening go on.
    int const probe = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &error);
    sqlite3_free(error);
    if (probe == SQLITE_NOTADB || probe == SQLITE_CORRUPT) {
        throw_open_failure(file_name, db);
    }
}

// With plain_open set the flags are ignored, and sqlite3_open reads, writes and creates a missing
// file.
std::shared_ptr<sqlite3> open_with(char const* file_name, int flags, bool plain_open)
{
    if (!nox_sqlite3_initialize()) {
        throw FileFormatException("Cannot initialize fileformat engine.");
    }
    if (file_name == nullptr) {
        throw FileFormatException("Can't open database (null):no file name\n");
    }
    sqlite3* db = nullptr;
    int const rc = plain_open ? sqlite3_open(file_name, &db) : sqlite3_open_v2(file_name, &db, flags, nullptr);
    // Made before rc is tested: SQLite usually returns a connection even when opening fails, and
    // it has to be closed too.
    std::shared_ptr<sqlite3> handle(db, close_file);
    if (rc != SQLITE_OK) {
        throw_open_failure(file_name, db);
    }
    probe_schema(file_name, db);
    return handle;
}

} // namespace

// SQLite makes repeated calls harmless, so each opening can start with this one.
bool nox_sqlite3_initialize()
{
    return sqlite3_initialize() == SQLITE_OK;
}

std::shared_ptr<sqlite3> open_file(char const* file_name)
{
    return open_with(file_name, 0, true);
}
std::shared_ptr<sqlite3> open_file(std::string const& file_name)
{
    return open_file(file_name.c_str());
}
std::shared_ptr<sqlite3> open_file(std::filesystem::path const& file_name)
{
    return open_file(file_name.c_str());
}

std::shared_ptr<sqlite3> open_shared_db(char const* file_name, int flags)
{
    return open_with(file_name, flags, false);
}
std::shared_ptr<sqlite3> open_shared_db(char const* file_name)
{
    return open_shared_db(file_name, shared_db_flags);
}
std::shared_ptr<sqlite3> open_shared_db(std::string const& file_name)
{
    return open_shared_db(file_name.c_str());
}
std::shared_ptr<sqlite3> open_shared_db_read(char const* file_name)
{
    return open_shared_db(file_name, shared_db_read_flags);
}
std::shared_ptr<sqlite3> open_shared_db_read(std::string const& file_name)
{
    return open_shared_db_read(file_name.c_str());
}

namespace {
// Whether a database whose first bytes are `bytes` fits in `size` bytes
// (whole_database_image).
bool database_size_holds(std::string const& bytes, std::uint64_t size);
} // namespace

// Answers false when the header shows that the file has been cut short. A file that cannot be
// opened or read gives true, which leaves the error to the real opening. O_NONBLOCK keeps the call
// from hanging on a pipe with no writer.
bool whole_database_file(char const* file_name)
{
    int const fd = ::open(file_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return true;
    }
    std::string header(100, '\0');
    ssize_t const got = ::pread(fd, header.data(), header.size(), 0);
    struct stat status {};
    bool const known = got >= 0 && ::fstat(fd, &status) == 0;
    ::close(fd);
    if (!known) {
        return true;
    }
    // A short file gives a short header: 40 bytes that begin with the magic text end up as false.
    header.resize(static_cast<std::size_t>(got));
    return database_size_holds(header, static_cast<std::uint64_t>(status.st_size));
}

bool whole_database_image(std::string const& bytes)
{
    return database_size_holds(bytes, bytes.size());
}

namespace {

// Answers true whenever the header does not allow a verdict, as with bytes that are not SQLite's.
// A beginning that agrees with the magic text but stops before 100 bytes, an empty one included,
// counts as cut short. sizeof magic is 16, because the closing zero byte is part of the text.
bool database_size_holds(std::string const& bytes, std::uint64_t size)
{
    // The header: its magic text, page size at 16 (1 for 65536), change
    // counter at 24, size in pages at 28, valid when the counter at 92
    // agrees.
    static char const magic[] = "SQLite format 3";
    constexpr std::size_t header = 100;
    std::size_t const known = std::min(bytes.size(), sizeof magic);
    if (bytes.compare(0, known, magic, known) != 0) {
        return true;
    }
    if (bytes.size() < header || size < header) {
        return false;
    }
    // The step through unsigned char keeps bytes from 0x80 up from turning negative. The numbers
    // are big-endian: 00 00 01 02 gives 258.
    auto const byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    auto const number = [&](std::size_t at) {
        return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    std::uint64_t const page = byte(16) << 8 | byte(17);
    std::uint64_t const pages = number(28);
    // Differing counters mean the stored page count was not kept up to date, so it proves nothing
    // about the size.
    if (number(24) != number(92) || pages == 0) {
        return true;
    }
    // A page size of 4096 and 10 pages need 40960 bytes; 40959 give false, and extra bytes do no
    // harm. The product is formed in 64 bits.
    return size >= (page == 1 ? 65536 : page) * pages;
}

} // namespace

// Opens a read-only connection on bytes in memory; file_name serves the error messages. The
// connection has no mutex, so ConnectionLock does not guard it and threads must not use it at the
// same time.
std::shared_ptr<sqlite3> open_db_image(std::string bytes, char const* file_name)
{
    if (!nox_sqlite3_initialize()) {
        throw FileFormatException("Cannot initialize fileformat engine.");
    }
    // A database left in write-ahead mode: the image has no log beside it,
    // so it is read as the rollback database it is once checkpointed.
    constexpr std::size_t write_version = 18;
    // Bytes 18 and 19 are the write and read versions, 2 for write-ahead and 1 for rollback.
    // SQLite cannot use an image in memory that is still marked as write-ahead.
    if (bytes.size() > write_version + 1 && bytes.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0 &&
        bytes[write_version] == 2) {
        bytes[write_version] = 1;
        bytes[write_version + 1] = 1;
    }
    // SQLite works directly on this buffer, so the string must not change or move while the
    // connection lives. The handle's deleter holds a share of it and closes the connection before
    // letting it go.
    auto image = std::make_shared<std::string>(std::move(bytes));
    sqlite3* db = nullptr;
    int const rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The image stays until the connection is closed.
    std::shared_ptr<sqlite3> handle(db, [image](sqlite3* closing) { close_file(closing); });
    if (rc != SQLITE_OK) {
        throw_open_failure(file_name, db);
    }
    auto* const data = reinterpret_cast<unsigned char*>(image->data());
    auto const size = static_cast<sqlite3_int64>(image->size());
    // Without a flag to free or resize the buffer, its ownership stays here. The two sizes are
    // equal, as the image has no room to grow.
    if (sqlite3_deserialize(db, "main", data, size, size, SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
        throw_open_failure(file_name, db);
    }
    probe_schema(file_name, db);
    return handle;
}

void close_file(sqlite3* db)
{
    // A shared_ptr made with a deleter calls it for a null pointer too, as after an opening that
    // gave no connection.
    if (db != nullptr) {
        // The v2 form puts off the closing while statements are unfinished, so statements on an
        // image must be finalised before its handle goes.
        sqlite3_close_v2(db);
    }
}

bool create_cbf_table(sqlite3* db)
{
    return create_table(db, "Result", files_create_statement, files_index_statement);
}

// The table name is not used; the statements decide what is created. An empty index statement
// skips the second step. The two do not share a transaction, so false can also mean that the table
// exists without its index.
bool create_table(sqlite3* db, std::string /*table_name*/, std::string create_statement, std::string index_statement)
{
    if (db == nullptr) {
        return false;
    }
    ConnectionLock lock(db);
    char* error = nullptr;
    bool const created = sqlite3_exec(db, create_statement.c_str(), callback, nullptr, &error) == SQLITE_OK;
    sqlite3_free(error);
    if (!created || index_statement.empty()) {
        return created;
    }
    error = nullptr;
    bool const indexed = sqlite3_exec(db, index_statement.c_str(), callback, nullptr, &error) == SQLITE_OK;
    sqlite3_free(error);
    return indexed;
}

// Rows that the statement returns go to standard output through callback. False stands for a null
// connection as well as for an SQL error.
bool sql_exec(sqlite3* db, std::string const& statement)
{
    if (db == nullptr) {
        return false;
    }
    char* error = nullptr;
    int const rc = sqlite3_exec(db, statement.c_str(), callback, nullptr, &error);
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

// False also covers a null connection or a failed query. The name is compared with regard to case.
bool has_table(sqlite3* db, std::string const& name)
{
    return step_once(db, "SELECT name FROM sqlite_master WHERE name = ?1;", {&name}) == SQLITE_ROW;
}

bool has_binary_data(sqlite3* db, std::string const& key)
{
    return step_once(db, "SELECT 1 FROM FILES WHERE URI = ?1;", {&key}) == SQLITE_ROW;
}

namespace {

// Blobs of this size or more are written in pieces through the incremental
// blob interface: a bound blob is first copied whole into the row's record.
constexpr std::uint64_t streamed_blob_size = 1 << 20;
// 2.5 MiB go out as two pieces of 1 MiB and one of half a MiB.
constexpr std::uint64_t streamed_piece_size = 1 << 20;

// The row with a blob of zeros of `size` bytes (which SQLite does not hold
// in memory), then the bytes written over it piece by piece, all or nothing.
// The caller holds the connection's lock.
void store_streamed_blob(sqlite3* db, std::string const& key, std::string const& attributes, char const* bytes,
                         std::uint64_t size)
{
    auto const exec = [db](char const* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    std::string failure;
    // Keeps the error text at once, because the rollback that follows would overwrite it on the
    // connection. It returns false so that `write` can end with it directly.
    auto const fail = [&](char const* prefix) {
        failure = std::string(prefix) + sqlite3_errmsg(db);
        return false;
    };
    // sqlite3_blob_write takes its length and offset as int, so a larger size could not be
    // addressed.
    if (size > static_cast<std::uint64_t>(INT_MAX)) {
        throw std::runtime_error("bind failed: string or blob too big");
    }
    // Unlike BEGIN, a savepoint also works inside a transaction the caller has already opened;
    // outside one it starts its own.
    if (!exec("SAVEPOINT store_binary_data")) {
        throw std::runtime_error(std::string("execution failed: ") + sqlite3_errmsg(db));
    }
    // A lambda, so that the statement is finalised by its scope before the savepoint is rolled
    // back or released.
    auto const write = [&] {
        Statement stmt(db, "INSERT OR REPLACE INTO FILES ( URI,ATTRIBUTES,DATA) VALUES( ?1, ?2 , zeroblob(?3) )");
        if (!stmt.ok()) {
            return fail("prepare failed: ");
        }
        if (stmt.bind_text(1, key) != SQLITE_OK || stmt.bind_text(2, attributes) != SQLITE_OK ||
            sqlite3_bind_int64(stmt.get(), 3, static_cast<sqlite3_int64>(size)) != SQLITE_OK) {
            return fail("bind failed: ");
        }
        if (auto const rc = sqlite3_step(stmt.get()); rc != SQLITE_DONE) {
            // As a bound blob beyond the length limit is refused.
            return fail(rc == SQLITE_TOOBIG ? "bind failed: " : "execution failed: ");
        }
        sqlite3_blob* blob = nullptr;
        // The last rowid is that of the row just inserted, as the lock keeps other threads from
        // inserting on this connection in between. The 1 opens the blob for writing.
        if (sqlite3_blob_open(db, "main", "FILES", "DATA", sqlite3_last_insert_rowid(db), 1, &blob) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            return fail("execution failed: ");
        }
        for (std::uint64_t offset = 0; offset < size; offset += streamed_piece_size) {
            auto const piece = std::min(streamed_piece_size, size - offset);
            if (sqlite3_blob_write(blob, bytes + offset, static_cast<int>(piece), static_cast<int>(offset)) !=
                SQLITE_OK) {
                sqlite3_blob_close(blob);
                return fail("execution failed: ");
            }
        }
        if (sqlite3_blob_close(blob) != SQLITE_OK) {
            return fail("execution failed: ");
        }
        return true;
    };
    if (!write()) {
        // Brings back the row that INSERT OR REPLACE may have removed. ROLLBACK TO leaves the
        // savepoint itself open, so RELEASE has to follow.
        exec("ROLLBACK TO store_binary_data");
        exec("RELEASE store_binary_data");
        throw std::runtime_error(failure);
    }
    if (!exec("RELEASE store_binary_data")) {
        throw std::runtime_error(std::string("execution failed: ") + sqlite3_errmsg(db));
    }
}

} // namespace

// Stores a row, replacing one with the same key, and throws std::runtime_error on failure. A blob
// of 1048575 bytes is still bound whole; from 1048576 on it is written in pieces.
void store_binary_data(sqlite3* db, std::string const& key, std::string const& attributes, char const* data,
                       std::uint64_t size)
{
    if (db == nullptr) {
        throw std::runtime_error("database not loaded");
    }
    ConnectionLock lock(db);
    auto fail = [db](char const* prefix) { throw std::runtime_error(std::string(prefix) + sqlite3_errmsg(db)); };
    // Prepared before the size is looked at, so a missing table gives the same "prepare failed"
    // error for small and large blobs.
    Statement stmt(db, "INSERT OR REPLACE INTO FILES ( URI,ATTRIBUTES,DATA) VALUES( ?1, ?2 , ?3 )");
    if (!stmt.ok()) {
        fail("prepare failed: ");
    }
    // A null pointer would store NULL instead of an empty blob.
    static char const empty = 0;
    char const* const bytes = data != nullptr ? data : &empty;
    if (data == nullptr && size != 0) {
        throw std::runtime_error("bind failed: no data for a blob of non-zero size");
    }
    if (size >= streamed_blob_size) {
        store_streamed_blob(db, key, attributes, bytes, size);
        return;
    }
    if (stmt.bind_text(1, key) != SQLITE_OK || stmt.bind_text(2, attributes) != SQLITE_OK ||
        sqlite3_bind_blob64(stmt.get(), 3, bytes, size, SQLITE_STATIC) != SQLITE_OK) {
        fail("bind failed: ");
    }
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
        fail("execution failed: ");
    }
}

// A null connection, a missing table and an unknown key all give an empty row, so the result alone
// cannot tell them from a stored empty one. Other read errors throw.
BinaryRow get_binary_data(sqlite3* db, std::string const& key)
{
    BinaryRow row;
    if (db == nullptr) {
        return row;
    }
    ConnectionLock lock(db);
    Statement stmt(db, "SELECT ATTRIBUTES,DATA FROM FILES WHERE URI = ?1;");
    if (!stmt.ok() || stmt.bind_text(1, key) != SQLITE_OK) {
        // A database without the table holds no row; one SQLite cannot read
        // (a damaged or unreadable file) is an error, not an empty row.
        if ((sqlite3_errcode(db) & 0xff) != SQLITE_ERROR) {
            throw FileFormatException(std::string("read failed: ") + sqlite3_errmsg(db));
        }
        return row;
    }
    auto const rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        row.first = column_text(stmt.get(), 0);
        auto const* bytes = static_cast<char const*>(sqlite3_column_blob(stmt.get(), 1));
        int const size = sqlite3_column_bytes(stmt.get(), 1);
        // A size without bytes means SQLite failed to fetch the value, for instance for lack of
        // memory.
        if (bytes == nullptr && size > 0) {
            throw FileFormatException(std::string("read failed: ") + sqlite3_errmsg(db));
        }
        if (bytes != nullptr) {
            row.second.assign(bytes, bytes + size);
        }
    } else if (rc != SQLITE_DONE) {
        throw FileFormatException(std::string("read failed: ") + sqlite3_errmsg(db));
    }
    return row;
}

// True means the statement ran, even if no row had this key.
bool delete_binary_data(sqlite3* db, std::string const& key)
{
    return step_once(db, "DELETE FROM FILES WHERE URI = ?1;", {&key}) == SQLITE_DONE;
}

// Renames in the given order, and a row already at the target is replaced: with a to b and then b
// to c, the old a ends up at c and the old b is gone. A missing source is not an error. Renames
// made before a failure stay unless the caller opened a transaction around the call.
void rename_binary_data(sqlite3* db, std::vector<std::pair<std::string, std::string>> const& renames)
{
    if (db == nullptr) {
        throw std::runtime_error("database not loaded");
    }
    ConnectionLock lock(db);
    auto fail = [db](char const* prefix) { throw std::runtime_error(std::string(prefix) + sqlite3_errmsg(db)); };
    Statement stmt(db, "UPDATE OR REPLACE FILES SET URI = ?2 WHERE URI = ?1;");
    if (!stmt.ok()) {
        fail("prepare failed: ");
    }
    for (auto const& [from, to] : renames) {
        // SQLite refuses to bind to a statement that has been stepped until it is reset; on the
        // first round this does nothing.
        sqlite3_reset(stmt.get());
        if (stmt.bind_text(1, from) != SQLITE_OK || stmt.bind_text(2, to) != SQLITE_OK) {
            fail("bind failed: ");
        }
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
            fail("execution failed: ");
        }
    }
}

// In the pattern % stands for any run of characters and _ for one; a zero escape means that the
// pattern has no escape character. Like delete_binary_data, it answers true when nothing matched.
bool delete_binary_data_like(sqlite3* db, std::string const& pattern, char escape)
{
    if (escape == '\0') {
        return step_once(db, "DELETE FROM FILES WHERE URI LIKE ?1;", {&pattern}) == SQLITE_DONE;
    }
    std::string const escape_text(1, escape);
    return step_once(db, "DELETE FROM FILES WHERE URI LIKE ?1 ESCAPE ?2;", {&pattern, &escape_text}) == SQLITE_DONE;
}

// Makes a text match itself inside a LIKE pattern: with ! as escape, "a_b!" becomes "a!_b!!". The
// same escape character has to be passed on with the pattern.
std::string like_literal(std::string const& text, char escape)
{
    std::string out;
    out.reserve(text.size());
    for (char const c : text) {
        if (c == '%' || c == '_' || c == escape) {
            out.push_back(escape);
        }
        out.push_back(c);
    }
    return out;
}

bool foreach_rule(std::shared_ptr<sqlite3> const& db, RuleCallback const& callback, std::string const& pattern,
                  char escape)
{
    if (!db) {
        return false;
    }
    // The rows are gathered first and handed out once the statement and the lock are gone, so the
    // callback may change the table without disturbing the query. A read error halfway returns
    // false before the first callback.
    std::vector<RuleRow> rows;
    {
        ConnectionLock lock(db.get());
        std::string const escape_text(1, escape);
        Statement stmt(db.get(), escape == '\0'
                                     ? "SELECT URI,ATTRIBUTES FROM FILES WHERE URI LIKE ?1 ORDER BY URI;"
                                     : "SELECT URI,ATTRIBUTES FROM FILES WHERE URI LIKE ?1 ESCAPE ?2 ORDER BY URI;");
        if (!stmt.ok() || stmt.bind_text(1, pattern) != SQLITE_OK ||
            (escape != '\0' && stmt.bind_text(2, escape_text) != SQLITE_OK)) {
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL) {
                continue;
            }
            // A NULL ATTRIBUTES (never written by this store) reads as empty.
            rows.emplace_back(column_text(stmt.get(), 0), column_text(stmt.get(), 1));
        }
        if (rc != SQLITE_DONE) {
            return false;
        }
    }
    for (auto const& row : rows) {
        callback(row);
    }
    return true;
}

BinaryRow get_binary_test(std::string const& /*key*/)
{
    return {};
}

// Has the form sqlite3_exec expects: it is called once per row, a null value stands for SQL NULL,
// and any answer but 0 would stop the statement.
int callback(void* /*user*/, int count, char** values, char** names)
{
    for (int i = 0; i < count; ++i) {
        std::cout << names[i] << " = " << (values[i] != nullptr ? values[i] : "NULL") << "\n";
    }
    std::cout << "\n";
    return 0;
}

} // namespace nox::afst::serialization
