#pragma once
// One transaction over a FILES store connection for a scope. Outside a
// transaction every insert is its own commit (a disk sync each); a writer of
// many rows opens one of these around them. Destroyed without commit() (an
// exception passing, an early return) it rolls back, so the rows of an
// unfinished step do not stay half-written.
//
// Other threads sharing the connection (it must have SQLite's full mutex)
// write inside the same transaction until it ends; the owner commits only
// after they finished.

#include <sqlite3.h>

namespace nox::afst::serialization {

class Transaction {
public:
    // BEGIN on `db`. Throws std::runtime_error "begin failed: " and SQLite's
    // text when it cannot start (a null connection, one already inside a
    // transaction).
    explicit Transaction(sqlite3* db);
    Transaction(Transaction const&) = delete;
    Transaction& operator=(Transaction const&) = delete;
    // Rolls back unless committed; never throws.
    ~Transaction();

    // COMMIT. Throws std::runtime_error "commit failed: " and SQLite's text;
    // the destructor then rolls back.
    void commit();

private:
    sqlite3* db_;
    bool open_ = true;
};

} // namespace nox::afst::serialization
