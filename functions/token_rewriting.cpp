#include "functions/token_rewriting.hpp"

#include "functions/rule_functions.hpp"

namespace nox {

std::string RewriteHandler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(function_names::rewrite);
}

} // namespace nox
