#include "foundation/exception.hpp"

namespace nox {

Exception::Exception(std::ostringstream const& message) : std::runtime_error(message.str()) {}

FatalException::FatalException(std::ostringstream const& message) : std::runtime_error(message.str()) {}

} // namespace nox
