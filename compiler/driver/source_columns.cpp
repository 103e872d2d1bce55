/*
 * Answers column queries from an index of line starts and tabs that grows only as far as the
 * furthest position asked for. Positions at or past the scanned end extend it; earlier ones are
 * looked up by binary search.
 */
#include "compiler/driver/source_columns.hpp"

#include <algorithm>

namespace nox::compiler {

namespace {

constexpr std::uint64_t tab_width = 4;

} // namespace

void SourceColumns::reset(Byte start)
{
    start_ = start;
    scanned_ = 0;
    scan_column_ = 1;
    // Offset 0 counts as a line start, so the search in column() has an entry at or before any
    // offset.
    line_starts_.assign(1, 0);
    tabs_.clear();
}

void SourceColumns::scan_to(std::size_t offset)
{
    for (; scanned_ < offset; ++scanned_) {
        char const c = start_[static_cast<std::ptrdiff_t>(scanned_)];
        if (c == '\n' || c == '\r') {
            line_starts_.push_back(scanned_ + 1);
            scan_column_ = 1;
        } else if (c == '\t') {
            // From column 3 a tab adds 4 - 2 % 4 = 2 and leads to 5; from column 5 it adds 4 and
            // leads to 9.
            scan_column_ += tab_width - (scan_column_ - 1) % tab_width;
            tabs_.push_back({scanned_, scan_column_});
        } else {
            ++scan_column_;
        }
    }
}

std::uint64_t SourceColumns::column(Byte at)
{
    if (line_starts_.empty()) {
        reset(start_);
    }
    auto const offset = static_cast<std::size_t>(at - start_);
    if (offset >= scanned_) {
        scan_to(offset);
        return scan_column_;
    }
    std::size_t const line_start = *(std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) - 1);
    // The last tab before `at`, when it lies on `at`'s line.
    auto const tab = std::lower_bound(tabs_.begin(), tabs_.end(), offset,
                                      [](Tab const& t, std::size_t value) { return t.offset < value; });
    if (tab != tabs_.begin() && std::prev(tab)->offset >= line_start) {
        auto const& last = *std::prev(tab);
        // With "ab\tcd", the tab at offset 2 has column_after 5, so "d" at offset 4 gets 5 + (4 -
        // 2 - 1) = 6.
        return last.column_after + (offset - last.offset - 1);
    }
    return offset - line_start + 1;
}

} // namespace nox::compiler
