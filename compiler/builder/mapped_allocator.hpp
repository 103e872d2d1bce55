#pragma once
// An allocator for the lexicon build's large arrays: blocks of 64 KiB or
// more are mapped pages of their own, so that their memory goes back to the
// system when they are freed (the heap keeps freed blocks below its
// adjustable threshold resident, and the build frees large arrays while it
// allocates others). With `huge`, blocks of 4 MiB or more are aligned to
// 2 MiB and asked to get huge pages: every fresh page costs a fault, and an
// array written once from start to end takes 512 times fewer. Elements are
// default-initialised (a char or int array is not zeroed first).

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace nox::compiler {

inline constexpr std::size_t mapped_block_bytes = 64 * 1024;
inline constexpr std::size_t huge_block_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t huge_page_bytes = 2 * 1024 * 1024;

namespace detail {

inline void* map_block(std::size_t bytes, bool huge)
{
    if (!huge || bytes < huge_block_bytes) {
        void* const block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return block;
    }
    // Mapped with room to align, then the parts before and after the aligned
    // block given back.
    auto const mapped = bytes + huge_page_bytes;
    void* const block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto const start = reinterpret_cast<std::uintptr_t>(block);
    auto const aligned = (start + huge_page_bytes - 1) & ~(std::uintptr_t{huge_page_bytes} - 1);
    auto const page = std::uintptr_t{4096};
    auto const end = (aligned + bytes + page - 1) & ~(page - 1);
    if (aligned > start) {
        ::munmap(block, aligned - start);
    }
    if (start + mapped > end) {
        ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
    }
    ::madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace detail

template <typename T, bool huge = false>
struct MappedAllocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = MappedAllocator<U, huge>;
    };

    MappedAllocator() = default;
    template <typename U>
    MappedAllocator(MappedAllocator<U, huge> const&)
    {}

    T* allocate(std::size_t count)
    {
        auto const bytes = count * sizeof(T);
        if (bytes < mapped_block_bytes) {
            return static_cast<T*>(::operator new(bytes));
        }
        return static_cast<T*>(detail::map_block(bytes, huge));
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
    template <typename U>
    void construct(U* at) noexcept(noexcept(U()))
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(MappedAllocator const&, MappedAllocator const&) { return true; }
    friend bool operator!=(MappedAllocator const&, MappedAllocator const&) { return false; }
};

} // namespace nox::compiler
