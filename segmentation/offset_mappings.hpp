#pragma once
// Offset tables between a text's UTF-8 bytes, code points and UTF-16 units.
// Annotation offsets are UTF-8 byte offsets; the break iterator works on
// UTF-16 and the public edges count code points, so these tables translate.
// Both builders decode strictly and raise the utf8:: exceptions for invalid
// input; nothing is returned then.

#include "segmentation/offset_table.hpp"

#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace nox {

// One sentence's table: for every code point, the entry at the UTF-16 length
// up to and including it holds the UTF-8 length up to and including it.
// Entry 0 is 0, other entries stay 0 (a supplementary code point fills only
// the index after its second unit). Sized to the byte length plus one.
using OffsetTable16 = std::vector<std::uint32_t>;

// Decodes [begin, end), appends every code point to `out` and returns the
// range's table; null for a range of plain ASCII, whose UTF-16 indexes are
// its byte offsets (no table of four bytes per byte then).
std::shared_ptr<OffsetTable16> get_offset_mapping_table(char const* begin, char const* end, icu::UnicodeString& out);

// The document's offset table (see OffsetTable), built in one pass over
// `length` bytes (a negative length counts as none).
std::shared_ptr<OffsetTable> generate_offset_mappings(char const* text, int length);

} // namespace nox
