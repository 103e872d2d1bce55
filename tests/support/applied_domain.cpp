/*
 * Compiles rule text into a domain, matches it against sentences placed by hand and reads the
 * resulting concepts back as text. `lay_out` must come before `run`, because matching works on the
 * stream that `lay_out` encodes. The document's text pointer refers to `text_`, from which
 * `concepts` also cuts the covered text.
 */
#include "support/applied_domain.hpp"

#include "runtime/domain_loader.hpp"
#include "runtime/id_stream.hpp"
#include "runtime/rule_execution.hpp"
#include "runtime/rule_interface.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmor_test {

AppliedDomain::AppliedDomain(std::string const& rules, nlohmann::json analyzer, nlohmann::json options)
    : analysed_(std::move(analyzer), std::move(options))
{
    sources_.add("rules.qel", rules).compile();
    domain_ = std::make_shared<nox::DomainFacade>(sources_.dom().string());
    // An expectation and not an exception: a domain that fails to load marks the test as failed,
    // but construction goes on.
    EXPECT_TRUE(nox::load_domain(*domain_, {}, sources_.dom().string()));
}

AppliedDomain::~AppliedDomain()
{
    // `text_` is declared after `analysed_` and so destroyed first; without this the document
    // would still point to freed text.
    analysed_.document->text = nullptr;
}

void AppliedDomain::lay_out(std::vector<std::string> const& sentences)
{
    nox::Blackboard& document = *analysed_.document;
    std::vector<std::uint32_t> bases;
    for (std::string const& sentence : sentences) {
        text_ += text_.empty() ? "" : " ";
        bases.push_back(static_cast<std::uint32_t>(text_.size()));
        text_ += sentence;
    }
    // Taken only after the last append, since growing the string can move its buffer. For "one"
    // and "two three" the bases are 0 and 4.
    document.text = text_.c_str();
    document.text_length = text_.size();
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        sentences_.push_back(lay_out_sentence(*document.annotations, sentences[i], bases[i], &document.sentence_index));
    }
    // Encoding covers the whole document, so the old stream goes first; a second `lay_out` would
    // otherwise encode earlier sentences twice.
    nox::clear_encoded_stream(document);
    nox::encode_stream(document, domain_);
}

void AppliedDomain::run(std::set<std::string> const& clusters)
{
    analysed_.document->set_current_domain(domain_);
    nox::match_ids(*analysed_.document, domain_, clusters);
}

std::vector<std::string> AppliedDomain::concepts(bool deleted) const
{
    std::vector<std::string> out;
    for (nox::Sentence const* sentence : sentences_) {
        for (nox::Annotation const* a : sentence->annotations) {
            if (a->type != nox::annotation_concept) {
                continue;
            }
            auto const* const concept_ = static_cast<nox::Concept const*>(a);
            if (concept_->uri == "Sentence" || (concept_->is_deleted() && !deleted)) {
                continue;
            }
            out.push_back(concept_->uri + ":" + text_.substr(concept_->begin, concept_->end - concept_->begin));
        }
    }
    return out;
}

nox::Concept* AppliedDomain::find(std::string const& uri) const
{
    for (nox::Sentence const* sentence : sentences_) {
        for (nox::Annotation* a : sentence->annotations) {
            if (a->type == nox::annotation_concept && static_cast<nox::Concept*>(a)->uri == uri) {
                return static_cast<nox::Concept*>(a);
            }
        }
    }
    return nullptr;
}

nox::RuleCollectionBase const& AppliedDomain::collection(std::string const& cluster) const
{
    for (auto const& [name, collection] : domain_->collections) {
        if (name == cluster) {
            return collection;
        }
    }
    throw std::logic_error("no collection of the cluster " + cluster);
}

} // namespace velmor_test
