#pragma once
// A document's tables between code-point, UTF-8 byte and UTF-16 offsets,
// built once from its text. Each table is as long as the text's byte length
// plus one and zero where no code point begins.

#include <cstdint>
#include <vector>

namespace nox {

class OffsetTable {
public:
    // Entry k: the byte offset at which code point k begins.
    std::vector<std::uint32_t> unicode_to_utf8;
    // At the byte offset where code point k begins: k.
    std::vector<std::uint32_t> utf8_to_unicode;
    // At the UTF-16 offset where a code point begins: its byte offset.
    std::vector<std::uint32_t> utf16_to_utf8;
};

// The byte offset of code point `offset`; an offset at or past the table's
// end is returned unchanged.
std::uint32_t from_unicode_2_utf8_offset(OffsetTable const* table, std::uint32_t const& offset);

} // namespace nox
