// The compile and utility calls of the C interface: rule sources and
// tokenizer rules compiled, version texts checked, pipelines expanded.

#include "analysis/pipeline_expansion.hpp"
#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "api/thread_texts.hpp"
#include "compiler/driver/compile_driver.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/version.hpp"
#include "nox_api.h"
#include "segmentation/tokenizer_cache.hpp"

#include <string>
#include <vector>

using nox::api::guarded;

extern "C" {

// The pointer from `build_domain` is passed on as it is; no buffer here keeps the text. Null means
// the call failed.
VELMOR_API const char* nox_api_compile_domain(const char* options, size_t length, nox_exception* error)
{
    return guarded(error, static_cast<char const*>(nullptr), [&] {
        // Read with its length: an options text needs no NUL.
        return nox::compiler::build_domain(std::string(nox::api::text_argument(options, length, "compiler options")));
    });
}

// Takes no length, so the path must end in NUL. With no return value, `error` is the only sign of
// failure.
VELMOR_API void nox_api_compile_tokenizer_file(const char* file, nox_exception* error)
{
    guarded(error, [&] { nox::compile_tokenizer_rules(nox::api::required_text(file, "tokenizer rule file")); });
}

// False stands both for a malformed version and for a failed call; only `error` tells them apart.
VELMOR_API bool nox_api_is_valid_version_format(const char* text, size_t length, nox_exception* error)
{
    return guarded(error, false, [&] {
        return nox::version::is_valid_version_format(std::string(nox::api::text_argument(text, length, "version")));
    });
}

// The inputs must not point into the text of an earlier expansion on this thread, since that text
// is cleared before they are read.
VELMOR_API const char* nox_api_expand_pipeline(const char* pipeline, size_t pipeline_length, const char* folders,
                                               size_t folders_length, bool allow_file_paths, bool allow_dev,
                                               const char* default_language, size_t default_language_length,
                                               nox_exception* error)
{
    // On failure the text is empty, never null.
    pipline_data.clear();
    // The fallback pointer is taken before the body runs. It stays good on failure because
    // `pipline_data` is assigned only once `expand` has returned; after success the string may
    // have moved, hence the fresh `c_str()` below.
    return guarded(error, pipline_data.c_str(), [&] {
        std::string const description(nox::api::text_argument(pipeline, pipeline_length, "pipeline"));
        std::string const language(
            nox::api::text_argument(default_language, default_language_length, "default language"));
        std::string const folder_text(nox::api::text_argument(folders, folders_length, "search folders"));
        // The colon separates folders, so "/a:/b" gives "/a" and "/b", and a folder path cannot
        // itself contain one.
        std::vector<std::string> const search = nox::string::split_vector(folder_text, ':', true);
        pipline_data = nox::pipeline::expand(description, search, allow_file_paths, allow_dev, language);
        return pipline_data.c_str();
    });
}

} // extern "C"
