/*
 * Builds an engine over a language folder written into a temporary directory, then makes analyzer
 * handles from that engine and documents from those handles. AnalysedDocument runs the last two
 * steps in a row and keeps both results, since its document is made from a bare pointer to the
 * handle.
 */
#include "support/document_fixture.hpp"

#include "foundation/options.hpp"
#include "support/language_folder.hpp"

#include <iostream>

namespace fs = std::filesystem;

namespace velmor_test {

LanguageEngine::LanguageEngine() : root_(fs::canonical(dir_.path()))
{
    // The folder has to exist before write_language_folder puts its files there.
    fs::create_directories(data_folder());
    write_language_folder(data_folder());
    engine_ =
        std::make_shared<nox::Engine>(std::make_shared<nox::Options>(nlohmann::json{{"root_path", root_.string()}}));
}

std::shared_ptr<nox::api::Analyzer> LanguageEngine::analyzer(nlohmann::json options) const
{
    if (!options.contains("language")) {
        options["language"] = "xx";
    }
    auto const analyzer_options = std::make_shared<nox::Options>(options);
    // With a null buffer std::cout discards what is written to it. The swap affects the whole
    // process, so both the throwing and the normal path must put the old buffer back, which also
    // clears the stream's error state.
    std::streambuf* const console = std::cout.rdbuf(nullptr);
    std::shared_ptr<nox::LanguageModule> module;
    try {
        module = engine_->get_language_module(analyzer_options);
    } catch (...) {
        std::cout.rdbuf(console);
        throw;
    }
    std::cout.rdbuf(console);
    return std::make_shared<nox::api::Analyzer>(engine_, module, analyzer_options);
}

std::unique_ptr<nox::Blackboard> LanguageEngine::document(nox::api::Analyzer& handle, nlohmann::json options)
{
    return std::make_unique<nox::Blackboard>(&handle, std::make_shared<nox::Options>(options), nullptr, 0);
}

LanguageEngine& test_language()
{
    static LanguageEngine engine;
    return engine;
}

AnalysedDocument::AnalysedDocument(nlohmann::json analyzer, nlohmann::json options)
    : AnalysedDocument(test_language(), std::move(analyzer), std::move(options))
{}

// The handle is declared before the document, so it is already set when the second initialiser
// dereferences it.
AnalysedDocument::AnalysedDocument(LanguageEngine const& engine, nlohmann::json analyzer, nlohmann::json options)
    : handle(engine.analyzer(std::move(analyzer))), document(LanguageEngine::document(*handle, std::move(options)))
{
    document->set_analyzer(handle->analyzer);
}

AnalysedDocument::AnalysedDocument(std::shared_ptr<nox::api::Analyzer> handle_, nlohmann::json options)
    : handle(std::move(handle_)), document(LanguageEngine::document(*handle, std::move(options)))
{
    document->set_analyzer(handle->analyzer);
}

} // namespace velmor_test
