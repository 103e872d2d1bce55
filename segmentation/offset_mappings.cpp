#include "segmentation/offset_mappings.hpp"

#include "foundation/unicode.hpp"

#include <cstdint>
#include <new>

namespace nox {

namespace {

// Appends plain ASCII bytes as as many UTF-16 units.
void append_ascii(char const* begin, char const* end, icu::UnicodeString& out)
{
    std::int32_t const start = out.length();
    auto const count = static_cast<std::int32_t>(end - begin);
    char16_t* const units = out.getBuffer(start + count);
    if (units == nullptr) {
        throw std::bad_alloc();
    }
    for (std::int32_t i = 0; i < count; ++i) {
        units[start + i] = static_cast<char16_t>(static_cast<unsigned char>(begin[i]));
    }
    out.releaseBuffer(start + count);
}

} // namespace

std::shared_ptr<OffsetTable16> get_offset_mapping_table(char const* begin, char const* end, icu::UnicodeString& out)
{
    if (begin != end && string::unicode::ascii_prefix_end(begin, end) == end) {
        append_ascii(begin, end, out);
        return nullptr;
    }
    auto table = std::make_shared<OffsetTable16>(static_cast<std::size_t>(end - begin) + 1, 0);
    if (begin == end) {
        return table;
    }
    // Every code point takes at least as many bytes as UTF-16 units: the
    // text never needs more units than bytes. The length must be read before
    // the buffer opens (an open buffer reports none).
    std::int32_t const start = out.length();
    std::int32_t length = start;
    char16_t* const units = out.getBuffer(static_cast<std::int32_t>(end - begin) + start);
    if (units == nullptr) {
        throw std::bad_alloc();
    }
    char const* it = begin;
    std::uint32_t* const entries = table->data();
    try {
        while (it != end) {
            if (static_cast<unsigned char>(*it) < 0x80) { // most text: one unit a byte
                units[length++] = static_cast<char16_t>(*it++);
                entries[length - start] = static_cast<std::uint32_t>(it - begin);
                continue;
            }
            auto const cp = static_cast<UChar32>(string::unicode::next(it, end));
            if (cp < 0x10000) {
                units[length++] = static_cast<char16_t>(cp);
            } else {
                units[length++] = U16_LEAD(cp);
                units[length++] = U16_TRAIL(cp);
            }
            entries[length - start] = static_cast<std::uint32_t>(it - begin);
        }
    } catch (...) {
        out.releaseBuffer(start); // nothing of the range is kept
        throw;
    }
    out.releaseBuffer(length);
    return table;
}

std::shared_ptr<OffsetTable> generate_offset_mappings(char const* text, int length)
{
    if (text == nullptr || length <= 0) {
        return std::make_shared<OffsetTable>();
    }
    return std::make_shared<OffsetTable>(text, static_cast<std::size_t>(length));
}

} // namespace nox
