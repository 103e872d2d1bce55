// The statement handler of the result store that this build does not contain
// yet. It refuses to run ("<operation> is not available"), so a source with
// rules fails instead of yielding a domain without them.

#include "compiler/builder/result_store.hpp"
#include "compiler/driver/unavailable.hpp"

namespace nox::compiler {

void ResultStore::add_rule(ast::node::Rule const& /*rule*/)
{
    throw_not_available("add_rule");
}

} // namespace nox::compiler
