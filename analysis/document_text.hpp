#pragma once
// The limit on one document's text: offsets and the offset tables are 32-bit
// and the tables are built with an int length, so a text must stay below
// 2 GiB.

#include <cstdint>

namespace nox {

constexpr std::uint64_t max_text_length = 0x7fffffffU;

// Throws nox::Exception for a text longer than max_text_length bytes.
void check_text_length(std::uint64_t length);

} // namespace nox
