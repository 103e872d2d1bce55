/*
 * Exercises a key, attributes and blob store kept in an SQLite file, mostly through a fixture that
 * gives each test a new database with the FILES table already made. Tests write rows, then read
 * them by exact key or enumerate them by LIKE pattern, since the two kinds of lookup must not
 * behave alike. Failure cases use a null connection, a file without the table, oversized data and
 * damaged pages, and check which calls throw and which only answer false or an empty row. The
 * tests outside the fixture cover opening files, reading from several threads and databases held
 * in memory.
 */
#include "core-afst/src/files_store.hpp"

#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ser = nox::afst::serialization;
namespace fs = std::filesystem;

namespace {

// Copies by the length of the string, not up to a terminator, so NUL bytes survive and the result
// compares directly with the blob half of a BinaryRow.
std::vector<char> bytes(std::string const& text)
{
    return std::vector<char>(text.begin(), text.end());
}

// GoogleTest makes a new fixture object for each test, so no rows carry over from one to the next.
class FilesStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = ser::open_file(dir_.path() / "store.dom");
        // A fatal failure in SetUp keeps the test body from running, so no test works on a store
        // without its table.
        ASSERT_TRUE(ser::create_cbf_table(db_.get()));
    }
    void put(std::string const& key, std::string const& attributes, std::string const& data)
    {
        ser::store_binary_data(db_.get(), key, attributes, data.data(), data.size());
    }
    std::vector<std::string> enumerate(std::string const& pattern)
    {
        std::vector<std::string> uris;
        ser::foreach_rule(
            db_,
            [&](ser::RuleRow const& row) {
                uris.push_back(std::get<0>(row));
                // The answer false is deliberate: the tests expect complete lists from this
                // helper, so they also check that the callback's result does not end the
                // enumeration.
                return false;
            },
            pattern);
        return uris;
    }

    // Declared before db_ so that it is destroyed after it: the connection is released while its
    // folder still exists.
    velmor_test::TempDir dir_;
    std::shared_ptr<sqlite3> db_;
};

TEST_F(FilesStore, StoresReadsCountsAndReplacesRows)
{
    put("lexicon_info", "input=literal", "abc");
    EXPECT_TRUE(ser::has_binary_data(db_.get(), "lexicon_info"));
    EXPECT_EQ(ser::get_binary_data(db_.get(), "lexicon_info"), ser::BinaryRow("input=literal", bytes("abc")));

    // The same key with other attributes and a longer blob: both must change, and the enumeration
    // below must still list one row, not two.
    put("lexicon_info", "input=stem", "xyz!");
    EXPECT_EQ(ser::get_binary_data(db_.get(), "lexicon_info"), ser::BinaryRow("input=stem", bytes("xyz!")));
    EXPECT_THAT(enumerate("%"), ::testing::ElementsAre("lexicon_info"));

    // A missing key reads as a default row rather than an error, so only has_binary_data can tell
    // it from a stored row that is empty.
    EXPECT_EQ(ser::get_binary_data(db_.get(), "missing"), ser::BinaryRow());
    EXPECT_FALSE(ser::has_binary_data(db_.get(), "missing"));
}

TEST_F(FilesStore, DataWithNulBytesAndEmptyDataComeBackExactly)
{
    // The explicit length of 6 is needed: built from the literal alone, the string would stop at
    // the first NUL and hold just "a".
    std::string const data("a\0b\0\0c", 6);
    put("nul", "", data);
    EXPECT_EQ(ser::get_binary_data(db_.get(), "nul").second, bytes(data));

    // A null pointer with size 0 is valid input and still makes a row, whose attributes must come
    // back beside the empty blob.
    ser::store_binary_data(db_.get(), "empty", "k=v", nullptr, 0);
    EXPECT_TRUE(ser::has_binary_data(db_.get(), "empty"));
    EXPECT_EQ(ser::get_binary_data(db_.get(), "empty"), ser::BinaryRow("k=v", {}));
}

// Keys are bound, never pasted into statement text: wildcard characters,
// quotes and case differences find only the row stored under that very key.
TEST_F(FilesStore, KeysMatchExactly)
{
    put("uniq_token_map", "", "tokens");
    // In a LIKE pattern '_' stands for one character of any kind, so a lookup by LIKE for
    // uniq_token_map could return this row instead.
    put("uniqXtokenXmap", "", "decoy");
    put("rule_a", "", "a");
    put("it's", "", "quote");
    put("50%", "", "percent");

    // The data field decides both checks: an empty string means that the key must be absent and
    // its read empty. Rows stored for this table therefore need non-empty data.
    struct Case {
        std::string key;
        std::string data; // empty: no row
    };
    // The absent keys would each find a row under LIKE or pasted SQL: "uniq%" and "5%" through the
    // wildcard, UNIQ_TOKEN_MAP because LIKE ignores ASCII case, and the last through its OR
    // clause.
    std::vector<Case> const cases = {
        {"uniq_token_map", "tokens"},
        {"uniqXtokenXmap", "decoy"},
        {"UNIQ_TOKEN_MAP", ""},
        {"uniq%", ""},
        {"rule_%", ""},
        {"it's", "quote"},
        {"50%", "percent"},
        {"5%", ""},
        {"x' OR '1'='1", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ser::has_binary_data(db_.get(), c.key), !c.data.empty());
        EXPECT_EQ(ser::get_binary_data(db_.get(), c.key).second, bytes(c.data));
    }

    // Deleting one key removes that row only; a missing key is no failure.
    EXPECT_TRUE(ser::delete_binary_data(db_.get(), "uniq_token_map"));
    EXPECT_FALSE(ser::has_binary_data(db_.get(), "uniq_token_map"));
    EXPECT_TRUE(ser::has_binary_data(db_.get(), "uniqXtokenXmap"));
    // True here means that the statement ran, not that a row went. The list below proves that "%"
    // was taken as a key and did not empty the table.
    EXPECT_TRUE(ser::delete_binary_data(db_.get(), "%"));
    EXPECT_TRUE(ser::delete_binary_data(db_.get(), "x' OR '1'='1"));
    EXPECT_THAT(enumerate("%"), ::testing::ElementsAre("50%", "it's", "rule_a", "uniqXtokenXmap"));
}

TEST_F(FilesStore, PatternOperationsKeepLikeMatching)
{
    // The keys separate the LIKE rules: "rule_%" takes RULE_C because case is ignored and ruleXd
    // because '_' matches X, but not bitset_rule_a, which starts differently. In byte order 'R'
    // comes before 'r', and 'X' before '_'.
    for (auto const* key : {"rule_b", "rule_a", "RULE_C", "bitset_rule_a", "ruleXd", "it's_rule"}) {
        put(key, std::string("attr_") + key, "data");
    }
    // Ascending URI order (binary), whatever the insertion order; every row is
    // delivered although the callback answers false.
    EXPECT_THAT(enumerate("rule_%"), ::testing::ElementsAre("RULE_C", "ruleXd", "rule_a", "rule_b"));
    EXPECT_THAT(enumerate("%'s%"), ::testing::ElementsAre("it's_rule"));
    EXPECT_THAT(enumerate("nothing%"), ::testing::IsEmpty());

    // Collects whole rows and answers true, the opposite of enumerate, so both callback results
    // are covered. Each row pairs the key with its attributes; the blob is not part of it.
    std::vector<ser::RuleRow> rows;
    ser::foreach_rule(
        db_,
        [&](ser::RuleRow const& row) {
            rows.push_back(row);
            return true;
        },
        "bitset%");
    EXPECT_THAT(rows, ::testing::ElementsAre(ser::RuleRow("bitset_rule_a", "attr_bitset_rule_a")));

    // The leading '%' may match nothing, so this removes rule_a as well as bitset_rule_a. The key
    // it's_rule stays because nothing follows its "rule".
    EXPECT_TRUE(ser::delete_binary_data_like(db_.get(), "%rule_a"));
    EXPECT_THAT(enumerate("%"), ::testing::ElementsAre("RULE_C", "it's_rule", "ruleXd", "rule_b"));
}

// A pattern built around a literal part (a source's rule-id prefix holds '_'
// and may hold '%') matches only that part when it is escaped.
TEST_F(FilesStore, EscapedLiteralsInsidePatterns)
{
    // The second key differs from the first only by X in place of '_', so it shows whether the
    // underscore was escaped. The bitset key checks that a wildcard in front still works.
    for (auto const* key : {"rule_$MCF:a_a.qel_l001_rule:x", "rule_$MCF:aXa.qel_l001_rule:y",
                            "bitset_$MCF:a_a.qel_l001_rule:x", "rule_$MCF:50%_b.qel_l002_rule:z"}) {
        put(key, "", "data");
    }
    // In plain characters a_b%c\d becomes a\_b\%c\\d: the escape character must itself be doubled,
    // or it would change the meaning of the character after it.
    EXPECT_EQ(ser::like_literal("a_b%c\\d"), "a\\_b\\%c\\\\d");
    std::vector<std::string> uris;
    auto collect = [&](ser::RuleRow const& row) {
        uris.push_back(std::get<0>(row));
        return true;
    };
    // Only the middle part is literal; the '%' signs added around it stay wildcards. The escape
    // character passed to the query must be the one that like_literal used, here its default, the
    // backslash.
    ser::foreach_rule(db_, collect, "%" + ser::like_literal("$MCF:a_a.qel_") + "%rule:%", '\\');
    EXPECT_THAT(uris, ::testing::ElementsAre("bitset_$MCF:a_a.qel_l001_rule:x", "rule_$MCF:a_a.qel_l001_rule:x"));

    EXPECT_TRUE(ser::delete_binary_data_like(db_.get(), "%" + ser::like_literal("$MCF:a_a.qel_") + "%rule:%", '\\'));
    EXPECT_THAT(enumerate("%"),
                ::testing::ElementsAre("rule_$MCF:50%_b.qel_l002_rule:z", "rule_$MCF:aXa.qel_l001_rule:y"));
    // The same with another escape character: the literal becomes rule!_$MCF:50!%, so the stored
    // percent sign is matched as itself and the '%' added at the end takes the rest.
    EXPECT_TRUE(ser::delete_binary_data_like(db_.get(), ser::like_literal("rule_$MCF:50%", '!') + "%", '!'));
    EXPECT_THAT(enumerate("%"), ::testing::ElementsAre("rule_$MCF:aXa.qel_l001_rule:y"));
}

// Rows renamed in turn keep their attributes and data; one under a new key
// is replaced, and renaming a key that holds no row changes nothing.
TEST_F(FilesStore, RenamesRowsInTurn)
{
    put("rule_$MCF:1_a.qel__l001_rule:x", "attr_x", "network x");
    // This row already holds the target key of the first rename, so its attributes and data must
    // both give way to those of the moved row.
    put("rule_$MCF:2_a.qel__l001_rule:x", "attr_stale", "stale");
    put("rule_$MCF:3_b.qel__l001_rule:y", "attr_y", "network y");
    // The order of the pairs matters: the last one renames the row that the second has just moved,
    // so network y goes from 3_b through 4_b to 5_b. Applied against the original keys, the last
    // pair would find nothing.
    ser::rename_binary_data(db_.get(), {{"rule_$MCF:1_a.qel__l001_rule:x", "rule_$MCF:2_a.qel__l001_rule:x"},
                                        {"rule_$MCF:3_b.qel__l001_rule:y", "rule_$MCF:4_b.qel__l001_rule:y"},
                                        {"rule_none", "rule_other"},
                                        {"rule_$MCF:4_b.qel__l001_rule:y", "rule_$MCF:5_b.qel__l001_rule:y"}});
    EXPECT_THAT(enumerate("%"),
                ::testing::ElementsAre("rule_$MCF:2_a.qel__l001_rule:x", "rule_$MCF:5_b.qel__l001_rule:y"));
    EXPECT_EQ(ser::get_binary_data(db_.get(), "rule_$MCF:2_a.qel__l001_rule:x"),
              ser::BinaryRow("attr_x", bytes("network x")));
    EXPECT_EQ(ser::get_binary_data(db_.get(), "rule_$MCF:5_b.qel__l001_rule:y"),
              ser::BinaryRow("attr_y", bytes("network y")));
    EXPECT_THROW(ser::rename_binary_data(nullptr, {{"rule_a", "rule_b"}}), std::runtime_error);
    // A store without the table: nothing to prepare the statement on.
    auto const bare = ser::open_file(dir_.path() / "bare.dom");
    EXPECT_THROW(ser::rename_binary_data(bare.get(), {{"rule_a", "rule_b"}}), std::runtime_error);
}

// The callback reads and then deletes the row it was given, on the connection that is being
// enumerated. Both rows must still be delivered once and in order, so callers may change the table
// from inside a callback.
TEST_F(FilesStore, EnumerationCallbackMayUseTheConnection)
{
    put("rule_a", "", "1");
    put("rule_b", "", "2");
    std::vector<std::string> seen;
    ser::foreach_rule(
        db_,
        [&](ser::RuleRow const& row) {
            auto const data = ser::get_binary_data(db_.get(), std::get<0>(row)).second;
            seen.emplace_back(data.begin(), data.end());
            ser::delete_binary_data(db_.get(), std::get<0>(row));
            return true;
        },
        "rule%");
    EXPECT_THAT(seen, ::testing::ElementsAre("1", "2"));
    EXPECT_THAT(enumerate("%"), ::testing::IsEmpty());
}

// A query that found nothing answers true; one that could not run (no FILES
// table, no connection) answers false.
TEST_F(FilesStore, EnumerationTellsAFailedQueryFromNoRows)
{
    // Fails the test if it is called at all, so each query below is checked for its answer and for
    // delivering no row.
    auto const never = [](ser::RuleRow const&) {
        ADD_FAILURE() << "no row expected";
        return true;
    };
    EXPECT_TRUE(ser::foreach_rule(db_, never, "nothing%"));
    auto const bare = ser::open_file(dir_.path() / "bare.db");
    EXPECT_FALSE(ser::foreach_rule(bare, never, "rule%"));
    EXPECT_FALSE(ser::foreach_rule(nullptr, never, "rule%"));
}

// An empty std::function throws only when it is invoked. The pattern with no match therefore
// passes, while the first matching row raises the error, which must reach the caller.
TEST_F(FilesStore, EmptyCallbackFailsAtTheFirstRow)
{
    put("rule_a", "", "1");
    EXPECT_THROW(ser::foreach_rule(db_, ser::RuleCallback(), "rule%"), std::bad_function_call);
    EXPECT_NO_THROW(ser::foreach_rule(db_, ser::RuleCallback(), "none%"));
}

TEST_F(FilesStore, OversizedBlobIsRefusedAndNothingIsStored)
{
    // The old 32-bit size would have stored the low 32 bits (10 bytes) as a
    // success; the 64-bit bind refuses the size before reading any byte.
    char const small[16] = "0123456789";
    // This is 4294967306, which leaves 10 when cut to 32 bits. The buffer holds only 16 bytes, so
    // reading by the claimed size would run far past its end.
    std::uint64_t const huge = (std::uint64_t{1} << 32) + 10;
    try {
        ser::store_binary_data(db_.get(), "big", "", small, huge);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("bind failed: "));
    }
    EXPECT_FALSE(ser::has_binary_data(db_.get(), "big"));

    // Beyond the connection's length limit (lowered here to keep the test small).
    sqlite3_limit(db_.get(), SQLITE_LIMIT_LENGTH, 100);
    std::string const data(200, 'x');
    // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
    // type and also fail when nothing is thrown. Here 200 bytes meet a limit of 100.
    EXPECT_THROW(
        {
            try {
                put("big", "", data);
            } catch (std::runtime_error const& e) {
                EXPECT_THAT(e.what(), ::testing::StartsWith("bind failed: "));
                throw;
            }
        },
        std::runtime_error);
    EXPECT_FALSE(ser::has_binary_data(db_.get(), "big"));
}

// Large blobs are written in pieces: the row comes back byte for byte, replaces
// the earlier one, and one refused leaves the earlier row as it was.
TEST_F(FilesStore, LargeBlobsComeBackExactlyOrNotAtAll)
{
    // The 5 bytes beyond 3 MiB leave a short remainder, so the write cannot depend on the size
    // being a whole number of mebibytes.
    std::string data(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The i / 7 term keeps the bytes from repeating every 256: byte 0 is 0 but byte 256 is 36.
        // The pattern repeats every 896 bytes, which divides no power of two, so a piece put a
        // power-of-two distance away from its place shows up as a difference.
        data[i] = static_cast<char>(i * 131 + i / 7);
    }
    put("net", "a=1", "small");
    put("net", "a=2", data);
    EXPECT_EQ(ser::get_binary_data(db_.get(), "net"), ser::BinaryRow("a=2", bytes(data)));
    // Exactly 1 MiB, the case without a short remainder.
    put("other", "", std::string(1024 * 1024, 'y'));
    EXPECT_EQ(ser::get_binary_data(db_.get(), "other").second, bytes(std::string(1024 * 1024, 'y')));

    // sqlite3_limit returns the previous value, kept for restoring. The new limit of 2 MiB lies
    // below the 3 MiB blob, so replacing the row must fail.
    auto const limit = sqlite3_limit(db_.get(), SQLITE_LIMIT_LENGTH, 2 * 1024 * 1024);
    try {
        put("net", "a=3", data);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("bind failed: "));
    }
    // The limit must go back up before the read, because the surviving row is itself larger than 2
    // MiB.
    sqlite3_limit(db_.get(), SQLITE_LIMIT_LENGTH, limit);
    EXPECT_EQ(ser::get_binary_data(db_.get(), "net"), ser::BinaryRow("a=2", bytes(data)));
}

// Storing throws when it has no connection or no table, while reads, deletes and lookups answer
// with an empty row or false. Callers that need to know why a read was empty must check the
// connection or table themselves.
TEST_F(FilesStore, NullConnectionAndMissingTable)
{
    EXPECT_THROW(
        {
            try {
                ser::store_binary_data(nullptr, "k", "", "x", 1);
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "database not loaded");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(ser::get_binary_data(nullptr, "k"), ser::BinaryRow());
    EXPECT_FALSE(ser::has_binary_data(nullptr, "k"));
    EXPECT_FALSE(ser::delete_binary_data(nullptr, "k"));
    EXPECT_FALSE(ser::has_table(nullptr, "FILES"));
    EXPECT_FALSE(ser::sql_exec(nullptr, "SELECT 1;"));
    // The empty callback would throw if it were invoked, so finishing this line shows that no row
    // was delivered.
    ser::foreach_rule(nullptr, ser::RuleCallback(), "%");

    auto bare = ser::open_file(dir_.path() / "bare.db");
    EXPECT_FALSE(ser::has_table(bare.get(), "FILES"));
    try {
        ser::store_binary_data(bare.get(), "k", "", "x", 1);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("prepare failed: "));
    }
    EXPECT_EQ(ser::get_binary_data(bare.get(), "k"), ser::BinaryRow());
    EXPECT_FALSE(ser::has_binary_data(bare.get(), "k"));
    EXPECT_FALSE(ser::delete_binary_data(bare.get(), "k"));
    bool called = false;
    ser::foreach_rule(
        bare,
        [&](ser::RuleRow const&) {
            called = true;
            return true;
        },
        "%");
    EXPECT_FALSE(called);
}

// A row whose pages are damaged is an error, not an empty row.
TEST_F(FilesStore, DamagedRowFailsToRead)
{
    // At 40000 bytes the blob cannot fit in a 4096-byte page, so SQLite continues it on a chain of
    // overflow pages; one of those links is broken below.
    put("big", "", std::string(40000, 'Q'));
    put("small", "", "ok");
    // Closes the connection before the file is read and rewritten as plain bytes, so that SQLite
    // holds no state for it.
    db_.reset();
    auto const file = dir_.path() / "store.dom";
    std::string content;
    {
        std::ifstream in(file, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An overflow page of the blob: the number of the next page, then data.
    std::size_t const page = 4096;
    // Starts at the second page, since the first begins with the database header, and moves a page
    // at a time. A hit has 12 Q bytes after its first four bytes, and a first byte that is not Q,
    // which marks a page number rather than blob data.
    std::size_t at = page;
    while (at + 16 < content.size() &&
           !(content.compare(at + 4, 12, std::string(12, 'Q')) == 0 && content[at] != 'Q')) {
        at += page;
    }
    // Without a hit the loop runs to the end of the content; stopping here avoids damaging some
    // other place and testing nothing.
    ASSERT_LT(at + 16, content.size());
    // The link now names a page far beyond the end of this small file, so reading the blob must
    // fail part of the way through.
    content.replace(at, 4, "\x7f\xff\xff\xff");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened again.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;

    auto const damaged = ser::open_file(file);
    // The damage is confined to one chain: the database still opens and a row stored elsewhere
    // still reads.
    EXPECT_EQ(ser::get_binary_data(damaged.get(), "small").second, bytes("ok"));
    try {
        ser::get_binary_data(damaged.get(), "big");
        FAIL() << "no exception";
    } catch (ser::FileFormatException const& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("read failed: "));
    }
}

TEST_F(FilesStore, TablesAndStatements)
{
    EXPECT_TRUE(ser::has_table(db_.get(), "FILES"));
    EXPECT_TRUE(ser::has_table(db_.get(), "files_idx"));
    // Names are compared with case, unlike SQLite's own handling of table names, and the quoted
    // text on the next line must be taken as a name, not as SQL.
    EXPECT_FALSE(ser::has_table(db_.get(), "files"));
    EXPECT_FALSE(ser::has_table(db_.get(), "FILES' OR '1'='1"));
    EXPECT_TRUE(ser::create_cbf_table(db_.get())); // again: nothing to do

    // sql_exec prints its result rows to standard output, one "column = value" line for each
    // column and a blank line after the row, so the output is captured to compare it.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ser::sql_exec(db_.get(), "SELECT 'v' AS name;"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "name = v\n\n");
    EXPECT_FALSE(ser::sql_exec(db_.get(), "SELECT * FROM no_such_table;"));
    EXPECT_FALSE(ser::sql_exec(db_.get(), "not sql at all"));

    EXPECT_TRUE(ser::create_table(db_.get(), "Lexicon", "CREATE TABLE IF NOT EXISTS literal(Literal TEXT);", ""));
    EXPECT_TRUE(ser::has_table(db_.get(), "literal"));
    EXPECT_FALSE(ser::create_table(db_.get(), "Lexicon", "CREATE TABLE broken(", ""));
    // A failing index statement is reported although the table was made.
    EXPECT_FALSE(ser::create_table(db_.get(), "Lexicon", "CREATE TABLE IF NOT EXISTS t2(a TEXT);",
                                   "CREATE INDEX i2 ON no_such(a);"));
    EXPECT_TRUE(ser::has_table(db_.get(), "t2"));
    EXPECT_EQ(ser::get_binary_test("anything"), ser::BinaryRow());
}

TEST(FilesStoreOpen, FailuresAreFileFormatExceptions)
{
    velmor_test::TempDir dir;
    auto const missing_folder = dir.path() / "no" / "such" / "folder" / "x.dom";
    try {
        ser::open_file(missing_folder);
        FAIL() << "no exception";
    } catch (ser::FileFormatException const& e) {
        // The text between the path and the final newline comes from below this layer, so only the
        // two ends are compared.
        EXPECT_THAT(e.what(), ::testing::StartsWith("Can't open database " + missing_folder.string() + ":"));
        EXPECT_THAT(e.what(), ::testing::EndsWith("\n"));
    }

    // SQLite does not read a file's header on opening it, only on first use. An exception from the
    // open functions therefore means that they already touch the content.
    auto const not_sqlite = dir.write("text.dom", std::string(4096, 'z'));
    // The unary plus turns each lambda into a plain function pointer, giving the braced list one
    // element type to deduce.
    for (auto open : {+[](std::string const& f) { return ser::open_file(f); },
                      +[](std::string const& f) { return ser::open_shared_db(f); },
                      +[](std::string const& f) { return ser::open_shared_db_read(f); }}) {
        try {
            open(not_sqlite.string());
            FAIL() << "no exception";
        } catch (ser::FileFormatException const& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("Can't open database " + not_sqlite.string() + ":"));
        }
    }

    auto const fresh = (dir.path() / "fresh.dom").string();
    // Must run before the read-write open below: it shows that the read-only open neither succeeds
    // on an absent file nor creates it.
    EXPECT_THROW(ser::open_shared_db_read(fresh), ser::FileFormatException);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_TRUE(ser::open_shared_db(fresh));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(ser::open_shared_db_read(fresh));
    EXPECT_TRUE(ser::open_file(dir.path() / "other.dom"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "other.dom"));
    EXPECT_TRUE(ser::nox_sqlite3_initialize());
}

// Several threads read rows of one domain database at once: through one
// shared connection opened with the connection mutex, and through one
// connection per thread opened without it.
TEST(FilesStoreThreads, ConcurrentReaders)
{
    velmor_test::TempDir dir;
    auto const file = (dir.path() / "domain.dom").string();
    {
        // This connection is closed at the end of the block, so all rows are on disk before a
        // reader opens the file.
        auto db = ser::open_file(file);
        ASSERT_TRUE(ser::create_cbf_table(db.get()));
        for (int i = 0; i < 200; ++i) {
            std::string const data = "data" + std::to_string(i);
            ser::store_binary_data(db.get(), "rule_" + std::to_string(i), "i=" + std::to_string(i), data.data(),
                                   data.size());
        }
    }
    // Each thread makes 5 rounds of 200 reads. Attributes and data both carry the row number, so a
    // result mixed up between threads is noticed. Mismatches go into an atomic counter, which is
    // checked once after the joins.
    auto check_rows = [](sqlite3* db, std::atomic<int>& failures) {
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < 200; ++i) {
                auto const row = ser::get_binary_data(db, "rule_" + std::to_string(i));
                std::string const data(row.second.begin(), row.second.end());
                if (row.first != "i=" + std::to_string(i) || data != "data" + std::to_string(i)) {
                    ++failures;
                }
            }
        }
    };

    std::atomic<int> failures{0};
    auto shared = ser::open_file(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The lambdas capture locals by reference, so the joins below must come before those
        // locals go out of scope.
        threads.emplace_back([&] {
            check_rows(shared.get(), failures);
            std::size_t count = 0;
            ser::foreach_rule(
                shared,
                [&](ser::RuleRow const&) {
                    ++count;
                    return true;
                },
                "rule_%");
            if (count != 200) {
                ++failures;
            }
        });
    }
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Opened inside the thread, so that no other thread ever uses this connection.
            auto own = ser::open_shared_db_read(file);
            check_rows(own.get(), failures);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace

// A database read into memory answers as the file does, whatever happens to
// the file afterwards; the start of one that others still write (cp
// truncates, then writes from the start) is told from a whole one, in
// memory and on disk, while bytes of no database are left to the open.
TEST(FilesStoreImages, DatabaseImagesAndTheirWholeness)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.path() / "store.dom";
    {
        auto const db = ser::open_file(file);
        ASSERT_TRUE(ser::create_cbf_table(db.get()));
        // Large enough to spread the file over several pages, so that cutting it in half below
        // removes real pages.
        std::string const data(20000, 'x');
        ser::store_binary_data(db.get(), "build_id", "", data.data(), data.size());
    }
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string const whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 8192U);

    auto const image = ser::open_db_image(whole, file.c_str());
    // Overwriting the file after the image was opened shows that later reads come from memory and
    // not from disk.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "gone";
    EXPECT_EQ(ser::get_binary_data(image.get(), "build_id").second, bytes(std::string(20000, 'x')));
    // The text is longer than the 100-byte SQLite header, so it is refused for its content rather
    // than for being short.
    EXPECT_THROW(ser::open_db_image("not a database, and long enough to hold a header of one hundred bytes or so, "
                                    "which it is not",
                                    "named"),
                 ser::FileFormatException);

    // The flag whole is false only for a database that looks unfinished. Bytes that were never a
    // database count as whole, so that opening them gives the proper error.
    struct Case {
        char const* title;
        std::string bytes;
        bool whole;
    };
    Case const cases[] = {
        {"a whole database", whole, true},
        {"its first half", whole.substr(0, whole.size() / 2), false},
        {"its header cut", whole.substr(0, 60), false},
        {"its first bytes", whole.substr(0, 6), false},
        {"nothing yet", "", false},
        {"no database", "not a database", true},
        {"a database with more bytes than its pages", whole + std::string(4096, '\0'), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(ser::whole_database_image(c.bytes), c.whole);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(ser::whole_database_file(file.c_str()), c.whole);
    }
    // A missing file also counts as whole, which leaves reporting it to the open.
    EXPECT_TRUE(ser::whole_database_file((dir.path() / "missing").c_str()));
}
