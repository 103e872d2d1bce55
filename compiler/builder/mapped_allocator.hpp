#pragma once
// An allocator for the lexicon build's large arrays: blocks of 64 KiB or
// more are mapped pages of their own, so that their memory goes back to the
// system when they are freed (the heap keeps freed blocks below its
// adjustable threshold resident, and the build frees large arrays while it
// allocates others).

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace nox::compiler {

inline constexpr std::size_t mapped_block_bytes = 64 * 1024;

template <typename T>
struct MappedAllocator {
    using value_type = T;

    MappedAllocator() = default;
    template <typename U>
    MappedAllocator(MappedAllocator<U> const&)
    {}

    T* allocate(std::size_t count)
    {
        auto const bytes = count * sizeof(T);
        if (bytes < mapped_block_bytes) {
            return static_cast<T*>(::operator new(bytes));
        }
        void* const block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count)
    {
        auto const bytes = count * sizeof(T);
        if (bytes < mapped_block_bytes) {
            ::operator delete(block);
        } else {
            ::munmap(block, bytes);
        }
    }
    friend bool operator==(MappedAllocator const&, MappedAllocator const&) { return true; }
    friend bool operator!=(MappedAllocator const&, MappedAllocator const&) { return false; }
};

} // namespace nox::compiler
