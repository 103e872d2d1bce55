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
// is left; the merges of one round on up to `parts` threads (on more than
// one, through a buffer, and a round of fewer merges than threads cuts each
// merge into pieces at an item of the first run and where the second run
// reaches it, merged side by side).
template <typename Iterator, typename Less>
void merge_runs(Iterator first, std::vector<std::size_t> bounds, Less const& less, std::size_t parts = 1)
{
    using Value = typename std::iterator_traits<Iterator>::value_type;
    constexpr std::size_t min_piece = std::size_t{1} << 15;
    auto const at = [first](std::size_t offset) { return first + static_cast<std::ptrdiff_t>(offset); };
    // Mapped: its pages go back to the system when it is freed.
    std::vector<Value, MappedAllocator<Value>> buffer;
    struct Piece {
        std::size_t first1, last1, first2, last2;
    };
    while (bounds.size() > 2) {
        std::size_t const merges = (bounds.size() - 1) / 2;
        auto const pieces = std::max<std::size_t>(
            std::min(std::max<std::size_t>(parts, 1) / merges, (bounds.back() - bounds.front()) / merges / min_piece),
            1);
        if (parts <= 1) {
            for_ranges(merges, std::min(merges, std::max<std::size_t>(parts, 1)),
                       [&](std::size_t from, std::size_t to, std::size_t) {
                           for (auto merge = from; merge < to; ++merge) {
                               std::inplace_merge(at(bounds[2 * merge]), at(bounds[2 * merge + 1]),
                                                  at(bounds[2 * merge + 2]), less);
                           }
                       });
        } else {
            // Merged by pieces into the buffer also when each merge is one
            // piece: an in-place merge would take a buffer of its own on
            // each thread, whose heap keeps it.
            std::vector<Piece> cut;
            for (std::size_t merge = 0; merge < merges; ++merge) {
                auto const begin = bounds[2 * merge];
                auto const middle = bounds[2 * merge + 1];
                auto const end = bounds[2 * merge + 2];
                auto previous1 = begin;
                auto previous2 = middle;
                for (std::size_t piece = 1; piece <= pieces; ++piece) {
                    auto split1 = middle;
                    auto split2 = end;
                    if (piece < pieces) {
                        split1 = begin + (middle - begin) * piece / pieces;
                        split2 =
                            static_cast<std::size_t>(std::lower_bound(at(middle), at(end), *at(split1), less) - first);
                        split2 = std::max(split2, previous2);
                    }
                    cut.push_back({previous1, split1, previous2, split2});
                    previous1 = split1;
                    previous2 = split2;
                }
            }
            buffer.resize(bounds.back());
            auto const threads = std::min(cut.size(), parts);
            for_ranges(cut.size(), threads, [&](std::size_t from, std::size_t to, std::size_t) {
                for (auto index = from; index < to; ++index) {
                    auto const& piece = cut[index];
                    auto const out = piece.first1 + (piece.first2 - bounds[2 * (index / pieces) + 1]);
                    std::merge(std::make_move_iterator(at(piece.first1)), std::make_move_iterator(at(piece.last1)),
                               std::make_move_iterator(at(piece.first2)), std::make_move_iterator(at(piece.last2)),
                               buffer.begin() + static_cast<std::ptrdiff_t>(out), less);
                }
            });
            for_ranges(cut.size(), threads, [&](std::size_t from, std::size_t to, std::size_t) {
                for (auto index = from; index < to; ++index) {
                    auto const& piece = cut[index];
                    auto const out = piece.first1 + (piece.first2 - bounds[2 * (index / pieces) + 1]);
                    auto const size = (piece.last1 - piece.first1) + (piece.last2 - piece.first2);
                    std::move(buffer.begin() + static_cast<std::ptrdiff_t>(out),
                              buffer.begin() + static_cast<std::ptrdiff_t>(out + size), at(out));
                }
            });
        }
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
