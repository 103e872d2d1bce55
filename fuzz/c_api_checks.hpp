#pragma once
// What the C interface's fuzz targets share: error records, the check that
// a call's answer and its error record agree, releases that must leave no
// owner, and the English engine they analyse with.
//
// The language folder is VELMOR_FUZZ_LANGUAGE_DIR when set, else the build
// tree's languages/ (scripts/make-english.sh makes it; scripts/fuzz.sh does
// so when it is missing).

#include "nox_api.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace velmor_fuzz {

inline nox_exception cleared()
{
    nox_exception error;
    std::memset(&error, 0, sizeof error);
    return error;
}

[[noreturn]] inline void finding(char const* what, nox_exception const& error)
{
    std::fprintf(stderr, "fuzz finding: %s (code %d: %.*s)\n", what, error.code, static_cast<int>(sizeof error.message),
                 error.message);
    std::abort();
}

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
inline void release(nox_object* handle, char const* what)
{
    nox_exception error = cleared();
    if (nox_api_dec_ref(handle, &error) != 0 || error.code != 0) {
        finding(what, error);
    }
}

// Whether the JSON text a call returned parses (a failed call's NULL does).
inline bool parses(char const* json, std::size_t length)
{
    return json == nullptr || nlohmann::json::accept(json, json + length);
}

inline std::string language_folder()
{
    char const* const from_environment = std::getenv("VELMOR_FUZZ_LANGUAGE_DIR");
    return from_environment != nullptr ? from_environment : VELMOR_FUZZ_LANGUAGE_DIR;
}

// The engine options naming the language folder, with the keys of `extra`
// (a JSON object) laid over them.
inline std::string engine_options(nlohmann::json const& extra)
{
    nlohmann::json options{{"root_path", language_folder()}, {"zorvik", language_folder()}};
    if (extra.is_object()) {
        for (auto const& [key, value] : extra.items()) {
            options[key] = value;
        }
    }
    return options.dump();
}

// An engine over the language folder and its English analyzer, made once
// per process; a missing folder ends the process with a message.
struct EnglishEngine {
    nox_object* engine = nullptr;
    nox_object* analyzer = nullptr;

    EnglishEngine()
    {
        if (!std::filesystem::exists(std::filesystem::path(language_folder()) / "english.language")) {
            std::fprintf(stderr,
                         "fuzz: no English data in %s (scripts/make-english.sh, or set VELMOR_FUZZ_LANGUAGE_DIR)\n",
                         language_folder().c_str());
            std::exit(1);
        }
        std::string const options = engine_options(nullptr);
        nox_exception error = cleared();
        engine = nox_api_get_engine(options.c_str(), options.size(), &error);
        char const analyzer_options[] = R"({"language": "english"})";
        analyzer = engine != nullptr
                       ? nox_api_get_analyzer(engine, analyzer_options, sizeof analyzer_options - 1, &error)
                       : nullptr;
        if (analyzer == nullptr) {
            finding("the English analyzer", error);
        }
    }
};

inline EnglishEngine& english()
{
    static EnglishEngine instance;
    return instance;
}

} // namespace velmor_fuzz
