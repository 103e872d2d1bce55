/*
 * Opens a DomainDatabase on a pair of files in a temporary folder and compares the rows of both
 * stores while it is open, after it is released and after a failed opening. A test seeds a store
 * with put, opens the pair through the fixture and reads rows either over the live connections or,
 * once the database is gone, over a new connection. The "_BUSY_" row ties the tests together: it
 * is in the main store while the database is open and has to be gone once it is released or
 * destroyed. The last tests cover the trace output and the helpers that create tables.
 */
#include "compiler/driver/domain_database.hpp"

#include "compiler/driver/file_guard.hpp"
#include "core-afst/src/files_store.hpp"

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using namespace nox::compiler;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using velmor_test::LogCapture;
using velmor_test::TempDir;

namespace {

using Rows = std::map<std::string, std::string>; // URI to DATA text

// Collects the keys with foreach_rule and fetches the data of each by a second query. Of the pair
// that query returns only the data is kept, so a difference in the first part goes unseen here.
Rows rows_of(std::shared_ptr<sqlite3> const& db)
{
    Rows rows;
    ser::foreach_rule(
        db,
        [&](ser::RuleRow const& row) {
            auto const data = ser::get_binary_data(db.get(), std::get<0>(row)).second;
            rows[std::get<0>(row)] = std::string(data.begin(), data.end());
            // Returning true goes on to the next row; the tests that expect several rows depend on
            // it.
            return true;
        },
        "%");
    return rows;
}

// The rows of a store on disk, read through a connection of its own.
Rows rows_of(fs::path const& file)
{
    return rows_of(ser::open_file(file));
}

// Works on a new file as well as on one that already has its table, as when a marker is written
// after a release. The connection closes on return, so no handle of the seeding is left when the
// database opens the file.
void put(fs::path const& file, std::string const& key, std::string const& data)
{
    auto db = ser::open_file(file);
    ASSERT_TRUE(ser::create_cbf_table(db.get()));
    ser::store_binary_data(db.get(), key, "attr", data.data(), data.size());
}

class DomainDatabaseTest : public ::testing::Test {
protected:
    std::unique_ptr<DomainDatabase> open(bool full)
    {
        return std::make_unique<DomainDatabase>(blackboard, dom.string(), 7, full);
    }

    // The order matters: dom is built from dir, and inc from dom.
    TempDir dir;
    fs::path dom = dir.path() / "people.dom";
    fs::path inc = companion_path(dom);
    Blackboard blackboard;
};

TEST_F(DomainDatabaseTest, FullBuildStartsBothStoresAfresh)
{
    put(dom, "rule_1", "old rule");
    put(inc, "uniq_id_2_filename_map", "old map");
    {
        auto db = open(true);
        EXPECT_EQ(db->domain_file, dom.string());
        EXPECT_EQ(db->build_time, 7);
        // The map sorts by key and '_' comes before the small letters, so the marker is first;
        // ElementsAre checks that order.
        EXPECT_THAT(rows_of(db->main_db), ElementsAre(Pair("_BUSY_", "{}"), Pair("sdk_version", "3.1.2")));
        EXPECT_TRUE(rows_of(db->inc_db).empty());
        EXPECT_TRUE(ser::has_table(db->inc_db.get(), "FILES"));
        EXPECT_TRUE(ser::has_table(db->inc_db.get(), "files_idx"));
        // The first part of the pair is empty for the version row, unlike the "attr" that put
        // stores.
        EXPECT_TRUE(ser::get_binary_data(db->main_db.get(), "sdk_version").first.empty());
    }
    // The block has ended, so the destructor has taken the marker out without any call of release.
    EXPECT_THAT(rows_of(dom), ElementsAre(Pair("sdk_version", "3.1.2")));
    EXPECT_TRUE(rows_of(inc).empty());
}

TEST_F(DomainDatabaseTest, IncrementalBuildKeepsEveryRow)
{
    put(dom, "rule_1", "rule");
    put(inc, "uniq_id_2_filename_map", "map");
    {
        auto db = open(false);
        // The marker and the version are added beside the old rule, which a full build would have
        // dropped.
        EXPECT_THAT(rows_of(db->main_db),
                    ElementsAre(Pair("_BUSY_", "{}"), Pair("rule_1", "rule"), Pair("sdk_version", "3.1.2")));
        EXPECT_THAT(rows_of(db->inc_db), ElementsAre(Pair("uniq_id_2_filename_map", "map")));
    }
    EXPECT_THAT(rows_of(dom), ElementsAre(Pair("rule_1", "rule"), Pair("sdk_version", "3.1.2")));
    EXPECT_THAT(rows_of(inc), ElementsAre(Pair("uniq_id_2_filename_map", "map")));
}

TEST_F(DomainDatabaseTest, CompanionWithoutDomainFileIsRemoved)
{
    // The incremental pass is the telling one: a full build empties the companion in any case,
    // while an incremental one keeps its rows when the domain file exists.
    for (bool const full : {false, true}) {
        put(inc, "uniq_id_2_filename_map", "stale");
        ASSERT_FALSE(fs::exists(dom));
        {
            auto db = open(full);
            EXPECT_TRUE(rows_of(db->inc_db).empty()) << full;
        }
        EXPECT_TRUE(fs::exists(dom));
        EXPECT_TRUE(fs::exists(inc));
        // Leaves the next pass with a companion alone again, which is the state under test.
        fs::remove(dom);
    }
}

TEST_F(DomainDatabaseTest, ReleaseRemovesTheMarkerOnce)
{
    auto db = open(true);
    db->release();
    EXPECT_FALSE(db->main_db);
    EXPECT_FALSE(db->inc_db);
    EXPECT_THAT(rows_of(dom), ElementsAre(Pair("sdk_version", "3.1.2")));
    // A released database is left alone: a marker written since stays.
    put(dom, "_BUSY_", "{}");
    // Both handles are null by now, so neither this call nor the destructor after it may open the
    // file again and delete the row.
    db->release();
    db.reset();
    EXPECT_EQ(rows_of(dom).count("_BUSY_"), 1u);
}

TEST_F(DomainDatabaseTest, MarkerThatCannotBeRemovedIsReported)
{
    auto db = open(true);
    auto other = ser::open_file(dom);
    // An exclusive transaction on a second connection keeps others from writing, so deleting the
    // marker must fail.
    ASSERT_TRUE(ser::sql_exec(other.get(), "BEGIN EXCLUSIVE;"));
    try {
        db->release();
        ADD_FAILURE() << "no exception";
    } catch (ser::FileFormatException const& e) {
        EXPECT_THAT(e.what(), HasSubstr("_BUSY_"));
        EXPECT_THAT(e.what(), HasSubstr(dom.string()));
    }
    // The connections are given up even though release threw, so the destructor has nothing left
    // to retry.
    EXPECT_FALSE(db->main_db);
    EXPECT_FALSE(db->inc_db);
    ASSERT_TRUE(ser::sql_exec(other.get(), "COMMIT;"));
    EXPECT_EQ(rows_of(other).count("_BUSY_"), 1u);

    // The destructor logs the same failure instead of throwing.
    LogCapture log(nox::wlog::compiler_logger_id, nox::wlog::error);
    // Opened before the lock is taken again, so that only the removal of the marker can fail. The
    // marker left by the first database does not hinder the opening.
    auto second = open(false);
    ASSERT_TRUE(ser::sql_exec(other.get(), "BEGIN EXCLUSIVE;"));
    EXPECT_NO_THROW(second.reset());
    ASSERT_TRUE(ser::sql_exec(other.get(), "COMMIT;"));
    ASSERT_EQ(log.texts(nox::wlog::error).size(), 1u);
    EXPECT_THAT(log.texts(nox::wlog::error)[0], HasSubstr("_BUSY_"));
}

TEST_F(DomainDatabaseTest, StoresThatCannotBeOpenedRaise)
{
    // Not an SQLite database: the domain file.
    dir.write("people.dom", "this is no database, only some text long enough to look at");
    EXPECT_THROW(open(false), ser::FileFormatException);
    // The domain file is opened first; when that fails, no companion is made.
    EXPECT_FALSE(fs::exists(inc));
    // ... and the companion, after the domain file was opened.
    fs::remove(dom);
    put(dom, "rule_1", "rule");
    dir.write("people.dom_inc", "this is no database either, only some text long enough");
    EXPECT_THROW(open(false), ser::FileFormatException);
    // The version row shows that the domain file had been set up before the companion failed, and
    // the missing "_BUSY_" that the marker does not outlive the failed constructor.
    EXPECT_THAT(rows_of(dom), ElementsAre(Pair("rule_1", "rule"), Pair("sdk_version", "3.1.2")));

    // A folder that is a regular file.
    auto const plain = dir.write("plain", "x");
    EXPECT_THROW(DomainDatabase(blackboard, (plain / "x.dom").string(), 0, false), ser::FileFormatException);
    EXPECT_THROW(DomainDatabase(blackboard, (plain / "x.dom").string(), 0, true), ser::FileFormatException);

    // A domain file that cannot be removed for a full build.
    fs::create_directories(dir.path() / "busy.dom" / "inner");
    // A folder that is not empty cannot be removed by fs::remove, and that error comes out as it
    // is, not as a FileFormatException.
    EXPECT_THROW(DomainDatabase(blackboard, (dir.path() / "busy.dom").string(), 0, true), fs::filesystem_error);
}

TEST_F(DomainDatabaseTest, TracesItsFilesForTheCompilerLogger)
{
    LogCapture log(nox::wlog::compiler_logger_id, nox::wlog::trace);
    // The returned database is destroyed at the end of the statement, so the log covers opening
    // and closing.
    open(false);
    EXPECT_THAT(log.texts(nox::wlog::trace),
                ElementsAre("domain_timestamp :7", "DB :" + dom.string(), "DBINC :" + dom.string() + "_inc"));
    EXPECT_TRUE(log.texts(nox::wlog::error).empty());

    LogCapture runtime(nox::wlog::runtime_logger_id, nox::wlog::trace);
    open(false);
    EXPECT_TRUE(runtime.lines().empty());
}

TEST_F(DomainDatabaseTest, ResultDbAndTableHelpers)
{
    auto db = open_result_db((dir.path() / "result.db").string());
    EXPECT_TRUE(ser::has_table(db.get(), "FILES"));
    EXPECT_TRUE(rows_of(db).empty());
    EXPECT_NO_THROW(create_cbf_tables(db));

    EXPECT_EQ(make_lexicon_table_name("normalized_stem"), "entities_normalized_stem");
    EXPECT_EQ(make_lexicon_table_name(""), "entities_");

    create_lexicon_table(db.get(), "literal");
    create_lexicon_table(db.get(), "literal");
    EXPECT_TRUE(ser::has_table(db.get(), "entities_literal"));
    EXPECT_TRUE(ser::has_table(db.get(), "entities_literal_idx"));
    EXPECT_TRUE(ser::sql_exec(db.get(), "INSERT INTO entities_literal VALUES('a','u','c');"));
    // Repeats the first two values with another third one and is refused, so the third column does
    // not help to tell rows apart.
    EXPECT_FALSE(ser::sql_exec(db.get(), "INSERT INTO entities_literal VALUES('a','u','d');"));
    // SQLite cannot bind a table name as a parameter, so the name has to be checked before it
    // becomes part of a statement. A blank, a bracket, a semicolon, a byte above 0x7f and a quote
    // are each refused.
    for (char const* bad : {"a b", "x(y", "t;DROP TABLE FILES", "caf\xc3\xa9", "a\"b"}) {
        EXPECT_THROW(create_lexicon_table(db.get(), bad), ser::FileFormatException) << bad;
    }
    EXPECT_TRUE(ser::has_table(db.get(), "FILES"));

    // A read-only connection cannot get its table.
    auto const empty = dir.write("empty.db", "");
    // SQLite takes a file of zero length for an empty database, so the opening succeeds and only
    // the creation of a table fails.
    auto read_only = ser::open_shared_db(empty.c_str(), SQLITE_OPEN_READONLY);
    EXPECT_THROW(create_cbf_tables(read_only), ser::FileFormatException);
    EXPECT_THROW(create_lexicon_table(read_only.get(), "literal"), ser::FileFormatException);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
