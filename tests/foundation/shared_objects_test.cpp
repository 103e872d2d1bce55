/*
 * Checks that a file registry hands the same object to callers who ask for an unchanged file while
 * somebody still holds it, and loads anew otherwise. The tests write files into a temporary
 * directory, pass a loader to get and tell from a load count or from pointer identity whether the
 * loader ran. What makes a new version is varied: a later time, a rename over the path, a change
 * during the load itself. The last test drives a keyed weak registry directly, with integers and
 * no files.
 */
#include "foundation/shared_objects.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;

// A registry of file texts that counts its loads.
struct Texts {
    nox::SharedFiles<std::string const> shared;
    // Raised inside the loader, so it counts real loads and not calls of get. A plain int, for
    // tests with one thread only.
    int loads = 0;

    std::shared_ptr<std::string const> get(fs::path const& file)
    {
        return shared.get(file.string(), [&] {
            ++loads;
            std::ifstream in(file);
            return std::make_shared<std::string const>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
        });
    }
};

// Overwrites the file in place and then sets its time to the old one plus the given seconds, so
// that two writes within one tick of the file clock still differ in time.
void rewrite(fs::path const& file, std::string const& text, int seconds_later)
{
    auto const before = fs::last_write_time(file);
    // The temporary stream closes at the end of this statement. One still open could flush later
    // and move the time set below.
    std::ofstream(file, std::ios::binary) << text;
    fs::last_write_time(file, before + std::chrono::seconds(seconds_later));
}

TEST(SharedFiles, OneObjectPerVersionWhileHeld)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.write("a.txt", "first");
    Texts texts;
    auto const first = texts.get(file);
    EXPECT_EQ(texts.get(file), first) << "the same version: the same object";
    EXPECT_EQ(texts.loads, 1);
    EXPECT_EQ(texts.shared.live(), 1u);

    // Rewritten in place, same size, only its time moved on: a new version.
    rewrite(file, "again", 1);
    auto const second = texts.get(file);
    EXPECT_NE(second, first);
    EXPECT_EQ(*second, "again");
    EXPECT_EQ(*first, "first") << "holders of the older object keep it";
    EXPECT_EQ(texts.loads, 2);

    // A file put in place by a rename, with the same size and time: another
    // file, another object.
    fs::path const other = dir.write("b.txt", "other");
    // Must run before the rename, while the path still names the older file. "again" and "other"
    // are both five bytes, so afterwards neither size nor time tells the two files apart.
    fs::last_write_time(other, fs::last_write_time(file));
    fs::rename(other, file);
    EXPECT_EQ(*texts.get(file), "other");
    EXPECT_EQ(texts.loads, 3);

    // Nobody holds the object: the registry kept none, the next caller loads.
    auto const third = texts.get(file);
    EXPECT_EQ(third, texts.get(file));
    EXPECT_EQ(texts.loads, 4) << "the previous one was dropped by the caller at once";
}

TEST(SharedFiles, ReleasedObjectsAreNotKept)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.write("a.txt", "text");
    Texts texts;
    std::weak_ptr<std::string const> watched = texts.get(file);
    EXPECT_TRUE(watched.expired()) << "the registry holds no share";
    EXPECT_EQ(texts.shared.live(), 0u);
    texts.get(file);
    EXPECT_EQ(texts.loads, 2);
}

TEST(SharedFiles, FailedAndUnsharedLoads)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.write("a.txt", "text");
    nox::SharedFiles<std::string const> shared;
    int loads = 0;

    // Null and exceptions leave nothing behind.
    EXPECT_EQ(shared.get(file.string(), [&] { return ++loads, std::shared_ptr<std::string const>(); }), nullptr);
    EXPECT_THROW(shared.get(file.string(),
                            [&]() -> std::shared_ptr<std::string const> {
                                ++loads;
                                throw std::runtime_error("unreadable");
                            }),
                 std::runtime_error);
    auto const made = shared.get(file.string(), [&] { return ++loads, std::make_shared<std::string const>("made"); });
    EXPECT_EQ(*made, "made");
    EXPECT_EQ(loads, 3);

    // A file that changed while it was read is handed out unshared.
    fs::path const changing = dir.write("c.txt", "one");
    auto const during = shared.get(changing.string(), [&] {
        rewrite(changing, "two!", 1);
        return std::make_shared<std::string const>("one");
    });
    // during is still held, so had it been registered for the new version, this call would have
    // returned it without running its loader.
    auto const after = shared.get(changing.string(), [&] { return std::make_shared<std::string const>("two!"); });
    EXPECT_NE(during, after);
    EXPECT_EQ(*after, "two!");

    // A missing file: the load runs (and reports it) every time, unshared.
    fs::path const missing = dir.path() / "missing.txt";
    auto const a = shared.get(missing.string(), [&] { return std::make_shared<std::string const>("none"); });
    auto const b = shared.get(missing.string(), [&] { return std::make_shared<std::string const>("none"); });
    EXPECT_NE(a, b);

    // Several files: a new version of any of them is a new key.
    fs::path const second = dir.write("d.txt", "d");
    std::vector<std::string> const both = {file.string(), second.string()};
    auto const pair = shared.get(both, [&] { return std::make_shared<std::string const>("pair"); });
    EXPECT_EQ(shared.get(both, [&] { return std::make_shared<std::string const>("other"); }), pair);
    rewrite(second, "e", 1);
    EXPECT_EQ(*shared.get(both, [&] { return std::make_shared<std::string const>("new pair"); }), "new pair");
}

TEST(SharedFiles, ThreadsLoadingOneVersionEndWithOneObject)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.write("a.txt", "text");
    nox::SharedFiles<std::string const> shared;
    std::atomic<int> loads{0};
    // Sized before the threads start: each thread writes its own element, and the vector never
    // moves them.
    std::vector<std::shared_ptr<std::string const>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) {
        threads.emplace_back([&, i] {
            got[i] = shared.get(file.string(), [&] {
                ++loads;
                return std::make_shared<std::string const>("text");
            });
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (auto const& object : got) {
        EXPECT_EQ(object, got.front());
    }
    // How many loaders overlap depends on timing, from one to eight, so only the lower bound is
    // checked.
    EXPECT_GE(loads.load(), 1);
    EXPECT_EQ(shared.live(), 1u);
}

TEST(WeakRegistry, KeepReturnsTheLiveObjectAndForgetsExpiredOnes)
{
    nox::WeakRegistry<int, int const> registry;
    auto const first = registry.keep(1, std::make_shared<int const>(10));
    EXPECT_EQ(registry.find(1), first);
    // Key 1 has a live object, so the offered 11 is dropped; a caller must go on with the returned
    // pointer, not its own.
    EXPECT_EQ(registry.keep(1, std::make_shared<int const>(11)), first) << "made meanwhile elsewhere";
    EXPECT_EQ(registry.find(2), nullptr);
    {
        auto const passing = registry.keep(2, std::make_shared<int const>(20));
        EXPECT_EQ(registry.live(), 2u);
    }
    EXPECT_EQ(registry.find(2), nullptr);
    // passing held the only share of 20, so the end of its scope freed key 2 for a new object.
    EXPECT_EQ(*registry.keep(2, std::make_shared<int const>(21)), 21);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
