#include "functions/anaphora.hpp"

#include "foundation/exception.hpp"
#include "functions/rule_functions.hpp"

namespace nox::anaphora {

std::string Handler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(nox::function_names::anaphora);
}

void apply(Blackboard* /*document*/)
{
    raise("Anaphora resolution is not available in this build.");
}

} // namespace nox::anaphora
