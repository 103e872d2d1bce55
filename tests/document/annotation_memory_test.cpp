#include "document/annotation.hpp"
#include "document/annotation_memory.hpp"
#include "support/c_api_fixture.hpp"
#include "support/seeded_random.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

namespace memory = nox::annotation_memory;

// No annotation type has this size, so that only these tests use its chunks.
constexpr std::size_t test_size = 232;
// Enough blocks of that size to fill three chunks.
constexpr std::size_t three_chunks = 3 * (std::size_t{2} << 20) / 240;

std::vector<void*> allocate_many(std::size_t count, std::size_t size)
{
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(memory::allocate(size));
        // Each block is whole and writable: a tag over all of it.
        std::memset(blocks.back(), static_cast<int>(i & 0xFF), size);
    }
    return blocks;
}

void release_all(std::vector<void*> const& blocks, std::size_t size)
{
    for (void* block : blocks) {
        memory::release(block, size);
    }
}

TEST(AnnotationMemory, BlocksAreDistinctAlignedAndKeepTheirContents)
{
    for (std::size_t const size : {std::size_t{1}, std::size_t{40}, std::size_t{136}, memory::largest_pooled,
                                   memory::largest_pooled + 1, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        std::vector<void*> const blocks = allocate_many(2000, size);
        std::set<void*> const distinct(blocks.begin(), blocks.end());
        EXPECT_EQ(distinct.size(), blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % 8, 0u); // as every annotation needs
            auto const* bytes = static_cast<unsigned char const*>(blocks[i]);
            ASSERT_EQ(bytes[0], i & 0xFF);
            ASSERT_EQ(bytes[size - 1], i & 0xFF); // no neighbour wrote over it
        }
        release_all(blocks, size);
    }
}

// Released in a shuffled order and taken again, blocks of every size are
// told apart by their chunk's map: none is handed out twice, none that is in
// use is overwritten, and all come back (on a thread that ends, so that its
// cache goes back too).
TEST(AnnotationMemory, BlocksOfEverySizeComeBackAfterReleasesInAnyOrder)
{
    std::size_t const before = memory::blocks_out();
    std::thread([] {
        velmor_test::SeededRandom random(7);
        for (std::size_t size = 1; size <= memory::largest_pooled; size += size < 16 ? 5 : 8) {
            SCOPED_TRACE(size);
            std::vector<void*> blocks = allocate_many(3000, size);
            for (std::size_t i = blocks.size() - 1; i > 0; --i) {
                std::swap(blocks[i], blocks[random.below(i + 1)]);
            }
            // Each kept block's tag follows its place after the shuffle.
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                std::memset(blocks[i], static_cast<int>(i & 0xFF), size);
            }
            release_all(std::vector<void*>(blocks.begin() + 1500, blocks.end()), size);
            blocks.resize(1500);
            std::vector<void*> const again = allocate_many(1500, size);
            blocks.insert(blocks.end(), again.begin(), again.end());
            EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                auto const* bytes = static_cast<unsigned char const*>(blocks[i]);
                std::size_t const tag = i < 1500 ? i : i - 1500;
                ASSERT_EQ(bytes[0], tag & 0xFF) << i;
                ASSERT_EQ(bytes[size - 1], tag & 0xFF) << i;
            }
            release_all(blocks, size);
        }
    }).join();
    if (memory::pooled) {
        EXPECT_EQ(memory::blocks_out(), before);
    }
}

// Past the blocks a thread keeps at hand, a chunk hands out its lowest free
// block first, whatever the order the blocks came back in: a document's
// annotations stand in memory in the order they were made.
TEST(AnnotationMemory, ChunksHandOutTheirLowestFreeBlockFirst)
{
    if (!memory::pooled) {
        GTEST_SKIP() << "sanitizer build: blocks come from the general heap";
    }
    velmor_test::SeededRandom random(11);
    std::vector<void*> blocks = allocate_many(4000, test_size);
    for (std::size_t i = blocks.size() - 1; i > 0; --i) {
        std::swap(blocks[i], blocks[random.below(i + 1)]);
    }
    release_all(blocks, test_size);
    std::vector<void*> const again = allocate_many(blocks.size(), test_size);
    std::size_t const kept_at_hand = 32;
    std::size_t descents = 0;
    for (std::size_t i = kept_at_hand + 1; i < again.size(); ++i) {
        auto const at = reinterpret_cast<std::uintptr_t>(again[i]);
        auto const before = reinterpret_cast<std::uintptr_t>(again[i - 1]);
        bool const same_chunk = (at ^ before) < (std::uintptr_t{2} << 20);
        descents += same_chunk && at < before ? 1 : 0;
    }
    EXPECT_EQ(descents, 0u);
    release_all(again, test_size);
}

TEST(AnnotationMemory, EmptyChunksServeTheNextBlocksOfAnySize)
{
    if (!memory::pooled) {
        GTEST_SKIP() << "sanitizer build: blocks come from the general heap";
    }
    std::vector<void*> const blocks = allocate_many(three_chunks, test_size);
    std::size_t const peak = memory::chunks_held();
    // Released last to first: the blocks this thread still caches are the
    // first ones, all in one chunk; of the three others one stays the spare
    // of its size and two are empty.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        memory::release(*block, test_size);
    }
    EXPECT_EQ(memory::chunks_held(), peak);
    // Blocks of another size fill the two empty chunks before a new one.
    std::size_t const other_size = 200;
    std::vector<void*> const others = allocate_many(three_chunks, other_size);
    EXPECT_LE(memory::chunks_held(), peak + 1);
    release_all(others, other_size);
}

// Whether madvise(MADV_FREE) works here (the pool then keeps spares).
bool system_takes_freed_pages()
{
#ifdef MADV_FREE
    std::size_t const bytes = 4096;
    void* const page = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return false;
    }
    bool const works = madvise(page, bytes, MADV_FREE) == 0;
    munmap(page, bytes);
    return works;
#else
    return false;
#endif
}

std::size_t blocks_in_chunks(std::size_t chunks)
{
    return chunks * ((std::size_t{2} << 20) / test_size);
}

// Empty chunks past the reserve stay as spares (their pages the system's to
// take back), up to their cap, and past it go back to the system. Spares
// serve the next blocks before new chunks do, writable and readable as any.
TEST(AnnotationMemory, EmptyChunksPastTheReserveBecomeSparesUpToTheirCap)
{
    if (!memory::pooled) {
        GTEST_SKIP() << "sanitizer build: blocks come from the general heap";
    }
    if (!system_takes_freed_pages()) {
        GTEST_SKIP() << "the system refuses madvise(MADV_FREE): chunks past the reserve are unmapped";
    }
    // Blocks of three chunks more than the reserve and the spares hold, and
    // then all but those this thread caches (in one chunk) released: the
    // reserve and the spares fill, the other chunks are unmapped.
    std::size_t const past_both = 3;
    std::vector<void*> const blocks =
        allocate_many(blocks_in_chunks(memory::reserve_chunks + memory::spare_chunks + past_both), test_size);
    std::size_t const peak = memory::chunks_held();
    release_all(blocks, test_size);
    std::size_t const after = memory::chunks_held();
    EXPECT_EQ(memory::spare_chunks_held(), memory::spare_chunks);
    EXPECT_GE(peak - after, past_both - 1);
    EXPECT_GE(after, memory::reserve_chunks + memory::spare_chunks);

    // Taken again, for the size of the tests and another one: the reserve
    // and then the spares serve them (a chunk that each size's cached blocks
    // keep aside), and every block keeps what is written into it, also when
    // the system took the spares' pages first (heads and all).
    struct Case {
        std::size_t size;
        std::size_t chunks; // past the reserve's
        bool pages_taken;
    };
    Case const cases[] = {{test_size, memory::spare_chunks / 2, true}, {200, memory::spare_chunks - 1, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        if (c.pages_taken) {
            memory::take_spare_pages();
        }
        std::size_t const held = memory::chunks_held();
        std::size_t const count = (memory::reserve_chunks + c.chunks) * ((std::size_t{2} << 20) / c.size);
        std::vector<void*> const again = allocate_many(count, c.size);
        EXPECT_LE(memory::chunks_held(), held + 1);
        // Give or take the chunk the size's earlier blocks partly fill.
        EXPECT_GE(memory::spare_chunks_held() + 1, memory::spare_chunks - c.chunks);
        EXPECT_LE(memory::spare_chunks_held(), memory::spare_chunks - c.chunks + 1);
        for (std::size_t i = 0; i < again.size(); ++i) {
            auto const* bytes = static_cast<unsigned char const*>(again[i]);
            ASSERT_EQ(bytes[0], i & 0xFF) << i;
            ASSERT_EQ(bytes[c.size - 1], i & 0xFF) << i;
        }
        release_all(again, c.size);
        EXPECT_EQ(memory::spare_chunks_held(), memory::spare_chunks);
    }
}

TEST(AnnotationMemory, BlocksReleasedOnOtherThreadsAndCachesOfEndedThreadsComeBack)
{
    if (!memory::pooled) {
        GTEST_SKIP() << "sanitizer build: blocks come from the general heap";
    }
    std::size_t const before = memory::blocks_out();
    std::vector<void*> blocks;
    std::thread([&] { blocks = allocate_many(three_chunks, test_size); }).join();
    // The blocks the ended thread had cached went back with it.
    EXPECT_EQ(memory::blocks_out(), before + blocks.size());
    // Released on four threads that end: their caches go back with them.
    std::vector<std::thread> threads;
    std::size_t const share = blocks.size() / 4 + 1;
    for (std::size_t first = 0; first < blocks.size(); first += share) {
        threads.emplace_back([&, first] {
            for (std::size_t i = first; i < std::min(blocks.size(), first + share); ++i) {
                memory::release(blocks[i], test_size);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(memory::blocks_out(), before);
}

// A child forked while other threads take and give back blocks finds the pool
// usable: the lock is never left held by a thread the child lacks.
TEST(AnnotationMemory, AChildForkedWhileThreadsAllocateCanAnalyse)
{
    if (!memory::pooled) {
        // The sanitizer's own allocator then holds the locks at issue, and
        // its fork handling is not this library's to test.
        GTEST_SKIP() << "sanitizer build: blocks come from the general heap";
    }
    velmor_test::Handle const engine(velmor_test::make_engine());
    velmor_test::Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    ASSERT_NE(analyzer.get(), nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stop] {
            std::vector<void*> held;
            while (!stop.load(std::memory_order_relaxed)) {
                // Past a thread's cache, so that the pool's lock is taken
                // again and again.
                for (int i = 0; i < 200; ++i) {
                    held.push_back(memory::allocate(test_size));
                }
                release_all(held, test_size);
                held.clear();
            }
        });
    }
    std::string const text = "The first sentence is here. A second one follows it.";
    for (int round = 0; round < 20; ++round) {
        pid_t const child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            alarm(20); // a child that blocks ends by the signal and fails
            int status = 0;
            for (int i = 0; i < 50 && status == 0; ++i) {
                nox_exception error = velmor_test::no_error();
                velmor_test::Handle const result(
                    nox_api_analyze_document(analyzer.get(), text.c_str(), text.size(), nullptr, 0, &error));
                size_t length = 0;
                if (error.code != 0 || nox_api_get_result_json_buffer(result.get(), &length, &error) == nullptr ||
                    length == 0) {
                    status = 1;
                }
            }
            std::vector<void*> const blocks = allocate_many(3 * 16, test_size);
            release_all(blocks, test_size);
            _exit(status);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "round " << round << ": the child ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "round " << round;
    }
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Chunks ask for huge pages only while the system lists many free blocks of
// 2 MB or more: orders 9 and up count 1, 2, 4, ... such blocks each.
TEST(AnnotationMemory, FreeHugeBlocksAreCountedFromTheBuddyLists)
{
    struct Case {
        char const* text;
        std::size_t blocks;
    };
    Case const cases[] = {
        {"", 0},
        {"Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n",
         1 + 2 * 3},
        {"Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
         "Node 0, zone    DMA32   4595   3134   1879    725    335    193    104     57     42     65    654 \n"
         "Node 0, zone   Normal   9769  11880  55039  30494   7312   3804   1164    186     20     33    479 \n",
         7 + 65 + 2 * 654 + 33 + 2 * 479},
        {"Node 0, zone   Normal   9769  11880  55039  30494   7312   3804   1164    186     20", 0},
        {"Node 0, zone   Normal   1 2 3 4 5 6 7 8 9 10 11 12", 10 + 2 * 11 + 4 * 12},
        {"Node 1, zone   Normal   0 0 0 0 0 0 0 0 0 x 5\nNode 2, zone Movable 0 0 0 0 0 0 0 0 0 4", 4},
        {"not the kernel's text\n\n", 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::annotation_memory::free_huge_blocks(c.text), c.blocks) << c.text;
    }
}

TEST(AnnotationMemory, AnnotationsOfEverySizeLiveInIt)
{
    std::vector<std::unique_ptr<nox::Annotation>> made;
    for (int i = 0; i < 1000; ++i) {
        made.push_back(std::make_unique<nox::Token>(std::string(40, 'a'), i, i + 1));
        made.push_back(std::make_unique<nox::Concept>("Concept", i, i + 1));
        made.push_back(std::make_unique<nox::Sentence>(i, i + 1));
        made.push_back(std::make_unique<nox::EndAnnotation>(i));
        made.push_back(std::make_unique<nox::EndOfStream>(i));
    }
    if (memory::pooled) {
        EXPECT_GT(memory::chunks_held(), 0u);
    }
    for (std::size_t i = 0; i < made.size(); i += 5) {
        EXPECT_EQ(static_cast<nox::Token const&>(*made[i]).literal, std::string(40, 'a'));
        EXPECT_EQ(made[i + 1]->type, nox::annotation_concept);
        EXPECT_EQ(made[i + 4]->begin, i / 5);
    }
}

} // namespace VELMOR_TEST_FILE_ID
