/*
 * Copies each message into std::runtime_error, so what() outlives the stream it came from.
 */
#include "foundation/exception.hpp"

namespace nox {

Exception::Exception(std::ostringstream const& message) : std::runtime_error(message.str()) {}

Exception::Exception(std::string const& message) : std::runtime_error(message) {}

JSONThrowException::JSONThrowException(std::string const& json_text) : Exception(json_text) {}

FatalException::FatalException(std::ostringstream const& message) : std::runtime_error(message.str()) {}

void raise(std::string const& text)
{
    // Exception's string constructor is protected, so the text takes a stream to the public one.
    std::ostringstream message;
    message << text;
    throw Exception(message);
}

} // namespace nox
