#pragma once
// The filter and delete functions: remove concepts matched by a rule's
// arguments from the span of the function concept.

#include "functions/call_context.hpp"

#include <string>

namespace nox {

// qel::filter (any name beginning with it) and qel::delete.
struct FilterHandler {
    std::string operator()(runtime::Context const& context) const;
};

} // namespace nox
