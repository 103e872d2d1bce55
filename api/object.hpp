#pragma once
// The reference-counted base of every object behind a C handle. A handle is
// the address of the object's `nox_object` part; the two convert into each
// other by the base-class conversion.

#include "nox_api.h"

#include <atomic>
#include <cstdint>

// Opaque to C hosts, which only ever hold `nox_object*`.
struct nox_object {};

namespace nox::api {

class Object : public nox_object {
public:
    Object() = default;
    Object(Object const&) = delete;
    Object& operator=(Object const&) = delete;
    virtual ~Object() = default;

    // 1 when made; the object is destroyed when a release brings it to 0.
    std::atomic<std::int32_t> count{1};
};

// A null handle stays null.
inline Object* to_object(nox_object* handle)
{
    return static_cast<Object*>(handle);
}
inline nox_object* to_handle(Object* object)
{
    return object;
}

// The second base of the analyzer's handle class and of nox::Analyzer, so the
// handle and the object it wraps share one interface.
class AnalyzerInterface {
public:
    virtual ~AnalyzerInterface() = default;
};

// The same for the result handle and nox::Blackboard.
class BlackboardInterface {
public:
    virtual ~BlackboardInterface() = default;
};

} // namespace nox::api
