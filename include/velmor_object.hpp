#ifndef VELMOR_OBJECT_HPP
#define VELMOR_OBJECT_HPP
// The base of the class wrapper: a value that owns one reference to a handle
// of the C interface, and the small helpers every wrapper class uses.
// Header-only; it calls nothing but the public C functions of nox_api.h.

#include "nox_api.h"
#include "velmor_exception.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <iostream>
#include <map>
#include <string>

namespace velmor::common {

// Option maps of engines, analyzers and documents.
using OptionMap = std::map<std::string, std::string>;

// An error record with code 0, as every call must be given.
inline nox_exception cleared_error()
{
    nox_exception error;
    error.code = 0;
    error.message[0] = '\0';
    return error;
}

// The options as a compact JSON object of strings in key order:
// {"language":"english"}; "{}" for an empty map.
inline std::string options_to_string(OptionMap const& options)
{
    nlohmann::json object = nlohmann::json::object();
    for (auto const& [key, value] : options) {
        object[key] = value;
    }
    return object.dump();
}

// Takes (gives back) one reference; nothing for a null handle. A failing
// call raises the exception of its error record.
inline void retain_handle(nox_object* handle)
{
    if (handle == nullptr) {
        return;
    }
    nox_exception error = cleared_error();
    nox_api_add_ref(handle, &error);
    handle_exception(error);
}

inline void release_handle(nox_object* handle)
{
    if (handle == nullptr) {
        return;
    }
    nox_exception error = cleared_error();
    nox_api_dec_ref(handle, &error);
    handle_exception(error);
}

// Owns exactly one reference to its handle (which may be null). Copies take
// a reference of their own; destruction gives it back and never throws: a
// failing release is written to standard error.
class Object {
public:
    Object() = default;
    // Adopts the reference the C interface handed out with `handle`.
    explicit Object(nox_object* handle) : handle_(handle)
    {
        nox_exception error = cleared_error();
        nox_api_construct(handle_, &error);
        try {
            handle_exception(error);
        } catch (...) {
            release_quietly(); // no object is made: its reference goes back
            throw;
        }
    }
    Object(Object const& other) : handle_(other.handle_) { retain_handle(handle_); }
    // The moved-from object is left without a handle.
    Object(Object&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    // Takes a reference on the other's handle, then gives back the one held.
    Object& operator=(Object const& other)
    {
        nox_object* const old = handle_;
        retain_handle(other.handle_);
        handle_ = other.handle_;
        release_handle(old);
        return *this;
    }
    virtual ~Object() { release_quietly(); }

    nox_object* handle() const { return handle_; }

private:
    void release_quietly() noexcept
    {
        try {
            release_handle(handle_);
        } catch (std::exception const& e) {
            std::cerr << e.what() << '\n';
        }
        handle_ = nullptr;
    }

    nox_object* handle_ = nullptr;
};

} // namespace velmor::common

#endif
