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

// What a handle stands for. Every call reads the tag before it trusts the
// handle, so a handle of another kind is refused instead of misread.
enum class HandleKind : std::uint32_t {
    other,
    engine,
    analyzer,
    result,
    lid,
    lid_result,
    domain,
    // Written by the destructor: a handle used after its last release is
    // refused as long as its memory has not been reused.
    released,
};

class Object : public nox_object {
public:
    explicit Object(HandleKind kind_ = HandleKind::other) : kind(kind_) {}
    Object(Object const&) = delete;
    Object& operator=(Object const&) = delete;
    // An atomic store, which the compiler keeps although the object ends.
    virtual ~Object() { kind.store(HandleKind::released, std::memory_order_relaxed); }

    // 1 when made; the object is destroyed when a release brings it to 0.
    std::atomic<std::int32_t> count{1};
    std::atomic<HandleKind> kind;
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

// The object behind a handle when it is a live handle of `kind`, else null.
inline Object* object_of_kind(nox_object* handle, HandleKind kind)
{
    Object* const object = to_object(handle);
    if (object == nullptr || object->kind.load(std::memory_order_relaxed) != kind) {
        return nullptr;
    }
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

// The second base of the domain's handle class (nox::Domain has none).
class DomainInterface {
public:
    virtual ~DomainInterface() = default;
};

} // namespace nox::api
