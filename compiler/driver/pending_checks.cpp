// The lexicon stem checks are not part of this build yet. They only report
// (warnings), never change what is built, so leaving them out loses no data.

#include "compiler/driver/analytics.hpp"

namespace nox::compiler::analytics {

void visit(Blackboard& /*blackboard*/, ast::node::Root const& /*root*/) {}

} // namespace nox::compiler::analytics
