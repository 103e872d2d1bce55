/*
 * Renders a diagnostic's type and its message with the repeat count as text, leaving the
 * diagnostic itself unchanged.
 */
#include "compiler/driver/diagnostics_info.hpp"

namespace nox::compiler {

namespace {

// Callers receive references to these strings, so they must outlive the call that returns them.
std::string const error_name = "error";
std::string const warning_name = "warning";
std::string const note_name = "note";
std::string const error_marker_name = "error_marker";

} // namespace

std::string const& diagnostic_type_to_string(DiagnosticsInfo const& info)
{
    switch (info.type) {
    case DiagnosticsInfo::MessageType::error:
        return error_name;
    case DiagnosticsInfo::MessageType::warning:
        return warning_name;
    case DiagnosticsInfo::MessageType::error_marker:
        return error_marker_name;
    default:
        return note_name;
    }
}

std::string shown_message(DiagnosticsInfo const& info)
{
    if (info.count <= 1) {
        return info.message;
    }
    // A count of 3 turns "x" into "x (reported 3 times)".
    return info.message + " (reported " + std::to_string(info.count) + " times)";
}

} // namespace nox::compiler
