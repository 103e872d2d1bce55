#pragma once
// A document's mapping between code-point, UTF-8 byte and UTF-16 offsets,
// built once from its text. It answers as three tables would, each as long
// as the text's byte length plus one and zero where no code point begins,
// but holds one entry per code point outside ASCII only (none for an ASCII
// text): between two such code points every byte is a code point and a
// UTF-16 unit of its own.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nox {

class OffsetTable {
public:
    // The table of an empty text.
    OffsetTable() = default;
    // Decodes the text strictly; raises the utf8:: exceptions for invalid
    // input.
    OffsetTable(char const* text, std::size_t length);

    // Entries in each of the three tables: the byte length plus one.
    std::size_t size() const { return std::size_t{bytes_} + 1; }
    // The text's length in code points.
    std::size_t code_points() const { return code_points_; }

    // Each raises std::out_of_range for an index at or past size().
    // The byte offset at which code point k begins.
    std::uint32_t unicode_to_utf8(std::size_t k) const;
    // At the byte offset where code point k begins: k.
    std::uint32_t utf8_to_unicode(std::size_t byte) const;
    // At the UTF-16 offset where a code point begins: its byte offset.
    std::uint32_t utf16_to_utf8(std::size_t unit) const;

private:
    // A code point outside ASCII: where it begins in bytes, code points and
    // UTF-16 units.
    struct Wide {
        std::uint32_t byte;
        std::uint32_t code_point;
        std::uint32_t unit;
    };

    // Bytes of the wide code point at `index`.
    std::uint32_t width(std::size_t index) const;
    // Its length in the measure of `axis` (bytes, code points or units).
    std::uint32_t extent(std::size_t index, std::uint32_t Wide::*axis) const;
    // An offset in the measure of `from` (whose text length is `from_total`)
    // in that of `to`.
    std::uint32_t translate(std::size_t value, std::uint32_t Wide::*from, std::uint32_t Wide::*to,
                            std::uint32_t from_total) const;
    void check(std::size_t index) const;

    std::uint32_t bytes_ = 0;
    std::uint32_t code_points_ = 0;
    std::uint32_t units_ = 0;
    std::vector<Wide> wide_;
};

// The byte offset of code point `offset`. An offset past the last code point
// is past the text: one within the table (whose entry there is the zero
// fill, which would read as the text's start) answers the first byte offset
// past the text, the table's size; one at or past the table's end is
// returned unchanged. So the answer never falls inside the text and never
// decreases as `offset` grows.
std::uint32_t from_unicode_2_utf8_offset(OffsetTable const* table, std::uint32_t const& offset);

} // namespace nox
