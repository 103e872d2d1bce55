#pragma once
// One message recorded about a rule source (or about the compilation itself)
// and the names of its types as they appear in the compile answer and on the
// console.

#include <cstdint>
#include <string>
#include <utility>

namespace nox::compiler {

struct DiagnosticsInfo {
    enum class MessageType : std::uint32_t {
        error = 0,
        warning = 1,
        note = 2,
        error_marker = 3, // a context or caret line that belongs to the error before it
    };

    DiagnosticsInfo(MessageType type, std::int32_t line, std::int32_t column, std::string message, std::uint32_t code)
        : type(type), line(line), column(column), message(std::move(message)), code(code)
    {}

    MessageType type;
    std::int32_t line; // -1: the message has no position
    std::int32_t column;
    std::string message; // UTF-8
    std::uint32_t code;  // one bit of the diagnostic codes; 0 for none
    // How often the compilation reported it: a warning reported again at
    // its position with its code and text is counted here, not listed again
    // (a rule built of a definition that doubles a group reports the group's
    // warning once per copy). Stops at the largest value.
    std::uint32_t count = 1;
};

// "error", "warning", "error_marker", and "note" for every other value.
std::string const& diagnostic_type_to_string(DiagnosticsInfo const& info);

// The text as the answer shows it: the message, followed by " (reported N
// times)" when it was reported N > 1 times.
std::string shown_message(DiagnosticsInfo const& info);

} // namespace nox::compiler
