#pragma once
// Anaphora resolution requested by rules.

#include "functions/call_context.hpp"

#include <string>

namespace nox {
class Blackboard;
} // namespace nox

namespace nox::anaphora {

// qel::anaphora: records an anaphor to resolve after the anaphora cluster.
struct Handler {
    std::string operator()(runtime::Context const& context) const;
};

// The anaphora pass: run after a domain's "anaphora" cluster when the domain
// holds anaphora rules and the document option "anaphora" is not false.
void apply(Blackboard* document);

} // namespace nox::anaphora
