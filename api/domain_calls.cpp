// The domain calls of the C interface.

#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "engine/engine.hpp"
#include "foundation/exception.hpp"
#include "foundation/options.hpp"
#include "nox_api.h"
#include "runtime/domain.hpp"

#include <memory>

using nox::api::guarded;

namespace {

// Used for both handles of nox_api_domain_process, so the message alone does not tell which of the
// two was refused.
char const* const process_not_initialized = "Result Object has not been initialized.";

} // namespace

extern "C" {

VELMOR_API nox_object* nox_api_load_domain(nox_object* engine, const char* name, const char* options, size_t /*length*/,
                                           nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        // Still the host's own pointer, not a copy. A null name throws before the options are
        // parsed.
        char const* const domain_name = nox::api::required_text(name, "domain name");
        std::shared_ptr<nox::IOptions> const domain_options = nox::convert_string_to_api_options(options);
        // This copy of the shared pointer keeps the engine alive at least until the call ends.
        std::shared_ptr<nox::EngineInterface> const engine_pointer = handle.engine;
        auto domain = std::make_unique<nox::api::Domain>(engine_pointer, domain_name, domain_options);
        // After release() no smart pointer here owns the domain; the returned handle is what the
        // host keeps to reach it.
        return nox::api::to_handle(domain.release());
    });
}

VELMOR_API nox_object* nox_api_domain_process(nox_object* domain, nox_object* result, nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        // The domain is checked before the result, and both before process runs, so a refused
        // handle leaves the blackboard untouched.
        auto& domain_object = nox::api::domain_handle(domain, process_not_initialized);
        auto& result_object = nox::api::result_handle(result, process_not_initialized);
        domain_object.domain->process(*result_object.blackboard);
        return result;
    });
}

VELMOR_API const char* nox_api_domain_info(nox_object* domain, nox_exception* error)
{
    // The fallback is an empty text, where the calls returning handles give a null.
    return guarded(error, "", [&] {
        auto& handle = nox::api::domain_handle(domain, nox::api::domain_not_initialized);
        return handle.domain->info();
    });
}

} // extern "C"
