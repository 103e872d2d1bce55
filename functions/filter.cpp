#include "functions/filter.hpp"

#include "functions/rule_functions.hpp"

namespace nox {

std::string FilterHandler::operator()(runtime::Context const& context) const
{
    function_not_available(context.name == function_names::remove ? function_names::remove : function_names::filter);
}

} // namespace nox
