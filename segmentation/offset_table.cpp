#include "segmentation/offset_table.hpp"

#include "foundation/unicode.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace nox {

namespace {

// The index of the last wide code point whose `field` is at most `value`;
// none when the first is past it already.
template <typename Items, typename Field>
std::optional<std::size_t> last_at_most(Items const& wide, std::size_t value, Field field)
{
    auto const after = std::upper_bound(wide.begin(), wide.end(), value,
                                        [field](std::size_t v, auto const& item) { return v < item.*field; });
    if (after == wide.begin()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(after - wide.begin()) - 1;
}

} // namespace

OffsetTable::OffsetTable(char const* text, std::size_t length)
{
    char const* it = text;
    char const* const end = text + length;
    while (it != end) {
        // ASCII: one code point and one UTF-16 unit a byte.
        char const* const plain_end = string::unicode::ascii_prefix_end(it, end);
        auto const ascii = static_cast<std::uint32_t>(plain_end - it);
        code_points_ += ascii;
        units_ += ascii;
        it = plain_end;
        if (it == end) {
            break;
        }
        auto const byte = static_cast<std::uint32_t>(it - text);
        std::uint32_t const cp = string::unicode::next(it, end);
        wide_.push_back(Wide{byte, code_points_, units_});
        ++code_points_;
        units_ += cp < 0x10000 ? 1 : 2;
    }
    bytes_ = static_cast<std::uint32_t>(length);
    wide_.shrink_to_fit();
}

std::uint32_t OffsetTable::width(std::size_t index) const
{
    // Between two wide code points only ASCII: the bytes up to the next one
    // beyond the code points up to it are this one's.
    Wide const& at = wide_[index];
    std::uint32_t const next_byte = index + 1 < wide_.size() ? wide_[index + 1].byte : bytes_;
    std::uint32_t const next_code_point = index + 1 < wide_.size() ? wide_[index + 1].code_point : code_points_;
    return next_byte - at.byte - (next_code_point - at.code_point - 1);
}

void OffsetTable::check(std::size_t index) const
{
    if (index >= size()) {
        throw std::out_of_range("offset past the document's offset table");
    }
}

std::uint32_t OffsetTable::extent(std::size_t index, std::uint32_t Wide::*axis) const
{
    if (axis == &Wide::byte) {
        return width(index);
    }
    if (axis == &Wide::unit) {
        return width(index) == 4 ? 2 : 1;
    }
    return 1;
}

std::uint32_t OffsetTable::translate(std::size_t value, std::uint32_t Wide::*from, std::uint32_t Wide::*to,
                                     std::uint32_t from_total) const
{
    check(value);
    if (value > from_total) {
        return 0; // past the text's end in that measure
    }
    std::optional<std::size_t> const index = last_at_most(wide_, value, from);
    if (!index) {
        return static_cast<std::uint32_t>(value); // only ASCII before
    }
    Wide const& wide = wide_[*index];
    if (value == wide.*from) {
        return wide.*to;
    }
    std::uint32_t const from_end = wide.*from + extent(*index, from);
    if (value < from_end) {
        return 0; // inside the code point
    }
    // ASCII from the wide code point's end on: one step in each measure.
    return static_cast<std::uint32_t>(wide.*to + extent(*index, to) + (value - from_end));
}

std::uint32_t OffsetTable::unicode_to_utf8(std::size_t k) const
{
    return translate(k, &Wide::code_point, &Wide::byte, code_points_);
}

std::uint32_t OffsetTable::utf8_to_unicode(std::size_t byte) const
{
    return translate(byte, &Wide::byte, &Wide::code_point, bytes_);
}

std::uint32_t OffsetTable::utf16_to_utf8(std::size_t unit) const
{
    return translate(unit, &Wide::unit, &Wide::byte, units_);
}

std::uint32_t from_unicode_2_utf8_offset(OffsetTable const* table, std::uint32_t const& offset)
{
    if (offset <= table->code_points()) {
        return table->unicode_to_utf8(offset);
    }
    return static_cast<std::uint32_t>(std::max<std::size_t>(offset, table->size()));
}

} // namespace nox
