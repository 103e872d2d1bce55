#include "document/annotation_memory.hpp"

#include <algorithm>
#include <charconv>
#include <new>
#include <system_error>

namespace nox::annotation_memory {

std::size_t free_huge_blocks(std::string_view buddyinfo)
{
    // Each line: "Node 0, zone   Normal" and the free blocks of order 0, 1,
    // ...; order 9 is 2 MB with 4 KB pages.
    constexpr std::size_t huge_order = 9;
    std::size_t blocks = 0;
    while (!buddyinfo.empty()) {
        std::size_t const line_end = std::min(buddyinfo.find('\n'), buddyinfo.size());
        std::string_view line = buddyinfo.substr(0, line_end);
        buddyinfo.remove_prefix(std::min(line_end + 1, buddyinfo.size()));
        std::size_t const zone = line.find("zone");
        if (zone == std::string_view::npos) {
            continue;
        }
        line.remove_prefix(zone + 4);
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        line.remove_prefix(std::min(line.find(' '), line.size())); // the zone's name
        for (std::size_t order = 0; !line.empty(); ++order) {
            line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
            std::size_t count = 0;
            auto const [end, error] = std::from_chars(line.data(), line.data() + line.size(), count);
            if (error != std::errc() || end == line.data()) {
                break;
            }
            line.remove_prefix(static_cast<std::size_t>(end - line.data()));
            if (order >= huge_order && order - huge_order < 32) {
                blocks += count << (order - huge_order);
            }
        }
    }
    return blocks;
}

} // namespace nox::annotation_memory

#if NOX_POOLED_ANNOTATIONS

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

namespace nox::annotation_memory {

namespace {

constexpr std::size_t chunk_bytes = std::size_t{2} << 20;
// Block sizes step by 8 bytes, the alignment every annotation type needs
// (annotation.cpp checks it): a token of 104 bytes takes 104.
constexpr std::size_t granule = 8;
constexpr std::size_t size_classes = largest_pooled / granule;
constexpr std::size_t cache_capacity = 32; // free blocks a thread keeps per size
// Blocks a thread takes at once from the chunks: a whole cache, since a
// document's making takes blocks by the thousand and each refill pays the
// lock and the walk to the chunk.
constexpr std::size_t refill_batch = cache_capacity;
// Blocks a full cache gives back at once: the oldest half, the recent ones
// stay for reuse.
constexpr std::size_t drain_batch = cache_capacity / 2;
constexpr std::size_t populate_slice = 256 * 1024;
#ifdef MADV_POPULATE_WRITE
constexpr int populate_write = MADV_POPULATE_WRITE;
#else
constexpr int populate_write = 23; // Linux 5.14 and later; refused (and so ignored) before
#endif

std::size_t class_of(std::size_t size)
{
    return (size + granule - 1) / granule - 1;
}

std::size_t block_size(std::size_t size_class)
{
    return (size_class + 1) * granule;
}

// The head of a chunk; its map of blocks in use and then its blocks follow.
// A chunk hands out its lowest free block first, found in the map: the
// blocks of one document stand in the order they were made, and taking a
// block reads no free block's memory (a list threaded through free blocks
// costs a cache miss per block once they have gone cold).
struct alignas(64) Chunk {
    Chunk* next = nullptr; // in its size's list of chunks with room
    Chunk* prev = nullptr;
    char* blocks = nullptr;       // the first block
    char* populated = nullptr;    // the pages below are present
    std::uint32_t count = 0;      // blocks of the chunk
    std::uint32_t free_count = 0; // blocks not handed out
    std::uint32_t first_word = 0; // the map's words before it have no free block
    std::uint32_t reciprocal = 0; // 2^32 / block size, rounded up: a block's index without a division
    bool listed = false;          // in its size's list

    // One bit per block, set while the block is out (in use or in a
    // thread's cache); bits past `count` stay set.
    std::uint64_t* map() { return reinterpret_cast<std::uint64_t*>(this + 1); }
    std::uint32_t index_of(void const* block) const
    {
        auto const offset = static_cast<std::uint64_t>(static_cast<char const*>(block) - blocks);
        return static_cast<std::uint32_t>((offset * reciprocal) >> 32);
    }
};

constexpr std::size_t map_words(std::size_t count)
{
    return (count + 63) / 64;
}

// The most blocks of `size` bytes that fit beside the head and their map.
constexpr std::size_t blocks_per_chunk(std::size_t size)
{
    std::size_t const room = chunk_bytes - sizeof(Chunk);
    // A block takes `size` bytes and one bit of the map: eight blocks one
    // byte more than their own. The map's last word may still not fit.
    std::size_t count = room * 8 / (size * 8 + 1);
    while (map_words(count) * 8 + count * size > room) {
        --count;
    }
    return count;
}

// A block's offset times 2^32 / size rounded up errs by less than
// offset / 2^32 from its exact index, far below one: the index comes out
// whole while offsets stay below 2^32.
static_assert(chunk_bytes < (std::size_t{1} << 32), "a block's offset fits the index computation");

Chunk* chunk_of(void* block)
{
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(chunk_bytes - 1));
}

void populate(Chunk* chunk, char const* needed);

// Lays the chunk out for blocks of `size` bytes, none out. `clean`: the map's
// memory is still zero (a chunk just mapped).
void reset(Chunk* chunk, std::size_t size, bool clean)
{
    std::size_t const count = blocks_per_chunk(size);
    std::size_t const words = map_words(count);
    chunk->count = static_cast<std::uint32_t>(count);
    chunk->free_count = chunk->count;
    chunk->first_word = 0;
    chunk->reciprocal = static_cast<std::uint32_t>(((std::uint64_t{1} << 32) + size - 1) / size);
    chunk->blocks = reinterpret_cast<char*>(chunk->map() + words);
    populate(chunk, chunk->blocks);
    std::uint64_t* const map = chunk->map();
    if (!clean) {
        std::memset(map, 0, words * sizeof(std::uint64_t));
    }
    if (count % 64 != 0) {
        map[words - 1] = ~std::uint64_t{0} << (count % 64);
    }
}

// Huge pages: a chunk faults in as one 2 MB page instead of 512 small ones.
// On a virtual machine that traps the first touch of every page this is most
// of the cost of a long document's memory. They are asked for only while the
// system has many free 2 MB blocks at hand: otherwise a huge-page fault may
// wait for the kernel to compact memory, which costs more than it saves.
constexpr std::size_t huge_blocks_wanted = 64;

bool huge_pages_at_hand()
{
#ifdef MADV_HUGEPAGE
    if (sysconf(_SC_PAGESIZE) != 4096) {
        return false;
    }
    int const file = open("/proc/buddyinfo", O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    char text[8192];
    ssize_t const got = read(file, text, sizeof text - 1);
    close(file);
    if (got <= 0) {
        return false;
    }
    return free_huge_blocks(std::string_view(text, static_cast<std::size_t>(got))) >= huge_blocks_wanted;
#else
    return false;
#endif
}

// A chunk aligned to its size, so that a block finds its chunk by masking.
Chunk* map_chunk(std::size_t size)
{
    void* const raw = mmap(nullptr, 2 * chunk_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto const start = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t const aligned = (start + chunk_bytes - 1) & ~(chunk_bytes - 1);
    if (aligned > start) {
        munmap(raw, aligned - start);
    }
    std::uintptr_t const tail = aligned + chunk_bytes;
    if (start + 2 * chunk_bytes > tail) {
        munmap(reinterpret_cast<void*>(tail), start + 2 * chunk_bytes - tail);
    }
    if (huge_pages_at_hand()) {
        madvise(reinterpret_cast<void*>(aligned), chunk_bytes, MADV_HUGEPAGE);
    }
    auto* const chunk = new (reinterpret_cast<void*>(aligned)) Chunk;
    chunk->populated = reinterpret_cast<char*>(aligned);
    reset(chunk, size, true);
    return chunk;
}

// Makes the pages up to the next slice boundary past `needed` present in one
// call instead of one fault per page. Where the system lacks the call, the
// pages fault in as they are touched.
void populate(Chunk* chunk, char const* needed)
{
    char* const chunk_end = reinterpret_cast<char*>(chunk) + chunk_bytes;
    while (chunk->populated < needed && chunk->populated < chunk_end) {
        std::size_t const length = std::min<std::size_t>(populate_slice, chunk_end - chunk->populated);
        madvise(chunk->populated, length, populate_write);
        chunk->populated += length;
    }
}

// Hands the pages of an empty chunk to the system to take back whenever it
// runs short of memory; until it does they stay in place, and the chunk's
// next use finds them present instead of faulting in zeroed ones (each fresh
// chunk costs the better part of a millisecond). False where the system
// lacks the call.
bool let_system_take(Chunk* chunk)
{
#ifdef MADV_FREE
    return madvise(chunk, chunk_bytes, MADV_FREE) == 0;
#else
    static_cast<void>(chunk);
    return false;
#endif
}

// A spare chunk laid out anew for blocks of `size` bytes: the system may have
// taken any of its pages (the head's too), which then read as zeros.
Chunk* revive(Chunk* spare, std::size_t size)
{
    auto* const chunk = new (static_cast<void*>(spare)) Chunk;
    // Pages the system took fault in afresh; slices made present again cost
    // little where it took none.
    chunk->populated = reinterpret_cast<char*>(chunk);
    reset(chunk, size, false);
    return chunk;
}

struct SizeClass {
    Chunk* with_room = nullptr; // chunks with blocks to hand out
};

struct Pool {
    std::mutex lock;
    SizeClass sizes[size_classes];
    Chunk* empty = nullptr; // chunks with no blocks out, linked by `next`
    std::size_t empty_count = 0;
    // Empty chunks past the reserve whose pages the system may take back
    // (and then reads as zeros, their heads included): listed here, not
    // through their heads. The last one in is the first one out, as the
    // most likely to have kept its pages.
    Chunk* spares[spare_chunks] = {};
    std::size_t spare_count = 0;
    std::size_t chunks = 0;
    std::size_t out = 0; // blocks handed out of all chunks
};

Pool* make_pool();

// Never destroyed: blocks may be given back while static objects are
// destroyed.
Pool& pool()
{
    static Pool* const instance = make_pool();
    return *instance;
}

// A fork while another thread holds the lock would leave it locked for good
// in the child: the lock is taken around every fork, so that the child
// starts with the pool in a consistent state. The blocks other threads had
// cached stay counted as out in the child.
void lock_before_fork()
{
    pool().lock.lock();
}

void unlock_after_fork()
{
    pool().lock.unlock();
}

Pool* make_pool()
{
    auto* const made = new Pool;
    if (pthread_atfork(lock_before_fork, unlock_after_fork, unlock_after_fork) != 0) {
        throw std::bad_alloc();
    }
    return made;
}

void link(SizeClass& size, Chunk* chunk)
{
    chunk->prev = nullptr;
    chunk->next = size.with_room;
    if (size.with_room != nullptr) {
        size.with_room->prev = chunk;
    }
    size.with_room = chunk;
    chunk->listed = true;
}

void unlink(SizeClass& size, Chunk* chunk)
{
    (chunk->prev != nullptr ? chunk->prev->next : size.with_room) = chunk->next;
    if (chunk->next != nullptr) {
        chunk->next->prev = chunk->prev;
    }
    chunk->next = nullptr;
    chunk->prev = nullptr;
    chunk->listed = false;
}

// Hands out up to `wanted` blocks (at least one) into `out`, lowest first;
// the lock is held.
std::size_t take(Pool& pool, std::size_t size_class, void** out, std::size_t wanted)
{
    SizeClass& size = pool.sizes[size_class];
    std::size_t const bytes = block_size(size_class);
    std::size_t got = 0;
    while (got < wanted) {
        Chunk* chunk = size.with_room;
        if (chunk == nullptr) {
            if (got > 0) {
                break; // enough for now without a new chunk
            }
            if (pool.empty != nullptr) {
                chunk = std::exchange(pool.empty, pool.empty->next);
                --pool.empty_count;
                reset(chunk, bytes, false);
            } else if (pool.spare_count > 0) {
                chunk = revive(pool.spares[--pool.spare_count], bytes);
            } else {
                chunk = map_chunk(bytes);
                ++pool.chunks;
            }
            link(size, chunk);
        }
        std::uint64_t* const map = chunk->map();
        std::uint32_t word = chunk->first_word;
        while (got < wanted && chunk->free_count > 0) {
            while (map[word] == ~std::uint64_t{0}) {
                ++word; // a free block lies ahead: free_count is not 0
            }
            std::uint64_t bits = map[word];
            do {
                auto const bit = static_cast<std::uint32_t>(__builtin_ctzll(~bits));
                bits |= std::uint64_t{1} << bit;
                out[got++] = chunk->blocks + (std::size_t{word} * 64 + bit) * bytes;
                --chunk->free_count;
            } while (got < wanted && bits != ~std::uint64_t{0});
            map[word] = bits;
        }
        chunk->first_word = word;
        populate(chunk, static_cast<char*>(out[got - 1]) + bytes);
        if (chunk->free_count == 0) {
            unlink(size, chunk);
        }
    }
    pool.out += got;
    return got;
}

// Takes back `run` blocks of one word of `chunk`'s map (their `bits`) and
// files the chunk as its free blocks say: listed for its size while some
// are in use, else kept empty or unmapped. The lock is held.
void take_back(Pool& pool, SizeClass& size, Chunk* chunk, std::uint32_t word, std::uint64_t bits, std::uint32_t run)
{
    chunk->map()[word] &= ~bits;
    chunk->first_word = std::min(chunk->first_word, word);
    pool.out -= run;
    chunk->free_count += run;
    if (chunk->free_count < chunk->count) {
        if (!chunk->listed) {
            link(size, chunk);
        }
        return;
    }
    if (chunk->listed) {
        unlink(size, chunk);
    }
    if (pool.empty_count < reserve_chunks) {
        // Kept as it is, pages and all, for the next blocks of any size: the
        // reserve spares the next document that many chunks' page faults.
        chunk->next = pool.empty;
        pool.empty = chunk;
        ++pool.empty_count;
        return;
    }
    if (pool.spare_count < spare_chunks && let_system_take(chunk)) {
        pool.spares[pool.spare_count++] = chunk;
        return;
    }
    // Past both the memory of a long document goes back to the host.
    munmap(chunk, chunk_bytes);
    --pool.chunks;
}

// Takes a block back into its chunk; the lock is held.
void give_back(Pool& pool, std::size_t size_class, void* block)
{
    Chunk* const chunk = chunk_of(block);
    std::uint32_t const index = chunk->index_of(block);
    take_back(pool, pool.sizes[size_class], chunk, index / 64, std::uint64_t{1} << (index % 64), 1);
}

// Takes back `count` blocks of one size into their chunks; the lock is held.
// A thread gives back blocks in the order it released them, and a
// document's blocks were handed out lowest first, so neighbours mostly share
// a word of their chunk's map: each run of them in one word costs one update
// of the map and of the counts, as give_back would leave them.
void give_back_many(Pool& pool, std::size_t size_class, void* const* blocks, std::size_t count)
{
    SizeClass& size = pool.sizes[size_class];
    std::size_t next = 0;
    while (next < count) {
        Chunk* const chunk = chunk_of(blocks[next]);
        std::uint32_t const index = chunk->index_of(blocks[next]);
        std::uint32_t const word = index / 64;
        std::uint64_t bits = std::uint64_t{1} << (index % 64);
        std::uint32_t run = 1;
        for (++next; next < count && chunk_of(blocks[next]) == chunk; ++next) {
            std::uint32_t const other = chunk->index_of(blocks[next]);
            if (other / 64 != word) {
                break;
            }
            bits |= std::uint64_t{1} << (other % 64);
            ++run;
        }
        take_back(pool, size, chunk, word, bits, run);
    }
}

// A thread's free blocks. Trivially destructible, so that it stays readable
// while the thread's other objects are destroyed; CacheFlush returns its
// blocks when the thread ends.
struct Cache {
    void* blocks[size_classes][cache_capacity];
    std::uint32_t count[size_classes];
    // A size's blocks below this count are kept without a further look:
    // cache_capacity once armed, 0 before and once closed.
    std::uint32_t room;
    bool armed;  // the flush at thread exit is registered
    bool closed; // flushed: blocks go straight to their chunks
};

thread_local Cache cache;

struct CacheFlush {
    CacheFlush() { cache.armed = true; }
    ~CacheFlush()
    {
        Pool& shared = pool();
        std::lock_guard<std::mutex> const guard(shared.lock);
        for (std::size_t size_class = 0; size_class < size_classes; ++size_class) {
            while (cache.count[size_class] > 0) {
                give_back(shared, size_class, cache.blocks[size_class][--cache.count[size_class]]);
            }
        }
        cache.closed = true;
        cache.room = 0;
    }
};

thread_local CacheFlush flush_at_exit;

void arm(Cache& own)
{
    if (!own.armed) {
        static_cast<void>(&flush_at_exit); // constructs it, which registers its destruction
    }
}

// The paths that take the pool's lock, kept out of line so that the common
// paths (a block from or into the thread's cache) save and restore no
// registers: a document's release gives back millions of blocks.
[[gnu::noinline]] void* refill_and_take(Cache& own, std::size_t size_class)
{
    Pool& shared = pool();
    if (own.closed) {
        void* block = nullptr;
        std::lock_guard<std::mutex> const guard(shared.lock);
        take(shared, size_class, &block, 1);
        return block;
    }
    arm(own);
    own.room = cache_capacity;
    std::lock_guard<std::mutex> const guard(shared.lock);
    void** const blocks = own.blocks[size_class];
    std::size_t const got = take(shared, size_class, blocks, refill_batch);
    // The cache hands out from its top: the lowest block goes last into it.
    std::reverse(blocks, blocks + got);
    own.count[size_class] = static_cast<std::uint32_t>(got);
    return blocks[--own.count[size_class]];
}

[[gnu::noinline]] void drain_and_keep(Cache& own, std::size_t size_class, void* block) noexcept
{
    void** const blocks = own.blocks[size_class];
    if (own.closed || own.count[size_class] == cache_capacity) {
        Pool& shared = pool();
        std::lock_guard<std::mutex> const guard(shared.lock);
        if (own.closed) {
            give_back(shared, size_class, block);
            return;
        }
        // The oldest half goes back; the recent blocks stay for reuse.
        give_back_many(shared, size_class, blocks, drain_batch);
        std::memmove(blocks, blocks + drain_batch, (cache_capacity - drain_batch) * sizeof(void*));
        own.count[size_class] -= drain_batch;
    }
    arm(own);
    own.room = cache_capacity;
    blocks[own.count[size_class]++] = block;
}

} // namespace

void* allocate(std::size_t size)
{
    if (size == 0 || size > largest_pooled) {
        return ::operator new(size);
    }
    std::size_t const size_class = class_of(size);
    Cache& own = cache;
    if (own.count[size_class] == 0) {
        return refill_and_take(own, size_class);
    }
    return own.blocks[size_class][--own.count[size_class]];
}

void release(void* block, std::size_t size) noexcept
{
    // Size 0 wraps round to a class past every pooled one, as it should.
    std::size_t const size_class = class_of(size);
    if (size_class >= size_classes || block == nullptr) {
        ::operator delete(block);
        return;
    }
    Cache& own = cache;
    std::uint32_t const count = own.count[size_class];
    if (count >= own.room) {
        drain_and_keep(own, size_class, block);
        return;
    }
    own.blocks[size_class][count] = block;
    own.count[size_class] = count + 1;
}

std::size_t chunks_held()
{
    Pool& shared = pool();
    std::lock_guard<std::mutex> const guard(shared.lock);
    return shared.chunks;
}

std::size_t blocks_out()
{
    Pool& shared = pool();
    std::lock_guard<std::mutex> const guard(shared.lock);
    return shared.out;
}

std::size_t spare_chunks_held()
{
    Pool& shared = pool();
    std::lock_guard<std::mutex> const guard(shared.lock);
    return shared.spare_count;
}

void take_spare_pages()
{
    Pool& shared = pool();
    std::lock_guard<std::mutex> const guard(shared.lock);
    for (std::size_t i = 0; i < shared.spare_count; ++i) {
        madvise(shared.spares[i], chunk_bytes, MADV_DONTNEED);
    }
}

} // namespace nox::annotation_memory

#else

namespace nox::annotation_memory {

void* allocate(std::size_t size)
{
    return ::operator new(size);
}

void release(void* block, std::size_t /*size*/) noexcept
{
    ::operator delete(block);
}

std::size_t chunks_held()
{
    return 0;
}

std::size_t blocks_out()
{
    return 0;
}

std::size_t spare_chunks_held()
{
    return 0;
}

void take_spare_pages() {}

} // namespace nox::annotation_memory

#endif
