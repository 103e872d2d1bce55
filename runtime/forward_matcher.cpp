#include "runtime/matcher_interface.hpp"

#include "foundation/exception.hpp"

namespace nox::matcher::forward {

std::shared_ptr<MatcherInterface> make_matcher(nox::RuleInterface const*)
{
    raise("nox::matcher::forward::make_matcher is not available in this build.");
}

} // namespace nox::matcher::forward
