/*
 * Filters diagnostics, makes their text printable and files them in the running compilation's
 * results. The compiler functions ask recording_target for this thread's Blackboard, give up when
 * it answers null, and pass a DiagnosticsInfo to record under the Blackboard's current source
 * name. There, under one lock, a repeated warning is only counted, while anything else is echoed
 * by callback_diagnostics and then appended. A marker's echo is aligned by the entry recorded
 * before it, so an error has to be recorded ahead of its markers.
 */
#include "compiler/driver/recording.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "foundation/unicode.hpp"

#include <cstdint>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

namespace nox::compiler {

namespace {

using MessageType = DiagnosticsInfo::MessageType;

// Serializes the echo and the append of every recording, of every thread.
std::mutex diagnostics_mutex;

std::string const invalid_utf8_text = "Cannot display context, has invalid utf8 characters";
std::string const application_source = "app";
// Stands for the type of a marker's entry when the sink has none before it.
constexpr std::string_view unknown_type_name = "unknown";

// The Blackboard to record into, or null when the message is dropped: no
// compilation on this thread, or `code` has a bit outside the mask.
Blackboard* recording_target(long code)
{
    Blackboard* const blackboard = gr_ctx.blackboard();
    if (blackboard == nullptr) {
        return nullptr;
    }
    // With a mask of 0x300, code 0x100 passes but 0x500 is dropped, because its bit 0x400 is
    // outside the mask. A negative code turns into a value with its high bits set, so it passes
    // only if the mask has those too.
    auto const bits = static_cast<std::uint64_t>(code);
    if (bits != 0 && (bits & blackboard->error_code_mask) != bits) {
        return nullptr;
    }
    return blackboard;
}

std::string valid_utf8(std::string text)
{
    if (!nox::string::unicode::is_utf8(text)) {
        return invalid_utf8_text;
    }
    return text;
}

// A warning reported again at its position is counted with the first, which
// alone was echoed.
void record(std::string const& source, DiagnosticsInfo info)
{
    // The mutex is not recursive: nothing called from here on may record a diagnostic itself, or
    // the thread would lock itself out.
    std::lock_guard<std::mutex> const lock(diagnostics_mutex);
    if (results::count_again(source, info)) {
        return;
    }
    // The echo has to come before the append, which moves `info` away.
    callback_diagnostics(source, info);
    results::append(source, std::move(info));
}

} // namespace

void compiler_error(std::string message, int line, int column, std::string const& context, long code)
{
    Blackboard const* const blackboard = recording_target(code);
    if (blackboard == nullptr) {
        return;
    }
    message = valid_utf8(std::move(message));
    // The context is checked apart from the message, so that unreadable source text replaces only
    // itself and the message stays legible.
    if (!context.empty()) {
        message += nox::string::unicode::is_utf8(context) ? context : invalid_utf8_text;
    }
    record(blackboard->source_filename(), DiagnosticsInfo(MessageType::error, line, column, std::move(message), 0));
}

bool compiler_warning(std::string message, int line, int column, long code)
{
    Blackboard const* const blackboard = recording_target(code);
    if (blackboard == nullptr) {
        return false;
    }
    // The mask has tested the whole code, but the entry keeps only its low 32 bits.
    record(blackboard->source_filename(),
           DiagnosticsInfo(MessageType::warning, line, column, valid_utf8(std::move(message)),
                           static_cast<std::uint32_t>(code)));
    return true;
}

void compiler_note(std::string message, int line, int column, long code)
{
    Blackboard const* const blackboard = recording_target(code);
    if (blackboard == nullptr) {
        return;
    }
    record(blackboard->source_filename(),
           DiagnosticsInfo(MessageType::note, line, column, valid_utf8(std::move(message)), 0));
}

void compiler_error_marker(std::string message, int line, int column)
{
    Blackboard const* const blackboard = recording_target(0);
    if (blackboard == nullptr) {
        return;
    }
    record(blackboard->source_filename(),
           DiagnosticsInfo(MessageType::error_marker, line, column, valid_utf8(std::move(message)), 0));
}

void compiler_strict_warning(std::string const& message, int line, int column, long code)
{
    // The strict error passes code 0, so the mask cannot drop it, whereas the same message as a
    // warning can be masked out.
    if (get_parser_strict()) {
        compiler_error(message, line, column, "", 0);
    } else {
        compiler_warning(message, line, column, code);
    }
}

void application_error(std::string const& message)
{
    // Code 0 skips the mask test, so this asks only whether a compilation runs on this thread.
    if (recording_target(0) != nullptr) {
        record(application_source, DiagnosticsInfo(MessageType::error, -1, 0, valid_utf8(message), 0));
    }
}

void application_note(std::string const& message)
{
    if (recording_target(0) != nullptr) {
        record(application_source, DiagnosticsInfo(MessageType::note, -1, 0, valid_utf8(message), 0));
    }
}

void record_diagnostic(std::string const& source, DiagnosticsInfo info)
{
    // `info` keeps the count it was first recorded with, and count_again adds that whole count
    // when the warning is listed already.
    if (gr_ctx.blackboard() != nullptr) {
        record(source, std::move(info));
    }
}

void callback_diagnostics(std::string const& source, DiagnosticsInfo const& info)
{
    Blackboard const* const blackboard = gr_ctx.blackboard();
    if (blackboard == nullptr || blackboard->result_type != ResultType::console) {
        return;
    }
    std::ostringstream line;
    if (info.type != MessageType::error_marker) {
        // The driver's own messages have neither name nor position (line -1), so their echo starts
        // with the colon, as in ":error:text".
        if (source != application_source) {
            line << source;
        }
        line << ':';
        if (info.line >= 0) {
            line << info.line << ':' << info.column << ':';
        }
        line << diagnostic_type_to_string(info) << ':';
        if (info.code != 0) {
            line << "(0x" << std::hex << info.code << std::dec << ") ";
        }
    } else {
        // Indent the marker to where the message of the entry it belongs to
        // starts on that entry's line (printed without a code).
        std::vector<DiagnosticsInfo> const& entries = results::sink(source);
        // The marker itself is not in the list yet. Earlier markers are skipped, so several
        // markers in a row align with the same entry.
        DiagnosticsInfo const* owner = nullptr;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->type != MessageType::error_marker) {
                owner = &*it;
                break;
            }
        }
        // Without an owner the marker's own line and column are measured, with the length of
        // "unknown" for the type.
        DiagnosticsInfo const& measured = owner != nullptr ? *owner : info;
        std::size_t const indent =
            source.size() + 4 + std::to_string(measured.line).size() + std::to_string(measured.column).size() +
            (owner != nullptr ? diagnostic_type_to_string(*owner).size() : unknown_type_name.size());
        line << std::string(indent, ' ');
    }
    line << info.message << '\n';
    std::cout << line.str() << std::flush;
}

} // namespace nox::compiler
