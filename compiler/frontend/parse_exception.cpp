/*
 * Gives ParseException's virtual destructor its single out-of-line definition.
 */
#include "compiler/frontend/parse_exception.hpp"

namespace nox::compiler {

ParseException::~ParseException() = default;

} // namespace nox::compiler
