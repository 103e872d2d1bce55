/*
 * Ties BEGIN and ROLLBACK to a scope, with open_ telling the destructor whether a COMMIT has
 * already succeeded.
 */
#include "core-afst/src/files_transaction.hpp"

#include <stdexcept>
#include <string>

namespace nox::afst::serialization {

namespace {

bool run(sqlite3* db, char const* statement)
{
    return sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string error_text(sqlite3* db)
{
    return db == nullptr ? std::string("database not loaded") : std::string(sqlite3_errmsg(db));
}

} // namespace

Transaction::Transaction(sqlite3* db) : db_(db)
{
    // A throw here means the destructor never runs, so a transaction already open on the
    // connection is not rolled back.
    if (db_ == nullptr || !run(db_, "BEGIN")) {
        throw std::runtime_error("begin failed: " + error_text(db_));
    }
}

Transaction::~Transaction()
{
    if (open_) {
        run(db_, "ROLLBACK");
    }
}

void Transaction::commit()
{
    if (!open_) {
        return;
    }
    if (!run(db_, "COMMIT")) {
        throw std::runtime_error("commit failed: " + error_text(db_));
    }
    // Reached only after a successful COMMIT; after a failed one, commit() can be tried again.
    open_ = false;
}

} // namespace nox::afst::serialization
