// The shared checks of the C interface's fuzz targets, in a source of their
// own that no coverage allow-list names: validating every JSON text a call
// returns is the targets' own work, and instrumented it took an eighth of
// capi_fuzz's time and fed the fuzzer the JSON parser's branches as if they
// were the library's.

#include "fuzz/c_api_checks.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace velmor_fuzz {

nox_exception cleared()
{
    nox_exception error;
    std::memset(&error, 0, sizeof error);
    return error;
}

void finding(char const* what, nox_exception const& error)
{
    std::fprintf(stderr, "fuzz finding: %s (code %d: %.*s)\n", what, error.code, static_cast<int>(sizeof error.message),
                 error.message);
    std::abort();
}

void release(nox_object* handle, char const* what)
{
    nox_exception error = cleared();
    if (nox_api_dec_ref(handle, &error) != 0 || error.code != 0) {
        finding(what, error);
    }
}

bool parses(char const* json, std::size_t length)
{
    return json == nullptr || nlohmann::json::accept(json, json + length);
}

std::string language_folder()
{
    char const* const from_environment = std::getenv("VELMOR_FUZZ_LANGUAGE_DIR");
    return from_environment != nullptr ? from_environment : VELMOR_FUZZ_LANGUAGE_DIR;
}

std::string engine_options(nlohmann::json const& extra)
{
    nlohmann::json options{{"root_path", language_folder()}, {"zorvik", language_folder()}};
    if (extra.is_object()) {
        for (auto const& [key, value] : extra.items()) {
            options[key] = value;
        }
    }
    return options.dump();
}

EnglishEngine::EnglishEngine()
{
    if (!std::filesystem::exists(std::filesystem::path(language_folder()) / "english.language")) {
        std::fprintf(stderr, "fuzz: no English data in %s (scripts/make-english.sh, or set VELMOR_FUZZ_LANGUAGE_DIR)\n",
                     language_folder().c_str());
        std::exit(1);
    }
    std::string const options = engine_options(nullptr);
    nox_exception error = cleared();
    engine = nox_api_get_engine(options.c_str(), options.size(), &error);
    char const analyzer_options[] = R"({"language": "english"})";
    analyzer = engine != nullptr ? nox_api_get_analyzer(engine, analyzer_options, sizeof analyzer_options - 1, &error)
                                 : nullptr;
    if (analyzer == nullptr) {
        finding("the English analyzer", error);
    }
}

EnglishEngine& english()
{
    static EnglishEngine instance;
    return instance;
}

} // namespace velmor_fuzz
