#include "functions/metadata.hpp"

#include "functions/rule_functions.hpp"

namespace nox {

std::string SetDocumentDateAttHandler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(function_names::set_document_date);
}

std::string ResolveDateAttHandler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(function_names::resolve_date);
}

std::string SetMetaDataHandler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(function_names::set_metadata);
}

} // namespace nox
