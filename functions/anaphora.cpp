#include "functions/anaphora.hpp"

#include "functions/rule_functions.hpp"

namespace nox::anaphora {

std::string Handler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(nox::function_names::anaphora);
}

} // namespace nox::anaphora
