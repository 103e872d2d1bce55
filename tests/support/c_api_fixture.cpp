/*
 * Lets tests drive the engine through its C calls on a throwaway installation. The installation
 * lives in a temporary folder, is built on first use and is shared by later callers in the same
 * process. Its root path travels as JSON options into the engine, the engine into an analyzer, and
 * a result's JSON back out as concept URIs. Failures are reported to GoogleTest and the functions
 * still return, so a caller may be handed a null handle.
 */
#include "support/c_api_fixture.hpp"

#include "support/language_folder.hpp"

#include <gtest/gtest.h>

#include <iostream>

namespace fs = std::filesystem;

namespace velmor_test {

// The folder must exist before its path can be resolved, so `dir_` has to stay declared ahead of
// `root_`.
CApiInstallation::CApiInstallation() : root_(fs::canonical(dir_.path()))
{
    fs::create_directories(root_ / "zorvik");
    write_language_folder(root_ / "zorvik");
}

std::string CApiInstallation::engine_options() const
{
    return nlohmann::json{{"root_path", root_.string()}}.dump();
}

CApiInstallation& c_api_installation()
{
    static CApiInstallation installation;
    return installation;
}

Handle::~Handle()
{
    if (handle_ != nullptr) {
        nox_exception error = no_error();
        nox_api_dec_ref(handle_, &error);
    }
}

nox_object* Handle::release()
{
    nox_object* const handle = handle_;
    handle_ = nullptr;
    return handle;
}

void Handle::reset(nox_object* handle)
{
    // The local takes over the former reference and drops it on return, when `handle_` already
    // holds the new one.
    Handle const old(handle_);
    handle_ = handle;
}

nox_object* make_engine()
{
    std::string const options = c_api_installation().engine_options();
    nox_exception error = no_error();
    nox_object* const engine = nox_api_get_engine(options.c_str(), options.size(), &error);
    if (engine == nullptr || error.code != 0) {
        ADD_FAILURE() << "no engine: " << error.code << " " << message_of(error);
    }
    return engine;
}

nox_object* make_analyzer(nox_object* engine, nlohmann::json options)
{
    if (!options.contains("language")) {
        options["language"] = "xx";
    }
    std::string const text = options.dump();
    nox_exception error = no_error();
    // Loading a language compiles its tokenizer rules, which writes a line.
    std::streambuf* const console = std::cout.rdbuf(nullptr);
    nox_object* const analyzer = nox_api_get_analyzer(engine, text.c_str(), text.size(), &error);
    // Putting a buffer back also clears the error state that the null buffer had set on the
    // stream.
    std::cout.rdbuf(console);
    if (analyzer == nullptr || error.code != 0) {
        ADD_FAILURE() << "no analyzer: " << error.code << " " << message_of(error);
    }
    return analyzer;
}

std::vector<std::string> reported_concepts(nox_object* result)
{
    nox_exception error = no_error();
    size_t length = 0;
    char const* const text = nox_api_get_result_json_buffer(result, &length, &error);
    std::vector<std::string> uris;
    if (text == nullptr) {
        ADD_FAILURE() << "no result JSON: " << error.code << " " << message_of(error);
        return uris;
    }
    nlohmann::json const parsed = nlohmann::json::parse(std::string(text, length));
    for (auto const& sentence : parsed.at("sentences")) {
        // Element 3 of a sentence is its annotation list. An annotation counts when its element 0
        // is 2, and its URI is then element 3.
        for (auto const& annotation : sentence.at(3)) {
            if (annotation.at(0) == 2) {
                uris.push_back(annotation.at(3));
            }
        }
    }
    return uris;
}

} // namespace velmor_test
