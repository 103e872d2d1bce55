// The analyzer calls of the C interface.

#include "analysis/analyzer.hpp"
#include "analysis/document_text.hpp"
#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "nox_api.h"

#include <memory>

using nox::api::guarded;

extern "C" {

// The length is unused: only the options pointer reaches convert_string_to_api_options. Each
// successful call creates a new object.
VELMOR_API nox_object* nox_api_get_analyzer(nox_object* engine, const char* options, size_t /*length*/,
                                            nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        auto parsed = nox::convert_string_to_api_options(options);
        auto module = handle.engine->get_language_module(parsed);
        // Joins the engine's existing shared ownership; building a new shared pointer from the raw
        // engine would start a second count and delete it twice.
        std::shared_ptr<nox::EngineInterface> owner = handle.engine->shared_from_this();
        // The options are moved only here, after get_language_module has used them; moved earlier,
        // they would reach it emptied.
        return nox::api::to_handle(new nox::api::Analyzer(std::move(owner), std::move(module), std::move(parsed)));
    });
}

VELMOR_API nox_object* nox_api_analyze_document(nox_object* analyzer, const char* text, size_t text_length,
                                                const char* options, size_t /*options_length*/, nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        auto& handle = nox::api::analyzer_handle(analyzer, nox::api::analyzer_not_initialized);
        // Called for its check alone, the returned view is dropped. Null with length 5 throws;
        // null with length 0 passes, so generate can receive a null text of zero bytes.
        nox::api::text_argument(text, text_length, "document text");
        // Has to run before the length is cast to unsigned long, which is only 32 bits wide on
        // some platforms.
        nox::check_text_length(text_length);
        auto parsed = nox::convert_string_to_api_options(options);
        // Owned here until the run succeeds: a failing run releases it.
        std::unique_ptr<nox::api::Blackboard> result(
            new nox::api::Blackboard(&handle, parsed, text, static_cast<unsigned long>(text_length)));
        // A document the open-document hook refused comes back without
        // annotations.
        handle.analyzer->generate(*result->blackboard, text, text_length);
        return nox::api::to_handle(result.release());
    });
}

VELMOR_API nox_object* nox_api_analyze_result(nox_object* analyzer, nox_object* result, nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        auto& handle = nox::api::analyzer_handle(analyzer, nox::api::analyzer_not_initialized);
        auto& document = nox::api::result_handle(result, nox::api::result_not_initialized);
        handle.analyzer->generate(*document.blackboard);
        // The caller's own handle comes back, not a second object; generate worked on its
        // blackboard in place.
        return result;
    });
}

VELMOR_API int nox_api_analyze_filename(nox_object* analyzer, char* buffer, size_t* length, nox_exception* error)
{
    return guarded(error, 0, [&] {
        auto& handle = nox::api::analyzer_handle(analyzer, nox::api::analyzer_not_initialized);
        // copy_sized reads through length at once, so the null test must come first.
        nox::api::require_output(length, "length");
        // For a 9-byte name, *length 0 gives 0 and sets *length to 9, even with a null buffer; a
        // 10-byte buffer with *length 9 then receives the text.
        return nox::api::copy_sized(handle.analyzer->filename(), buffer, length);
    });
}

} // extern "C"
