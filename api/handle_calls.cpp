// Reference counting of handles. The thread whose release brings a count to
// 0 destroys the object, through its virtual destructor.

#include "api/error_guard.hpp"
#include "api/object.hpp"
#include "foundation/exception.hpp"
#include "nox_api.h"

#include <atomic>
#include <cstdint>

namespace {

char const* const null_handle = "Invalid handle: null.";
char const* const released_handle = "Invalid handle: already released.";

// The object behind a handle that is neither null nor known to be released.
nox::api::Object* counted_object(nox_object* handle)
{
    if (handle == nullptr) {
        nox::raise(null_handle);
    }
    auto* const object = nox::api::to_object(handle);
    if (object->kind.load(std::memory_order_relaxed) == nox::api::HandleKind::released) {
        nox::raise(released_handle);
    }
    return object;
}

} // namespace

extern "C" {

VELMOR_API void nox_api_construct(nox_object* /*handle*/, nox_exception* /*error*/) {}

VELMOR_API void nox_api_add_ref(nox_object* handle, nox_exception* error)
{
    nox::api::guarded(error, [&] { counted_object(handle)->count.fetch_add(1, std::memory_order_relaxed); });
}

VELMOR_API int nox_api_dec_ref(nox_object* handle, nox_exception* error)
{
    return nox::api::guarded(error, 0, [&] {
        auto* object = counted_object(handle);
        // Release ordering makes every earlier use of the object by this
        // thread happen before the destruction on whichever thread ends it.
        std::int32_t const remaining = object->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0) {
            delete object;
        }
        return static_cast<int>(remaining);
    });
}

} // extern "C"
