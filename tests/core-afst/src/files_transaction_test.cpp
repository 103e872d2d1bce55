/*
 * Checks that a scoped transaction keeps its rows only when commit is called and otherwise undoes
 * them on destruction. Each test writes through one shared connection, on which a single
 * transaction can be open at a time.
 */
#include "core-afst/src/files_transaction.hpp"

#include "core-afst/src/files_store.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ser = nox::afst::serialization;

namespace {

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ser::create_cbf_table(db.get())); }

    void put(std::string const& key) { ser::store_binary_data(db.get(), key, "", "x", 1); }

    // Must come before db, whose initialiser uses this path.
    velmor_test::TempDir dir;
    std::shared_ptr<sqlite3> db = ser::open_file(dir.path() / "store.dom");
};

TEST_F(TransactionTest, CommittedRowsStayAndOthersRollBack)
{
    {
        ser::Transaction transaction(db.get());
        put("kept");
        transaction.commit();
    }
    try {
        // The throw destroys the transaction without a commit, so the new row and the deletion are
        // both undone.
        ser::Transaction transaction(db.get());
        put("dropped");
        ser::delete_binary_data(db.get(), "kept");
        throw std::runtime_error("step failed");
    } catch (std::runtime_error const&) {}
    EXPECT_TRUE(ser::has_binary_data(db.get(), "kept"));
    EXPECT_FALSE(ser::has_binary_data(db.get(), "dropped"));
    // The connection is usable after the rollback: a new transaction begins.
    ser::Transaction again(db.get());
    again.commit();
}

TEST_F(TransactionTest, RefusesNestingAndNullConnections)
{
    EXPECT_THROW(ser::Transaction(nullptr), std::runtime_error);
    ser::Transaction outer(db.get());
    // The refused inner transaction must leave the outer one open, so the row put afterwards is
    // still committed.
    EXPECT_THROW(ser::Transaction inner(db.get()), std::runtime_error);
    put("inside");
    outer.commit();
    EXPECT_TRUE(ser::has_binary_data(db.get(), "inside"));
}

} // namespace
