/*
 * Checks the two input sources, text in memory and files on disk, and the pool that queues them. A
 * provider reports a type, an id, its data and its size in bytes. The pool wraps what is added in
 * providers, hands each record out once in insertion order, and moves it from pending to taken,
 * also when several threads use it.
 */
#include "foundation/exception.hpp"
#include "foundation/input_provider.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using velmor_test::TempDir;

TEST(InputProvider, StringProvider)
{
    nox::StringProvider const named("rules.qel", "volap\xC3\xBCk");
    EXPECT_EQ(named.type(), "si");
    EXPECT_EQ(named.get_id(), "rules.qel");
    EXPECT_EQ(named.get_data(), "volap\xC3\xBCk");
    // Size counts bytes, not characters: the seven letters take eight bytes because 0xC3 0xBC is
    // one letter.
    EXPECT_EQ(named.size(), 8);

    // Without a given id, the id is derived from the text, so equal texts share one and these
    // different texts do not.
    nox::StringProvider const a("rule text"), b("rule text"), c("other text");
    EXPECT_EQ(a.get_id(), b.get_id());
    EXPECT_NE(a.get_id(), c.get_id());
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(a.get_id().rfind("stream_", 0), 0u);
    EXPECT_EQ(nox::StringProvider("").size(), 0);
}

TEST(InputProvider, FileProviderReadsAnew)
{
    TempDir dir;
    auto const path = dir.write("a.qel", "abc").string();
    nox::FileProvider const file(path);
    EXPECT_EQ(file.type(), "fi");
    EXPECT_EQ(file.get_id(), path);
    EXPECT_EQ(file.get_data(), "abc");
    EXPECT_EQ(file.size(), 3);
    // The same provider must see the new content, so neither data nor size may be kept from the
    // first read.
    dir.write("a.qel", "abcdef");
    EXPECT_EQ(file.get_data(), "abcdef");
    EXPECT_EQ(file.size(), 6);

    // Constructing a provider for an absent file succeeds; the failure shows on use, as an
    // exception from get_data but as -1 from size.
    nox::FileProvider const missing((dir.path() / "missing.qel").string());
    EXPECT_THROW(missing.get_data(), nox::Exception);
    EXPECT_EQ(missing.size(), -1);
}

TEST(InputPool, HandsOutInInsertionOrder)
{
    nox::InputPool pool;
    EXPECT_EQ(pool.get(), nullptr);
    EXPECT_TRUE(pool.taken().empty());

    // These files need not exist, since the test asks only for ids and types and never reads data.
    pool.add_file("a");
    pool.add_data("x");
    pool.add_file("b");
    pool.add_data("id", "y");
    std::vector<std::string> ids;
    std::vector<std::string> kinds;
    // A null record means the pool is empty and ends the loop.
    while (auto record = pool.get()) {
        EXPECT_EQ(std::get<0>(*record), "");
        EXPECT_FALSE(std::get<2>(*record));
        ids.push_back(std::get<1>(*record)->get_id());
        kinds.push_back(std::get<1>(*record)->type());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", nox::StringProvider("x").get_id(), "b", "id"}));
    EXPECT_EQ(kinds, (std::vector<std::string>{"fi", "si", "fi", "si"}));
    EXPECT_EQ(pool.taken().size(), 4u);
    EXPECT_TRUE(pool.pending().empty());
}

TEST(InputPool, FilledAndDrainedFromSeveralThreads)
{
    constexpr int per_thread = 200;
    nox::InputPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run.
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < per_thread; ++i) {
                pool.add_data(std::to_string(t) + ":" + std::to_string(i), "");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The threads are joined by now; destroying a joinable std::thread would terminate the
    // process.
    threads.clear();
    std::atomic<int> drained{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // All adding is over before draining starts, so an empty pool is final and a thread
            // may stop at the first null.
            while (pool.get()) {
                ++drained;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A lost record would leave the count below 800, and one handed out twice would push it above.
    EXPECT_EQ(drained.load(), 4 * per_thread);
    EXPECT_EQ(pool.taken().size(), 4u * per_thread);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
