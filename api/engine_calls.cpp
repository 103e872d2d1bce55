// The engine calls of the C interface.

#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "api/thread_texts.hpp"
#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "nox_api.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using nox::api::guarded;

extern "C" {

// The length argument has no effect, since only the options pointer reaches the parser. The new
// handle starts with a count of 1, so the host owes one nox_api_dec_ref for it.
VELMOR_API nox_object* nox_api_get_engine(const char* options, size_t /*length*/, nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        // The engine is complete before any handle exists. If parsing the options or building the
        // engine throws, the caller gets null and the reason is in the error record.
        auto engine = std::make_shared<nox::Engine>(nox::convert_string_to_api_options(options));
        return nox::api::to_handle(new nox::api::Engine(std::move(engine)));
    });
}

// Copies up to `size` bytes and returns the full length of the value, so a result above `size`
// means the text was cut. With a 5-byte value, size 3 copies 3 bytes and returns 5, while size 8
// copies 5, adds 3 NULs and returns 5. A result of 0 is either an empty value or a failure, and
// only the error record tells which.
VELMOR_API size_t nox_api_engine_property(nox_object* engine, const char* key, size_t key_length, char* buffer,
                                          size_t size, nox_exception* error)
{
    return guarded(error, std::size_t{0}, [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        std::string const value = handle.engine->property(std::string(nox::api::text_argument(key, key_length, "key")));
        // With size 0 the buffer is not looked at and may be null, so a host can ask for the
        // length first and allocate afterwards.
        if (size != 0) {
            nox::api::require_output(buffer, "buffer");
            // Padded with NUL when shorter, unterminated when it fills the buffer.
            std::size_t const copied = std::min(size, value.size());
            std::memcpy(buffer, value.data(), copied);
            std::memset(buffer + copied, 0, size - copied);
        }
        return value.size();
    });
}

VELMOR_API const char* nox_api_engine_info(nox_object* engine, size_t* length, nox_exception* error)
{
    return guarded(error, static_cast<char const*>(nullptr), [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        nox::api::require_output(length, "length");
        // The returned pointer refers to this variable, not to the engine, so the next call that
        // assigns it makes earlier pointers stale.
        engine_info_data = handle.engine->info();
        *length = engine_info_data.size();
        return engine_info_data.c_str();
    });
}

VELMOR_API const char* nox_api_engine_languages(nox_object* engine, size_t* length, nox_exception* error)
{
    return guarded(error, static_cast<char const*>(nullptr), [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        nox::api::require_output(length, "length");
        // Kept apart from the info text, so asking for the languages leaves a pointer from
        // nox_api_engine_info usable.
        tl_languages = handle.engine->languages();
        *length = tl_languages.size();
        return tl_languages.c_str();
    });
}

// False is the engine's own answer or the result of an exception. Success does not touch the
// record, so a host must clear its code before the call to tell the two apart.
VELMOR_API bool nox_api_engine_release_domain(nox_object* engine, const char* name, size_t length, nox_exception* error)
{
    return guarded(error, false, [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        return handle.engine->release_domain(std::string(nox::api::text_argument(name, length, "domain name")));
    });
}

VELMOR_API bool nox_api_engine_purge_domains(nox_object* engine, const char* policy, size_t length,
                                             nox_exception* error)
{
    return guarded(error, false, [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        return handle.engine->purge_domains(std::string(nox::api::text_argument(policy, length, "policy")));
    });
}

// Nothing is returned, so the record is the only sign of a failure. With a null record the failure
// is lost.
VELMOR_API void nox_api_engine_init_plugins(nox_object* engine, nox_exception* error)
{
    guarded(error, [&] { nox::api::engine_handle(engine, nox::api::engine_not_initialized).engine->init_plugins(); });
}

} // extern "C"
