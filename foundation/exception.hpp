#pragma once
// The library's exceptions. Throwing sites assemble the message in a string
// stream and pass the stream; the message is the stream's text at that moment.

#include <sstream>
#include <stdexcept>
#include <string>

namespace nox {

// Thrown by every subsystem; error code 1 at the C boundary.
class Exception : public std::runtime_error {
public:
    explicit Exception(std::ostringstream const& message);

protected:
    explicit Exception(std::string const& message);
};

// A failure whose message is a JSON object text with the keys "name",
// "exception_type" and "exception_msg" (pipeline expansion); error code 5 at
// the C boundary.
class JSONThrowException : public Exception {
public:
    explicit JSONThrowException(std::string const& json_text);
};

// Unrecoverable set-up failure. Deliberately not derived from nox::Exception,
// so a handler for the one does not catch the other.
class FatalException : public std::runtime_error {
public:
    explicit FatalException(std::ostringstream const& message);
};

// Throws nox::Exception with the text.
[[noreturn]] void raise(std::string const& text);

} // namespace nox
