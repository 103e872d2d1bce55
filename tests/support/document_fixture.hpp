#pragma once
// An engine over the test language folder (tests/support/language_folder) in
// a temporary installation, and documents made the way the C interface makes
// them: an analyzer handle, then a Blackboard on it.

#include "api/handles.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"
#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

namespace velmor_test {

class LanguageEngine {
public:
    // Writes the language folder "zorvik" and builds an engine over it.
    LanguageEngine();

    // An analyzer handle for `options` (language "xx" unless given). Loading a
    // language compiles its tokenizer rules; the console line that writes is
    // dropped.
    std::shared_ptr<nox::api::Analyzer> analyzer(nlohmann::json options = nlohmann::json::object()) const;

    // A document on `handle` with the document options `options`, not yet
    // given its analyzer (the analysis run does that).
    static std::unique_ptr<nox::Blackboard> document(nox::api::Analyzer& handle,
                                                     nlohmann::json options = nlohmann::json::object());

    std::filesystem::path const& root() const { return root_; }
    std::filesystem::path data_folder() const { return root_ / "zorvik"; }
    std::shared_ptr<nox::Engine> const& engine() const { return engine_; }

private:
    TempDir dir_;
    std::filesystem::path root_;
    std::shared_ptr<nox::Engine> engine_;
};

// One engine per test program: the language loads once.
LanguageEngine& test_language();

// A document on a new analyzer handle of `engine` (test_language() unless
// given), given its analyzer as the analysis run does.
struct AnalysedDocument {
    std::shared_ptr<nox::api::Analyzer> handle;
    std::unique_ptr<nox::Blackboard> document;

    explicit AnalysedDocument(nlohmann::json analyzer = nlohmann::json::object(),
                              nlohmann::json options = nlohmann::json::object());
    explicit AnalysedDocument(LanguageEngine const& engine, nlohmann::json analyzer = nlohmann::json::object(),
                              nlohmann::json options = nlohmann::json::object());
    // On an existing handle: documents of one analyzer.
    AnalysedDocument(std::shared_ptr<nox::api::Analyzer> handle, nlohmann::json options);
};

} // namespace velmor_test
