#pragma once
// The column of a position in the source a thread parses. A message may be
// made for any literal of a line megabytes long (a rule written on one line,
// a variable substituted many times over): walking from the line's start for
// each would make a compilation quadratic in the line's length. The line
// starts and tabs are indexed once, as far as positions were asked for, so
// that each column is found by a binary search.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nox::compiler {

class SourceColumns {
public:
    using Byte = std::string::const_iterator;

    // Forgets the index; positions are counted from `start` on.
    void reset(Byte start);

    // Bytes from the start of `at`'s line (not before the start given to
    // reset) plus 1, a tab advancing to the next of the columns 1, 5, 9, ...
    // A line ends after each CR and LF. `at` must lie in the source at or
    // after its start; the source is read up to `at`.
    std::uint64_t column(Byte at);

private:
    struct Tab {
        std::size_t offset;
        std::uint64_t column_after;
    };

    void scan_to(std::size_t offset);

    Byte start_{};
    std::size_t scanned_ = 0;
    std::uint64_t scan_column_ = 1; // the column of the byte at scanned_
    std::vector<std::size_t> line_starts_;
    std::vector<Tab> tabs_;
};

} // namespace nox::compiler
