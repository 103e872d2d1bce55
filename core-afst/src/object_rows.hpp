#pragma once
// Object rows of a FILES store: a table that writes itself as JSON with
// `ostream(std::ostream&) const` and reads itself back with
// `istream(std::istream&)` is stored as the DATA of the row under its name,
// with an empty ATTRIBUTES text. A missing row, or a row with empty DATA,
// reads as an empty table; a row whose text is no valid JSON of the right
// shape fails with the JSON library's error.

#include "core-afst/src/files_store.hpp"

#include <memory>
#include <sstream>
#include <string>

namespace nox::afst::serialization {

template <typename T>
T get_object(sqlite3* db, std::string const& key)
{
    T table;
    auto const row = get_binary_data(db, key);
    if (row.second.empty()) {
        return table;
    }
    std::istringstream in(std::string(row.second.begin(), row.second.end()));
    table.istream(in);
    return table;
}

template <typename T>
T get_object(std::shared_ptr<sqlite3> const& db, std::string const& key)
{
    return get_object<T>(db.get(), key);
}

// `attributes` is not used: object rows always carry an empty ATTRIBUTES
// text. The insert's std::runtime_error failures pass through.
template <typename T>
void store_object(sqlite3* db, std::string const& key, T const& table, std::string const& /*attributes*/)
{
    std::ostringstream out;
    table.ostream(out);
    std::string const text = out.str();
    store_binary_data(db, key, std::string(), text.data(), text.size());
}

template <typename T>
void store_object(std::shared_ptr<sqlite3> const& db, std::string const& key, T const& table,
                  std::string const& attributes)
{
    store_object<T>(db.get(), key, table, attributes);
}

} // namespace nox::afst::serialization
