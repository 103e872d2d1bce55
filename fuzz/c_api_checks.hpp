#pragma once
// What the C interface's fuzz targets share: error records, the check that
// a call's answer and its error record agree, releases that must leave no
// owner, and the English engine they analyse with.
//
// The language folder is VELMOR_FUZZ_LANGUAGE_DIR when set, else the build
// tree's languages/ (scripts/make-english.sh makes it; scripts/fuzz.sh does
// so when it is missing). The functions are defined in c_api_checks.cpp,
// outside the coverage allow-lists.

#include "nox_api.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace velmor_fuzz {

nox_exception cleared();

[[noreturn]] void finding(char const* what, nox_exception const& error);

// A call that returned a value must not have reported an error, and one that
// failed must have.
template <typename T>
T checked(T value, nox_exception const& error, char const* call)
{
    if ((value != T{}) == (error.code != 0)) {
        finding(call, error);
    }
    return value;
}

// Releases the caller's (only) owner of `handle`.
void release(nox_object* handle, char const* what);

// Whether the JSON text a call returned parses (a failed call's NULL does).
bool parses(char const* json, std::size_t length);

std::string language_folder();

// The engine options naming the language folder, with the keys of `extra`
// (a JSON object) laid over them.
std::string engine_options(nlohmann::json const& extra);

// An engine over the language folder and its English analyzer, made once
// per process; a missing folder ends the process with a message.
struct EnglishEngine {
    EnglishEngine();
    nox_object* engine = nullptr;
    nox_object* analyzer = nullptr;
};

EnglishEngine& english();

} // namespace velmor_fuzz
