#pragma once
// A document of short sentences for the discourse passes (instances,
// anaphora, conjecture): one sentence per text, each closed by a " ." that
// no mention covers (a mention over a whole sentence would share its span
// with the "Sentence" concept at the list's head), laid out with the
// sentence index, and concepts added through the document's own collector.

#include "support/document_fixture.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace nox {
class IAddConcept;
} // namespace nox

namespace velmor_test {

struct MentionDocument {
    explicit MentionDocument(std::vector<std::string> const& texts, nlohmann::json analyzer = nlohmann::json::object(),
                             nlohmann::json options = nlohmann::json::object());
    MentionDocument(LanguageEngine const& engine, std::vector<std::string> const& texts, nlohmann::json analyzer);
    // A document of an existing analyzer handle.
    MentionDocument(std::shared_ptr<nox::api::Analyzer> handle, std::vector<std::string> const& texts);
    ~MentionDocument();

    // A concept over tokens [first, last) of sentence `s` (last -1: up to the
    // sentence's closing "."), added with the rule id "test" through `sink`
    // (the document's collector when null).
    nox::Concept* add(std::size_t s, int first, int last, std::string const& uri, std::string const& attributes = "",
                      nox::IAddConcept* sink = nullptr);

    // A person over the sentence: its given part ("PersonGiv") over token
    // `given` (-1: none), its family part ("PersonFam") from token `family`
    // on (-1: none), holding a "FamilyName" concept when `family_name`.
    nox::Concept* person(std::size_t s, int given, int family, bool family_name = true,
                         std::string const& attributes = "");

    // The concepts `uri` of sentence `s`, in list order (deleted ones too).
    std::vector<nox::Concept*> concepts(std::size_t s, std::string const& uri) const;

    AnalysedDocument analysed;
    nox::Blackboard& document;
    // The document's text: the sentences joined by single spaces.
    std::string text;
    std::vector<nox::Sentence*> sentences;
    std::vector<std::vector<nox::Token*>> tokens;

private:
    void lay_out(std::vector<std::string> const& texts);
};

} // namespace velmor_test
