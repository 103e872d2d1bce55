#pragma once
// A document of the test language holding one laid-out sentence
// "aa bb\ncc dd ee" (tokens aa [0,2) bb [3,5) cc [6,8) dd [9,11) ee [12,14);
// a line feed between bb and cc), with concepts added through the
// document's own concept collector, as rules add them.

#include "document/blackboard.hpp"
#include "support/document_fixture.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace nox {
class DomainFacade;
} // namespace nox

namespace velmor_test {

extern std::string const collector_sample_text;

struct CollectorDocument {
    explicit CollectorDocument(nlohmann::json analyzer = nlohmann::json::object(),
                               nlohmann::json options = nlohmann::json::object());
    CollectorDocument(LanguageEngine const& engine, nlohmann::json analyzer,
                      nlohmann::json options = nlohmann::json::object());
    ~CollectorDocument();
    CollectorDocument(CollectorDocument const&) = delete;
    CollectorDocument& operator=(CollectorDocument const&) = delete;

    // A concept over tokens [first, last) through the collector, given the
    // annotation right after the last token as the match's end.
    nox::Concept* add(int first, int last, std::string const& uri, std::string const& attributes = "",
                      nox::Concept* capture = nullptr, std::string const& rule = "4:2");

    // The sentence's concepts whose URI begins with `prefix`, in list order.
    std::vector<nox::Concept*> concepts(std::string const& prefix) const;

    // Makes a new facade named `name` the document's current domain.
    std::shared_ptr<nox::DomainFacade> domain(std::string const& name = "/d/e/f/g/test.dom");

    AnalysedDocument analysed;
    nox::Blackboard& document;
    nox::Sentence* sentence = nullptr;
    std::vector<nox::Token*> tokens;

private:
    void init();
};

} // namespace velmor_test
