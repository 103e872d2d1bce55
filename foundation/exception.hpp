#pragma once
// The library's exceptions. Throwing sites assemble the message in a string
// stream and pass the stream; the message is the stream's text at that moment.

#include <sstream>
#include <stdexcept>

namespace nox {

// Thrown by every subsystem; error code 1 at the C boundary.
class Exception : public std::runtime_error {
public:
    explicit Exception(std::ostringstream const& message);
};

// Unrecoverable set-up failure. Deliberately not derived from nox::Exception,
// so a handler for the one does not catch the other.
class FatalException : public std::runtime_error {
public:
    explicit FatalException(std::ostringstream const& message);
};

} // namespace nox
