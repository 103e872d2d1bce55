#pragma once
// Operations of the compiler that this build does not contain yet refuse to
// run through this, so a compilation that needs one fails with a clear
// message instead of writing an incomplete domain.

#include <string>

namespace nox::compiler {

// Raises nox::Exception "<operation> is not available".
[[noreturn]] void throw_not_available(std::string const& operation);

} // namespace nox::compiler
