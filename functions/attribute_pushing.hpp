#pragma once
// Copying attributes between the concepts of a match.

#include "functions/call_context.hpp"

#include <string>

namespace nox {

// qel::push_att: copies attributes from one concept of the match to another.
struct PushAttHandler {
    std::string operator()(runtime::Context const& context) const;
};

// qel::inherit: copies attributes of nested concepts to the enclosing one.
struct InheritAttHandler {
    std::string operator()(runtime::Context const& context) const;
};

} // namespace nox
