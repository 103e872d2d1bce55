#pragma once
// A domain compiled from rule sources and applied to sentences laid out by
// hand in a document of the test language: the rules run through the same
// calls a domain application makes (encode the sentences, make the domain
// current, match), and the concepts they made are read back as text.

#include "document/blackboard.hpp"
#include "runtime/domain_facade.hpp"
#include "support/document_fixture.hpp"
#include "support/domain_sources.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmor_test {

class AppliedDomain {
public:
    // Compiles the source text as "rules.qel" and loads the domain; the
    // document is made with the analyzer and document options given.
    explicit AppliedDomain(std::string const& rules, nlohmann::json analyzer = nlohmann::json::object(),
                           nlohmann::json options = nlohmann::json::object());
    ~AppliedDomain();

    // One sentence per text (words separated by spaces), the texts joined by
    // one space into the document's text; the sentences are encoded for the
    // domain.
    void lay_out(std::vector<std::string> const& sentences);
    // Makes the domain current and runs its collections (those of the named
    // clusters when given) with the document's collector.
    void run(std::set<std::string> const& clusters = {});

    // The concepts of every sentence but "Sentence", in list order, as
    // "<uri>:<covered text>"; deleted ones only with `deleted`.
    std::vector<std::string> concepts(bool deleted = false) const;
    // The first concept named `uri`, or null.
    nox::Concept* find(std::string const& uri) const;
    // The domain's first collection of `cluster`; std::logic_error when it
    // has none.
    nox::RuleCollectionBase const& collection(std::string const& cluster = "unnamed") const;

    nox::Blackboard& document() const { return *analysed_.document; }
    std::shared_ptr<nox::DomainFacade> const& domain() const { return domain_; }
    std::vector<nox::Sentence*> const& sentences() const { return sentences_; }
    DomainSources& sources() { return sources_; }

private:
    DomainSources sources_;
    std::shared_ptr<nox::DomainFacade> domain_;
    AnalysedDocument analysed_;
    std::string text_;
    std::vector<nox::Sentence*> sentences_;
};

} // namespace velmor_test
