// The output concept filter calls of the C interface.

#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "api/filter.hpp"
#include "api/thread_texts.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "nox_api.h"

#include <memory>
#include <string>

using nox::api::guarded;

namespace {

char const* const filter_not_initialized = "Filter has not been initialized.";

// The filter behind a handle; a null handle or one of another kind is
// refused rather than misread.
nox::Filter const& filter_handle(nox_object* handle)
{
    // Null comes back both for a null handle and for a wrong kind, so one test covers the two and
    // the cast below is reached only with a matching tag.
    auto* const object = nox::api::object_of_kind(handle, nox::Filter::handle_kind);
    if (object == nullptr) {
        nox::raise(filter_not_initialized);
    }
    return static_cast<nox::Filter const&>(*object);
}

} // namespace

extern "C" {

VELMOR_API nox_object* nox_api_create_filter(const char* names, size_t length, nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        // The unique_ptr owns the filter until release() passes it to the caller.
        auto filter = std::make_unique<nox::Filter>(std::string(nox::api::text_argument(names, length, "names")));
        return nox::api::to_handle(filter.release());
    });
}

// Changes the document in place and returns the handle it was given, without raising its count.
// Both pointers stand for the same reference, which must be released once.
VELMOR_API nox_object* nox_api_filter_process(nox_object* filter, nox_object* result, nox_exception* error)
{
    return guarded(error, static_cast<nox_object*>(nullptr), [&] {
        // Checked before the filter, so a bad result handle is an error even when no filter is
        // given.
        auto& document = nox::api::result_handle(result, nox::api::result_not_initialized);
        // A null filter means no filtering and is not an error, while a handle of another kind
        // still raises.
        if (filter != nullptr) {
            filter_handle(filter).process(*document.blackboard);
        }
        return result;
    });
}

VELMOR_API const char* nox_api_filter_info(nox_object* filter, size_t* length, nox_exception* error)
{
    return guarded(error, static_cast<char const*>(nullptr), [&] {
        nox::Filter const& handle = filter_handle(filter);
        nox::api::require_output(length, "length");
        // Holds the text behind the returned pointer until the next assignment.
        filter_info_data = handle.info();
        *length = filter_info_data.size();
        return filter_info_data.c_str();
    });
}

} // extern "C"
