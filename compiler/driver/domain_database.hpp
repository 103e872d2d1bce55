#pragma once
// The two FILES stores a compilation writes: the compiled domain file and its
// incremental companion (the domain file's path text + "_inc"). The driver
// opens it on the output file, or on the work copy of an incremental build,
// and keeps it in the compile Blackboard, where the result store and the
// lexicon change detection find it.
//
// While the object holds its connections the domain file carries the row
// "_BUSY_": a domain file that still has it after a compilation was left by a
// build that did not finish.
//
// Both connections are opened with SQLite's full mutex: the lexicon build's
// threads share `main_db`.

#include "compiler/driver/blackboard.hpp"
#include "core-afst/src/files_store.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace nox::compiler {

inline constexpr char sdk_version_key[] = "sdk_version";
inline constexpr char sdk_version[] = "3.1.2";
inline constexpr char busy_key[] = "_BUSY_";
inline constexpr char lexicon_key_prefix[] = "entities";

class DomainDatabase {
public:
    // Opens both stores at `file_name` and its companion. A companion whose
    // domain file is missing is removed first; `full` starts both afresh.
    // Writes "sdk_version" and "_BUSY_" into the domain file. Raises
    // nox::afst::serialization::FileFormatException when a store cannot be
    // opened or prepared (a file that is no SQLite database, a missing
    // folder) and std::filesystem::filesystem_error when a file cannot be
    // removed; no object exists then.
    DomainDatabase(Blackboard& blackboard, std::string const& file_name, long const& timestamp, bool full);
    DomainDatabase(DomainDatabase const&) = delete;
    DomainDatabase& operator=(DomainDatabase const&) = delete;
    // release(); a failure there is logged, never thrown.
    ~DomainDatabase();

    // Removes "_BUSY_" from the domain file and drops both connections (each
    // closes when its last holder lets go). The driver calls it before it
    // saves the work files, so that the saved domain carries no marker. Does
    // nothing once released. The connections are dropped even when removing
    // the marker fails, which raises FileFormatException.
    void release();

    // FILES table and index in `handle`, then "sdk_version" into the domain
    // file (`main_db`, whatever handle was passed).
    void create_lexicon_tables(std::shared_ptr<sqlite3> handle);

    std::string domain_file;
    // The driver's time stamp of the build; only logged and handed out here.
    std::int64_t build_time = 0;
    std::shared_ptr<sqlite3> main_db;
    std::shared_ptr<sqlite3> inc_db;
};

// Opens (creating when needed) a FILES store and makes sure its table and index
// exist. Raises FileFormatException when either step fails.
std::shared_ptr<sqlite3> open_result_db(std::string path);

// The FILES table and the index files_idx, each only when missing. Raises
// FileFormatException when they cannot be created (a read-only connection).
void create_cbf_tables(std::shared_ptr<sqlite3> handle);

// "entities_" + input type: the key of an input type's lexicon network row.
std::string make_lexicon_table_name(std::string const& input_type);

// An SQL table (Literal, Uri, Canonical) with a unique index for the entries of
// one input type. Compilations do not call it, so domain files hold no such
// table. The name becomes part of the statement text, so an input type of
// other characters than ASCII letters, digits and '_' is refused; that and a
// failing statement raise FileFormatException.
void create_lexicon_table(sqlite3* db, std::string const& input_type);

} // namespace nox::compiler
