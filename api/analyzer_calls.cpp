// The analyzer calls of the C interface.

#include "analysis/analyzer.hpp"
#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "nox_api.h"

#include <cstring>
#include <memory>

using nox::api::guarded;

extern "C" {

VELMOR_API nox_object* nox_api_get_analyzer(nox_object* engine, const char* options, size_t /*length*/,
                                            nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        auto parsed = nox::convert_string_to_api_options(options);
        auto module = handle.engine->get_language_module(parsed);
        std::shared_ptr<nox::EngineInterface> owner = handle.engine->shared_from_this();
        return nox::api::to_handle(new nox::api::Analyzer(std::move(owner), std::move(module), std::move(parsed)));
    });
}

VELMOR_API int nox_api_analyze_filename(nox_object* analyzer, char* buffer, size_t* length, nox_exception* error)
{
    return guarded(error, 0, [&] {
        auto& handle = nox::api::analyzer_handle(analyzer, nox::api::analyzer_not_initialized);
        nox::api::require_output(length, "length");
        std::string const& name = handle.analyzer->filename();
        if (*length < name.size()) {
            *length = name.size();
            return 0;
        }
        // The capacity counts text bytes; the buffer holds one more for NUL.
        nox::api::require_output(buffer, "buffer");
        std::memcpy(buffer, name.data(), name.size());
        buffer[name.size()] = '\0';
        *length = name.size();
        return 1;
    });
}

} // extern "C"
