#pragma once
// Engines, analyzers and results made through the C calls over the test
// language folder, and a cleared error record to pass them.

#include "nox_api.h"
#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace velmor_test {

// Code 0 and a message of zero bytes.
inline nox_exception no_error()
{
    nox_exception error;
    error.code = 0;
    std::memset(error.message, 0, sizeof error.message);
    return error;
}

// The message as a text (at most the field's 1024 bytes).
inline std::string message_of(nox_exception const& error)
{
    return std::string(error.message, strnlen(error.message, sizeof error.message));
}

// An installation with the language folder "zorvik" (language "xx").
class CApiInstallation {
public:
    CApiInstallation();

    // The engine options naming this installation.
    std::string engine_options() const;
    std::filesystem::path const& root() const { return root_; }

private:
    TempDir dir_;
    std::filesystem::path root_;
};

// One installation per test program.
CApiInstallation& c_api_installation();

// Owns one reference to a handle.
class Handle {
public:
    explicit Handle(nox_object* handle = nullptr) : handle_(handle) {}
    ~Handle();
    Handle(Handle const&) = delete;
    Handle& operator=(Handle const&) = delete;

    nox_object* get() const { return handle_; }
    // Gives the reference up to the caller.
    nox_object* release();
    // Releases the reference held and takes `handle`'s.
    void reset(nox_object* handle);

private:
    nox_object* handle_;
};

// An engine over the installation and an analyzer for "xx" with the given
// analyzer options; fails the test (ADD_FAILURE) when either call fails.
nox_object* make_engine();
nox_object* make_analyzer(nox_object* engine, nlohmann::json options = nlohmann::json::object());

// The concept URIs the result's public JSON lists, in order; fails the test
// when the JSON cannot be had.
std::vector<std::string> reported_concepts(nox_object* result);

} // namespace velmor_test
