#pragma once
// The English language data that scripts/make-english.sh makes at set-up
// time (build/languages), loaded once through the library for the tests over
// it. SKIP_WITHOUT_ENGLISH_DATA() skips such a test when the data were not
// made (and fails it under CI, where the set-up must have made them).

#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "lookup/language_module.hpp"
#include "support/document_fixture.hpp"
#include "support/set_up_data.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace velmor_test {

inline std::filesystem::path const english_data_folder = VELMOR_ENGLISH_DATA_DIR;

// One engine over the data folder for the whole program.
class English {
public:
    English()
        : engine_(std::make_shared<nox::Engine>(std::make_shared<nox::Options>(
              nlohmann::json{{"root_path", english_data_folder.string()}, {"zorvik", english_data_folder.string()}})))
    {
        auto const options = std::make_shared<nox::Options>(nlohmann::json{{"language", "english"}});
        module_ = engine_->get_language_module(options);
        handle_ = std::make_shared<nox::api::Analyzer>(engine_, module_, options);
    }

    nox::LanguageModule const& module() const { return *module_; }

    // A document of the language, given its analyzer.
    std::unique_ptr<nox::Blackboard> document() const
    {
        auto document = LanguageEngine::document(*handle_);
        document->set_analyzer(handle_->analyzer);
        return document;
    }

    // A document of `text` analysed by the analyzer with the document
    // options given.
    std::unique_ptr<nox::Blackboard> analysed(std::string const& text,
                                              nlohmann::json options = nlohmann::json::object()) const
    {
        auto document = LanguageEngine::document(*handle_, std::move(options));
        EXPECT_TRUE(handle_->analyzer->generate(*document, text.data(), text.size()));
        return document;
    }

private:
    std::shared_ptr<nox::Engine> engine_;
    std::shared_ptr<nox::LanguageModule> module_;
    std::shared_ptr<nox::api::Analyzer> handle_;
};

inline English const& english()
{
    static English const instance;
    return instance;
}

} // namespace velmor_test

#define SKIP_WITHOUT_ENGLISH_DATA()                                                                                    \
    VELMOR_REQUIRE_SET_UP_FILE(::velmor_test::english_data_folder / "english.language", "scripts/make-english.sh")
