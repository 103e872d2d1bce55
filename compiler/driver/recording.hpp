#pragma once
// Recording diagnostics: every compile pass and the front end report problems
// through these, never by throwing. A message goes to the sink of the source
// the calling thread's Blackboard is compiling ("app" for the driver's own
// messages), echoed first on standard output when the compilation runs in
// console mode.
//
// Without a Blackboard in the calling thread's context nothing is recorded.
// A nonzero code is dropped when it has a bit outside the Blackboard's mask
// (see Blackboard::error_code_mask); code 0 is never dropped. Texts that are
// not valid UTF-8 are replaced by "Cannot display context, has invalid utf8
// characters". One process-wide mutex serializes the echo and the append of
// every thread; the mask test runs before it. A warning that the source's
// list holds already (same line, column, code and text) is counted there,
// neither listed nor echoed again.

#include "compiler/driver/diagnostics_info.hpp"

#include <string>

namespace nox::compiler {

// Records `message` followed directly by `context`, as an error with code 0
// (`code` only decides whether it is dropped).
void compiler_error(std::string message, int line, int column, std::string const& context, long code);
// True when recorded.
bool compiler_warning(std::string message, int line, int column, long code);
// Stored with code 0 (`code` only decides whether it is dropped).
void compiler_note(std::string message, int line, int column, long code);
// A context or caret line under the error before it; never dropped.
void compiler_error_marker(std::string message, int line, int column);
// An error when the Blackboard is strict, else a warning with `code`.
void compiler_strict_warning(std::string const& message, int line, int column, long code);
// Messages of the driver itself, under "app" without a position.
void application_error(std::string const& message);
void application_note(std::string const& message);
// A diagnostic recorded before for another Blackboard (a piece of a source
// parsed on another thread), recorded again as it stands for the calling
// thread's: no mask, no text check; echoed and appended (or, a warning,
// counted with its count) like the others.
void record_diagnostic(std::string const& source, DiagnosticsInfo info);

// The console echo of one diagnostic of `source`, when the current Blackboard
// is in console mode. Called by the operations above inside the mutex.
void callback_diagnostics(std::string const& source, DiagnosticsInfo const& info);

} // namespace nox::compiler
