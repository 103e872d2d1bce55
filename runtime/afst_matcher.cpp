#include "runtime/matcher_interface.hpp"

#include "foundation/exception.hpp"

namespace nox::matcher::afst {

std::shared_ptr<MatcherInterface> make_matcher(nox::RuleInterface const*)
{
    raise("nox::matcher::afst::make_matcher is not available in this build.");
}

} // namespace nox::matcher::afst
