// Many threads taking blocks of several sizes, handing them to each other and
// ending with blocks in their caches; and the sanitizer builds' view of the
// blocks. Uses the pool alone, so that it also builds on its own with the
// pool's source under a sanitizer.

#include "document/annotation_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// Present only in programs built with AddressSanitizer.
extern "C" int __asan_address_is_poisoned(void const volatile* address) __attribute__((weak));

namespace VELMOR_TEST_FILE_ID {

namespace memory = nox::annotation_memory;

// Sizes of several classes, one past the pooled ones among them.
constexpr std::size_t sizes[] = {24, 104, 112, 200, memory::largest_pooled, memory::largest_pooled + 8};

struct Block {
    void* at;
    std::size_t size;
    std::uint32_t stamp;
};

// Every byte of a block carries its stamp until it is released: a block
// handed out twice at once shows as a changed byte.
void stamp(Block const& block)
{
    std::memset(block.at, static_cast<int>(block.stamp & 0xFF), block.size);
}

bool intact(Block const& block)
{
    auto const* bytes = static_cast<unsigned char const*>(block.at);
    for (std::size_t i = 0; i < block.size; ++i) {
        if (bytes[i] != (block.stamp & 0xFF)) {
            return false;
        }
    }
    return true;
}

// A place where threads leave blocks for others to release.
class Exchange {
public:
    void put(Block const& block)
    {
        std::lock_guard<std::mutex> const guard(lock_);
        blocks_.push_back(block);
    }
    bool take(Block& block)
    {
        std::lock_guard<std::mutex> const guard(lock_);
        if (blocks_.empty()) {
            return false;
        }
        block = blocks_.back();
        blocks_.pop_back();
        return true;
    }

private:
    std::mutex lock_;
    std::vector<Block> blocks_;
};

TEST(AnnotationMemoryThreads, BlocksCrossThreadsAndAllComeBack)
{
    std::size_t const before = memory::blocks_out();
    Exchange exchange;
    std::vector<int> damaged(16, 0);
    for (int wave = 0; wave < 3; ++wave) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t) {
            threads.emplace_back([&exchange, &damaged, t, wave] {
                std::uint32_t seed = static_cast<std::uint32_t>(t * 7919 + wave * 104729 + 1);
                auto const next = [&seed] {
                    seed = seed * 1664525u + 1013904223u;
                    return seed >> 8;
                };
                std::vector<Block> own;
                for (int step = 0; step < 20000; ++step) {
                    std::uint32_t const choice = next();
                    if (choice % 4 != 0 || own.empty()) {
                        Block const block{nullptr, sizes[choice % std::size(sizes)], choice};
                        Block made = block;
                        made.at = memory::allocate(block.size);
                        stamp(made);
                        // Every third block goes to another thread.
                        if (choice % 3 == 0) {
                            exchange.put(made);
                        } else {
                            own.push_back(made);
                        }
                        continue;
                    }
                    // Half the releases take another thread's block.
                    Block victim{};
                    if (choice % 2 != 0 || !exchange.take(victim)) {
                        victim = own.back();
                        own.pop_back();
                    }
                    damaged[t] += intact(victim) ? 0 : 1;
                    memory::release(victim.at, victim.size);
                }
                // Half of what is left is released here, half by others; the
                // thread ends with blocks in its cache.
                for (std::size_t i = 0; i < own.size(); ++i) {
                    if (i % 2 == 0) {
                        damaged[t] += intact(own[i]) ? 0 : 1;
                        memory::release(own[i].at, own[i].size);
                    } else {
                        exchange.put(own[i]);
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    // The rest released on a thread that ends, caching some of them.
    int damaged_left = 0;
    std::thread([&] {
        Block left{};
        while (exchange.take(left)) {
            damaged_left += intact(left) ? 0 : 1;
            memory::release(left.at, left.size);
        }
    }).join();
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(damaged[t], 0) << "thread " << t;
    }
    EXPECT_EQ(damaged_left, 0);
    // The caches of the ended threads came back with them.
    EXPECT_EQ(memory::blocks_out(), before);
}

// With AddressSanitizer every block comes from the general heap, so that a
// released annotation is poisoned and a use after its release is reported.
TEST(AnnotationMemoryThreads, AddressSanitizerSeesEveryRelease)
{
    if (__asan_address_is_poisoned == nullptr) {
        GTEST_SKIP() << "not an AddressSanitizer build";
    }
    EXPECT_FALSE(memory::pooled);
    for (std::size_t const size : sizes) {
        void* const block = memory::allocate(size);
        EXPECT_EQ(__asan_address_is_poisoned(block), 0);
        memory::release(block, size);
        EXPECT_NE(__asan_address_is_poisoned(block), 0) << size;
    }
}

} // namespace VELMOR_TEST_FILE_ID
