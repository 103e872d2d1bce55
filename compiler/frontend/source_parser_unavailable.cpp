// Placeholder definitions of the grammar entry points until the statement
// grammar is part of the build: each refuses to run, so a compilation that
// reaches one fails loudly instead of producing an empty domain.

#include "compiler/frontend/source_parser.hpp"

#include "compiler/driver/unavailable.hpp"

namespace nox::compiler {

ParseResult parse_velmor_source(Blackboard& /*blackboard*/, std::string const& /*source*/,
                                std::string const& /*file_name*/, std::shared_ptr<nox::IOptions> /*options*/)
{
    throw_not_available("parse_velmor_source");
}

ParseResult parse_define_data(Blackboard& /*blackboard*/, std::string const& /*text*/, VariableMap& /*variables*/,
                              std::string /*name*/)
{
    throw_not_available("parse_define_data");
}

ast::node::ResolveLocationResult resolve_variables(std::string const& /*text*/, VariableMap const& /*variables*/)
{
    throw_not_available("resolve_variables");
}

} // namespace nox::compiler
