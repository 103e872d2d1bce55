// The language-identification calls of the C interface and the language
// names.

#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "api/thread_texts.hpp"
#include "engine/engine.hpp"
#include "foundation/exception.hpp"
#include "foundation/language_table.hpp"
#include "foundation/options.hpp"
#include "nox_api.h"
#include "segmentation/lid.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using nox::api::guarded;

namespace {

char const* const lid_not_initialized = "Lid engine not initialized.";

// The identification object behind a handle; a null handle or one of
// another kind is refused rather than misread.
nox::Lid& lid_handle(nox_object* handle)
{
    // Compares the tag stored in the object, so an engine handle passed by mistake ends in the
    // error below and not in a bad cast.
    auto* const object = nox::api::object_of_kind(handle, nox::api::HandleKind::lid);
    if (object == nullptr) {
        nox::raise(lid_not_initialized);
    }
    return static_cast<nox::Lid&>(*object);
}

} // namespace

extern "C" {

// The engine handle is checked before the options are parsed, so with both wrong the engine error
// is the one reported. The length argument is not used.
VELMOR_API nox_object* nox_api_get_lid_engine(nox_object* engine, const char* options, size_t /*length*/,
                                              nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        auto& handle = nox::api::engine_handle(engine, nox::api::engine_not_initialized);
        // Lid receives a plain pointer to the engine, so this call itself adds no owner to it.
        auto lid = std::make_unique<nox::Lid>(handle.engine.get(), nox::convert_string_to_api_options(options));
        return nox::api::to_handle(lid.release());
    });
}

// Returns the full length of the language text, whatever fits into the buffer. For "en", size 2
// stores both letters without a NUL, size 4 stores them and two NULs, and size 1 stores only "e";
// the result is 2 each time.
VELMOR_API size_t nox_api_language_identification(nox_object* lid, const char* text, size_t text_length, char* buffer,
                                                  size_t size, nox_exception* error)
{
    return guarded(error, std::size_t{0}, [&] {
        nox::Lid const& identifier = lid_handle(lid);
        std::string_view const input = nox::api::text_argument(text, text_length, "text");
        // The identification runs on every call, even with size 0. Asking for the length first
        // therefore does the work twice, which a large enough buffer avoids.
        std::string const language = identifier.lid(input.data(), input.size());
        if (size != 0) {
            nox::api::require_output(buffer, "buffer");
            // Padded with NUL when shorter, unterminated when it fills the buffer.
            std::size_t const copied = std::min(size, language.size());
            std::memcpy(buffer, language.data(), copied);
            std::memset(buffer + copied, 0, size - copied);
        }
        return language.size();
    });
}

// The result is a handle of its own with a count of 1, to be released by the caller apart from the
// lid handle.
VELMOR_API nox_object* nox_api_language_identification_section(nox_object* lid, const char* text, size_t text_length,
                                                               nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        nox::Lid const& identifier = lid_handle(lid);
        std::string_view const input = nox::api::text_argument(text, text_length, "text");
        // Owned by the unique_ptr while the sections are computed, so an exception there frees it
        // and the caller gets null.
        auto result = std::make_unique<nox::LidResult>();
        result->json = identifier.language_sections(input.data(), input.size());
        return nox::api::to_handle(result.release());
    });
}

// There is no error record here, so a null or wrong handle simply gives null. The text belongs to
// the section result and not to a shared buffer: it stays readable until that handle's last
// release, whatever other calls are made.
VELMOR_API const char* nox_api_language_identification_section_json(nox_object* section_result)
{
    auto* const object = nox::api::object_of_kind(section_result, nox::api::HandleKind::lid_result);
    return object == nullptr ? nullptr : static_cast<nox::LidResult*>(object)->json.c_str();
}

// The code comes without a length, so it has to end in a NUL.
VELMOR_API const char* nox_api_language_longname(const char* code, nox_exception* error)
{
    return guarded(error, static_cast<char const*>(nullptr), [&] {
        // The name is stored here to outlive the call, and the next lookup that assigns it
        // replaces the text.
        language_return_value = nox::language::longname(nox::api::required_text(code, "language code"), false);
        return language_return_value.c_str();
    });
}

} // extern "C"
