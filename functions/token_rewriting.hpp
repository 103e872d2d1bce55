#pragma once
// Rewriting what the analysis found for the tokens after a function concept:
// literal, readings and properties, given as a JSON array in the function
// concept's attribute "_tokens", one object per token.

#include "document/morph_data.hpp"
#include "functions/call_context.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace nox {

// qel::rewrite: element i of "_tokens" rewrites the i-th token from the
// function concept's begin (tokens past its span included). Malformed parts
// warn on standard error, showing at most the first 256 bytes of a value; a
// text that is not JSON and a property that is not a string throw the JSON
// library's errors, a text nesting arrays and objects deeper than 64 levels
// throws nox::Exception before it is parsed.
struct RewriteHandler {
    std::string operator()(runtime::Context const& context) const;
};

// Replaces the readings by the one reading of a "morphology" object
// ({"pos", "stem", optional "components": [{"pos", "stem"}, ...]}, weight
// 1.0); anything else warns on standard error and leaves them unchanged.
void add_morphdata(std::vector<MorphData>& readings, nlohmann::json const& morphology);

} // namespace nox
