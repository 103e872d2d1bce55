#pragma once
// Rewriting the readings of the tokens a function concept names.

#include "functions/call_context.hpp"

#include <string>

namespace nox {

// qel::rewrite: replaces the readings of the tokens after the function concept.
struct RewriteHandler {
    std::string operator()(runtime::Context const& context) const;
};

} // namespace nox
