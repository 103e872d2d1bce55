#pragma once
// How OpenFst's failures reach the library's callers.
//
// Debian's OpenFst logs through an inline class of its own that writes to
// standard error and ends the process on a fatal message, and it offers no
// hook to replace it. The library therefore switches OpenFst's fatal errors
// off when it loads (OpenFst then marks the failed network with its error
// property and goes on), tests the error property of every network an
// operation hands back, and raises AFSTException for a failed one.

#include <sstream>
#include <stdexcept>
#include <string>

namespace nox::afst {

// A failed OpenFst operation. The text is a whole log line: the severity
// word, ": ", the message, and one line feed.
class AFSTException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One log line under construction (the library's own; not OpenFst's global
// ::LogMessage). The line ends with the object: a "FATAL" line (exact,
// case-sensitive) is thrown as AFSTException, every other line is dropped.
//     LogMessage("FATAL").stream() << "Determinize: " << why;
class LogMessage {
public:
    explicit LogMessage(std::string const& severity);
    ~LogMessage() noexcept(false);
    LogMessage(LogMessage const&) = delete;
    LogMessage& operator=(LogMessage const&) = delete;

    std::ostringstream& stream() { return stream_; }

private:
    std::ostringstream stream_;
    bool fatal_;
};

// Puts OpenFst's process-wide flags into the state the library relies on:
// fst_error_fatal off (no OpenFst error ends the process), fst_compat_symbols
// off (the builder's networks carry snapshots of growing tables, which must
// not count as incompatible), fst_align off. Runs its body once per process,
// safely from any thread and from other units' static initialisers; the
// library calls it while loading and again from every entry point.
void apply_openfst_settings();

// Raises AFSTException for an operation whose result OpenFst marked as
// failed: "FATAL: <operation>: <reason>\n".
[[noreturn]] void raise_openfst_failure(std::string const& operation, std::string const& reason);

} // namespace nox::afst
