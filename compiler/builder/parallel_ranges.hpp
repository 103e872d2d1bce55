#pragma once
// Work over consecutive ranges of items on threads of their own, and the
// stable pairwise merge of sorted runs that the lexicon build's sorts share.

#include "compiler/builder/mapped_allocator.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <future>
#include <iterator>
#include <utility>
#include <vector>

namespace nox::compiler {

// Runs work(first, last, part) over `count` items cut into `parts`
// consecutive ranges, each range but the first on a thread of its own. Every
// thread has ended when it returns or throws.
template <typename Work>
void for_ranges(std::size_t count, std::size_t parts, Work const& work)
{
    std::vector<std::future<void>> tasks;
    for (std::size_t part = 1; part < parts; ++part) {
        tasks.push_back(std::async(std::launch::async, [&work, count, parts, part] {
            work(count * part / parts, count * (part + 1) / parts, part);
        }));
    }
    work(0, count / parts, 0);
    for (auto& task : tasks) {
        task.get();
    }
}

// Writes one byte of every huge page of the fresh (zero) block on up to
// `threads` threads, so that their faults, slow on some systems, are taken
// side by side rather than one by one by whoever writes the block next.
inline void make_pages_present(void* block, std::size_t bytes, std::size_t threads)
{
    auto* const bytes_of = static_cast<unsigned char*>(block);
    auto const pages = bytes / huge_page_bytes;
    for_ranges(pages, std::min(std::max<std::size_t>(threads, 1), std::max<std::size_t>(pages, 1)),
               [bytes_of](std::size_t first, std::size_t last, std::size_t) {
                   for (auto page = first; page < last; ++page) {
                       bytes_of[page * huge_page_bytes] = 0;
                   }
               });
}

// Merges the sorted runs [first + bounds[i], first + bounds[i + 1]) pairwise
// and stably (an earlier run's items first among equal ones) until one run
// is left; the merges of one round on up to `parts` threads.
template <typename Iterator, typename Less>
void merge_runs(Iterator first, std::vector<std::size_t> bounds, Less const& less, std::size_t parts = 1)
{
    auto const at = [first](std::size_t offset) { return first + static_cast<std::ptrdiff_t>(offset); };
    while (bounds.size() > 2) {
        std::size_t const merges = (bounds.size() - 1) / 2;
        for_ranges(merges, std::min(merges, std::max<std::size_t>(parts, 1)),
                   [&](std::size_t from, std::size_t to, std::size_t) {
                       for (auto merge = from; merge < to; ++merge) {
                           std::inplace_merge(at(bounds[2 * merge]), at(bounds[2 * merge + 1]),
                                              at(bounds[2 * merge + 2]), less);
                       }
                   });
        std::vector<std::size_t> merged;
        for (std::size_t i = 0; i < bounds.size(); i += 2) {
            merged.push_back(bounds[i]);
        }
        if (merged.back() != bounds.back()) {
            merged.push_back(bounds.back());
        }
        bounds = std::move(merged);
    }
}

} // namespace nox::compiler
