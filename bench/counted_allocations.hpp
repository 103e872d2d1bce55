#pragma once
// Counts the program's heap allocations: global operator new takes its
// memory from malloc and adds one to `allocations`. Included by one source
// of a benchmark program (it defines the replacements).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// GCC cannot see that the replaced delete matches the replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::uint64_t> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
