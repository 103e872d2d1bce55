#pragma once
// Anaphora resolution requested by rules.

#include "functions/call_context.hpp"

#include <string>

namespace nox::anaphora {

// qel::anaphora: records an anaphor to resolve after the anaphora cluster.
struct Handler {
    std::string operator()(runtime::Context const& context) const;
};

} // namespace nox::anaphora
