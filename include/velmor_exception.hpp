#ifndef VELMOR_EXCEPTION_HPP
#define VELMOR_EXCEPTION_HPP
// The exceptions of the class wrapper and the mapping from an error record to
// them. Header-only: hosts and plug-ins need no symbol of the library for it.

#include "nox_exception.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmor::common {

// Raised for error code 1.
class Exception : public std::runtime_error {
public:
    explicit Exception(std::string const& message) : std::runtime_error(message) {}
};

// Raised for error code 5; the message is a JSON object text with the keys
// "name", "exception_type" and "exception_msg".
class JsonException : public Exception {
public:
    explicit JsonException(std::string const& message) : Exception(message) {}
};

// The record's message: up to its first NUL, and never more than the 1024
// bytes of the record, so an unterminated message is not read past its end.
inline std::string error_message(nox_exception const& error)
{
    void const* const end = std::memchr(error.message, '\0', sizeof error.message);
    std::size_t const size =
        end != nullptr ? static_cast<std::size_t>(static_cast<char const*>(end) - error.message) : sizeof error.message;
    return std::string(error.message, size);
}

// Throws the exception of the record's code: 1 Exception, 2 and 3
// std::runtime_error, 4 std::logic_error, 5 JsonException, each carrying the
// message. 0 and every other code (compared unsigned, so negative codes too)
// raise nothing.
inline void handle_exception(nox_exception const& error)
{
    switch (static_cast<std::uint32_t>(error.code)) {
    case 1:
        throw Exception(error_message(error));
    case 2:
    case 3:
        throw std::runtime_error(error_message(error));
    case 4:
        throw std::logic_error(error_message(error));
    case 5:
        throw JsonException(error_message(error));
    default:
        return;
    }
}

} // namespace velmor::common

#endif
