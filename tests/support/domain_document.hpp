#pragma once
// Domains over the test language: rule sources compiled into a facade, and
// analysed documents whose concepts read back as short texts, for the tests
// of domain application.

#include "support/document_fixture.hpp"
#include "support/domain_sources.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nox {
class Domain;
class DomainFacade;
} // namespace nox

namespace velmor_test {

// One source compiled and loaded into a facade of its own.
struct CompiledFacade {
    explicit CompiledFacade(std::string const& source, nlohmann::json options = nlohmann::json::object());

    DomainSources sources;
    std::shared_ptr<nox::DomainFacade> facade;
};

// One source compiled, with a ".dom_info" beside it when given, and loaded
// as a domain through the test language's engine.
struct SourceDomain {
    explicit SourceDomain(std::string const& source, std::optional<nlohmann::json> const& dom_info = std::nullopt);

    std::unique_ptr<nox::Domain> load(nlohmann::json const& options = nlohmann::json::object()) const;
    std::string dom() const { return sources.dom().string(); }

    DomainSources sources;
};

// `text` analysed with the test language (analyzer options `analyzer`).
struct DomainDocument {
    explicit DomainDocument(std::string text_, nlohmann::json analyzer = nlohmann::json::object(),
                            nlohmann::json options = nlohmann::json::object());

    // Every sentence's list, one text per sentence: tokens by their literal,
    // concepts as <uri>, deleted ones as <uri>~, end markers as "|";
    // "Sentence" and the end of stream left out.
    std::vector<std::string> layout() const;
    // "<uri>[<begin>,<end>)" of every concept but "Sentence", in list order,
    // with "@<attributes>" when it has own attributes.
    std::vector<std::string> concepts() const;

    std::string text;
    AnalysedDocument analysed;
    nox::Blackboard& document;
};

} // namespace velmor_test
