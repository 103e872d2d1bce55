/*
 * Builds the message in a stream and throws it as nox::Exception, so control does not return to
 * the caller.
 */
#include "compiler/driver/unavailable.hpp"

#include "foundation/exception.hpp"

#include <sstream>

namespace nox::compiler {

void throw_not_available(std::string const& operation)
{
    std::ostringstream message;
    message << operation << " is not available";
    throw nox::Exception(message);
}

} // namespace nox::compiler
