#include "functions/attribute_pushing.hpp"

#include "functions/rule_functions.hpp"

namespace nox {

std::string PushAttHandler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(function_names::push_att);
}

std::string InheritAttHandler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(function_names::inherit);
}

} // namespace nox
