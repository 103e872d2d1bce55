/*
 * Formats a label value as text with snprintf and a stack buffer.
 */
#include "compiler/builder/rule_labels.hpp"

#include <cstdio>

namespace nox::compiler::detail {

std::string make_string_id(std::uint32_t const& value)
{
    // The longest text, "0xffffffff", needs 11 bytes with its terminator.
    char text[16];
    auto const length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return std::string(text, static_cast<std::size_t>(length));
}

} // namespace nox::compiler::detail
