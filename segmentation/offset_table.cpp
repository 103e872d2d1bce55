#include "segmentation/offset_table.hpp"

namespace nox {

std::uint32_t from_unicode_2_utf8_offset(OffsetTable const* table, std::uint32_t const& offset)
{
    if (offset >= table->unicode_to_utf8.size()) {
        return offset;
    }
    return table->unicode_to_utf8[offset];
}

} // namespace nox
