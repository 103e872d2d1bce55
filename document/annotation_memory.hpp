#pragma once
// Memory for annotations. A long document holds millions of small annotations
// of a few sizes (a 2 MB run of punctuation makes two million tokens); from
// the general heap each costs a header, and new memory costs one page fault
// per 4 KB. Here blocks of one size come from 2 MB chunks aligned to their
// size (one huge page each while the system has them free at hand), whose
// pages are made present 256 KB at a time in one call, through a
// per-thread cache of free blocks, so that most allocations and releases take
// no lock. A chunk hands out its lowest free block first, so that a document
// made after another one was released still lies in memory in the order it
// was made. A block may be released on any thread. Chunks whose blocks are
// all free again are kept, pages and all, for reuse by any size, up to 32 MB
// of them. Past that up to 64 MB more stay mapped as spares whose pages the
// system may take back whenever it runs short (madvise MADV_FREE): a stream
// of long documents reuses them without faulting in fresh pages, and an idle
// process holds them only while the host has memory to spare. Past both they
// go back to the system. The pool's lock is taken around fork(), so that a
// child can go on analysing.
//
// Builds with AddressSanitizer take every block from the general heap, so
// that the sanitizer still sees each annotation's use and release.

#include <cstddef>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define NOX_POOLED_ANNOTATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NOX_POOLED_ANNOTATIONS 0
#endif
#endif
#ifndef NOX_POOLED_ANNOTATIONS
#define NOX_POOLED_ANNOTATIONS 1
#endif

namespace nox::annotation_memory {

// False in sanitizer builds, where every block comes from the general heap.
inline constexpr bool pooled = NOX_POOLED_ANNOTATIONS != 0;

// Blocks above this size come from the general heap.
inline constexpr std::size_t largest_pooled = 256;

// Empty chunks (2 MB each) kept for reuse, pages and all.
inline constexpr std::size_t reserve_chunks = 16;

// Empty chunks past the reserve kept mapped, their pages left for the system
// to take back; past these they are unmapped.
inline constexpr std::size_t spare_chunks = 32;

// A block of at least `size` bytes, aligned for any annotation; throws
// std::bad_alloc when the system has no memory.
void* allocate(std::size_t size);

// Gives back a block that allocate(size) returned, with the same size.
void release(void* block, std::size_t size) noexcept;

// Chunks the pool holds now, empty ones included (0 in sanitizer builds).
std::size_t chunks_held();

// Blocks handed out of the chunks: in use or in a thread's cache (0 in
// sanitizer builds).
std::size_t blocks_out();

// Spare chunks held now: empty, past the reserve (0 in sanitizer builds).
std::size_t spare_chunks_held();

// Takes the spare chunks' pages now, as the system may at any time (they
// then read as zeros, the chunks' heads included): for tests.
void take_spare_pages();

// The free memory in blocks of 2 MB or more that a /proc/buddyinfo text
// lists, in 2 MB blocks (4 KB pages). Chunks get huge pages only while many
// are free.
std::size_t free_huge_blocks(std::string_view buddyinfo);

} // namespace nox::annotation_memory
