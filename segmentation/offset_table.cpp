#include "segmentation/offset_table.hpp"

#include "foundation/unicode.hpp"

#include <algorithm>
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
        if (static_cast<unsigned char>(*it) < 0x80) {
            ++it;
            ++code_points_;
            ++units_;
            continue;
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

std::uint32_t OffsetTable::unicode_to_utf8(std::size_t k) const
{
    check(k);
    if (k > code_points_) {
        return 0;
    }
    std::optional<std::size_t> const index = last_at_most(wide_, k, &Wide::code_point);
    if (!index) {
        return static_cast<std::uint32_t>(k);
    }
    Wide const& wide = wide_[*index];
    if (k == wide.code_point) {
        return wide.byte;
    }
    return static_cast<std::uint32_t>(wide.byte + width(*index) + (k - wide.code_point - 1));
}

std::uint32_t OffsetTable::utf8_to_unicode(std::size_t byte) const
{
    check(byte);
    std::optional<std::size_t> const index = last_at_most(wide_, byte, &Wide::byte);
    if (!index) {
        return static_cast<std::uint32_t>(byte);
    }
    Wide const& wide = wide_[*index];
    if (byte == wide.byte) {
        return wide.code_point;
    }
    std::uint32_t const wide_end = wide.byte + width(*index);
    if (byte < wide_end) {
        return 0; // inside the code point
    }
    return static_cast<std::uint32_t>(wide.code_point + 1 + (byte - wide_end));
}

std::uint32_t OffsetTable::utf16_to_utf8(std::size_t unit) const
{
    check(unit);
    if (unit > units_) {
        return 0;
    }
    std::optional<std::size_t> const index = last_at_most(wide_, unit, &Wide::unit);
    if (!index) {
        return static_cast<std::uint32_t>(unit);
    }
    Wide const& wide = wide_[*index];
    if (unit == wide.unit) {
        return wide.byte;
    }
    std::uint32_t const bytes = width(*index);
    std::uint32_t const units = bytes == 4 ? 2 : 1;
    if (unit < wide.unit + units) {
        return 0; // between the two units of a surrogate pair
    }
    return static_cast<std::uint32_t>(wide.byte + bytes + (unit - wide.unit - units));
}

std::uint32_t from_unicode_2_utf8_offset(OffsetTable const* table, std::uint32_t const& offset)
{
    if (offset >= table->size()) {
        return offset;
    }
    return table->unicode_to_utf8(offset);
}

} // namespace nox
