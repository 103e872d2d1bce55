#pragma once
// The FILES store: every compiled artefact (domain file and its "_inc"
// companion, the compiler's result databases, a language's ".hmm" model) is
// an SQLite database with one table FILES (URI, ATTRIBUTES, DATA) and the
// unique index files_idx on URI. Each stored thing is one row under a text key.
//
// Keys never become part of a statement's text: every key and every pattern is
// bound as a parameter. Operations on the row of one key (read, test, delete)
// compare the key exactly, byte for byte. Only the operations whose callers
// pass a pattern on purpose (`foreach_rule`, `delete_binary_data_like`) match
// with SQL LIKE ('%' any run, '_' any one character, ASCII case ignored).
//
// Threads: `open_file` gives a connection with SQLite's full connection mutex,
// which several threads may share. `open_shared_db` and `open_shared_db_read`
// give connections without that mutex: one thread at a time per connection
// (one connection per thread). Every operation here holds the connection's
// mutex (when it has one) for its whole run, so its statement steps and the
// error text it reports belong together.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace nox::afst::serialization {

// Failure to initialise SQLite, to open a database or to read it.
class FileFormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row as read back: the ATTRIBUTES text and the DATA bytes.
using BinaryRow = std::pair<std::string, std::vector<char>>;
// One enumerated row: (URI, ATTRIBUTES).
using RuleRow = std::tuple<std::string, std::string>;
using RuleCallback = std::function<bool(RuleRow const&)>;

// Read-write, created when missing, without the connection mutex. Each
// connection has a cache of its own: SQLite finds a shared cache by the
// file's path, so a connection opened after a compilation renamed a new
// domain file over the path would read the replaced file that another
// connection still holds open.
inline constexpr int shared_db_flags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
// The same without CREATE.
inline constexpr int shared_db_read_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;

// Initialises the SQLite library; true when SQLite answers success.
bool nox_sqlite3_initialize();

// Opens (creating when missing) a database read-write with the full connection
// mutex. A missing folder, or a file that is not an SQLite database, throws
// FileFormatException "Can't open database <name>:<SQLite's text>\n".
std::shared_ptr<sqlite3> open_file(char const* file_name);
std::shared_ptr<sqlite3> open_file(std::string const& file_name);
std::shared_ptr<sqlite3> open_file(std::filesystem::path const& file_name);

// Opens with the given SQLite open flags (same failures as open_file).
std::shared_ptr<sqlite3> open_shared_db(char const* file_name, int flags);
std::shared_ptr<sqlite3> open_shared_db(char const* file_name);
std::shared_ptr<sqlite3> open_shared_db(std::string const& file_name);
// Opens an existing database read-write, never creating it.
std::shared_ptr<sqlite3> open_shared_db_read(char const* file_name);
std::shared_ptr<sqlite3> open_shared_db_read(std::string const& file_name);

// Opens, read-only, the image of a database read into memory, which the
// connection keeps; `file_name` names it in errors (as the open calls above
// name theirs). Rows read from it are those of one state of the file,
// whatever happens to the file meanwhile.
std::shared_ptr<sqlite3> open_db_image(std::string bytes, char const* file_name);

// Whether `bytes` may be a whole database file: not the start of one that
// others are still writing (cp truncates the file, then writes it from the
// start), whose header promises more pages than it holds. Bytes of no
// database at all count as whole: what they are is told when opened.
bool whole_database_image(std::string const& bytes);
// The same of the file `file_name` as it is now (its header and size); a
// file that cannot be read counts as whole.
bool whole_database_file(char const* file_name);

// Closes a connection; nothing for null. The deleter of every handle above.
void close_file(sqlite3* db);

// Creates FILES and files_idx when missing; true when both statements ran.
bool create_cbf_table(sqlite3* db);
// Runs the create statement, then the index statement when not empty; true
// only when every statement run succeeded. The table name is not used.
bool create_table(sqlite3* db, std::string table_name, std::string create_statement, std::string index_statement);
// Runs SQL text, printing result rows with `callback`; true only on success.
bool sql_exec(sqlite3* db, std::string const& statement);
// Whether the schema holds an object of exactly that name.
bool has_table(sqlite3* db, std::string const& name);

// Whether a FILES row has exactly this URI; false for null or a failed query.
bool has_binary_data(sqlite3* db, std::string const& key);
// Inserts the row, replacing one with the same URI. Throws std::runtime_error:
// "database not loaded" (null connection), or "prepare failed: ", "bind failed: "
// (also a blob beyond SQLite's length limit) or "execution failed: " followed by
// SQLite's text. A failing call leaves the database as it was.
void store_binary_data(sqlite3* db, std::string const& key, std::string const& attributes, char const* data,
                       std::uint64_t size);
// ATTRIBUTES and DATA of the row with exactly this URI; both empty when there
// is none, no connection or no FILES table. A read SQLite reports as failed
// (a damaged or unreadable file) throws FileFormatException "read failed: "
// followed by SQLite's text.
BinaryRow get_binary_data(sqlite3* db, std::string const& key);
// Deletes the row with exactly this URI; true when the statement ran (also
// when there was no such row), false for null or a failure.
bool delete_binary_data(sqlite3* db, std::string const& key);
// Renames rows, in turn: gives the row with exactly the key `first` the key
// `second`, replacing a row that has it (a key without a row renames
// nothing). The rows' ATTRIBUTES and DATA stay. One statement serves all.
// Throws std::runtime_error as store_binary_data does; the renames before
// the failing one stay (a caller wanting all or none holds a Transaction).
void rename_binary_data(sqlite3* db, std::vector<std::pair<std::string, std::string>> const& renames);
// Deletes every row whose URI matches the LIKE pattern; true when it ran.
// With an escape character, that character makes the next '%', '_' or itself
// literal (SQL's ESCAPE clause); see like_literal. This is the operation for
// removing all rows of one source before it is rebuilt, for instance
//     delete_binary_data_like(db, "%" + like_literal(source_prefix) + "%rule:%", '\\');
// (delete_binary_data would take such a pattern as one exact key and delete
// nothing).
bool delete_binary_data_like(sqlite3* db, std::string const& pattern, char escape = '\0');
// Calls `callback` with (URI, ATTRIBUTES) of every row whose URI matches the
// LIKE pattern, in ascending URI order; every matching row is delivered,
// whatever the callback answers. A failed query (no FILES table, a damaged
// file) delivers nothing and answers false, which tells it from a query that
// found no rows. The rows are read first and delivered afterwards, so the
// callback may use the connection.
bool foreach_rule(std::shared_ptr<sqlite3> const& db, RuleCallback const& callback, std::string const& pattern,
                  char escape = '\0');

// `text` with '%', '_' and `escape` preceded by `escape`, so that it matches
// only itself inside a LIKE pattern used with that escape character (for
// patterns built around a literal part, such as a source's rule-id prefix).
std::string like_literal(std::string const& text, char escape = '\\');

// Returns an empty pair; touches no database.
BinaryRow get_binary_test(std::string const& key);
// The printing row callback of sql_exec: "name = value" lines, then an empty line.
int callback(void* user, int count, char** values, char** names);

} // namespace nox::afst::serialization
