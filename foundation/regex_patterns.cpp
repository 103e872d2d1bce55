#include "foundation/regex_patterns.hpp"

#include "foundation/regex_cache.hpp"

namespace nox {

namespace {

bool compile_shared_patterns()
{
    for (char const* pattern : shared_patterns) {
        qel_regex(pattern);
    }
    return true;
}

// Compiles the shared patterns while the library loads, so the first rule or
// document that needs one finds it cached.
[[maybe_unused]] bool const shared_patterns_compiled = compile_shared_patterns();

} // namespace

} // namespace nox
