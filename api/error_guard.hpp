#pragma once
// The one guard around the work of every C call: no exception leaves the
// library. A caught exception is classified most derived first, its text is
// copied into the caller's error record and the call's failure value is
// returned; on success the record is left as it was.

#include "nox_exception.h"

#include <exception>
#include <utility>

namespace nox::api {

// Error classes written into nox_exception::code.
enum ErrorCode : int {
    error_library = 1,   // nox::Exception
    error_standard = 2,  // any other std::exception, or no std::exception at all
    error_runtime = 3,   // std::runtime_error, nox::FatalException included
    error_logic = 4,     // std::logic_error
    error_json_text = 5, // nox::JSONThrowException: the message is a JSON text
};

// The text recorded for an exception not derived from std::exception.
extern char const* const unknown_exception_message;

// Writes `code` and a bounded copy of `message` (zero-padded, unterminated at
// 1024 bytes or more) into `error`; nothing for a null record.
void record_error(nox_exception* error, int code, char const* message) noexcept;

// Classifies the exception in flight; must be called inside a catch block.
void record_current_exception(nox_exception* error) noexcept;

// Runs `work` and returns its value, or `failure` once the exception it
// raised is recorded. Objects the work was building must be owned by it
// (smart pointers) so that they are released on the way out.
template <typename Result, typename Work>
Result guarded(nox_exception* error, Result failure, Work&& work) noexcept
{
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        record_current_exception(error);
    }
    return failure;
}

// The same for calls that return nothing.
template <typename Work>
void guarded(nox_exception* error, Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        record_current_exception(error);
    }
}

} // namespace nox::api
