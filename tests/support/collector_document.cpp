/*
 * Builds a small analysed document by hand, so that tests can add concepts at exact token
 * positions without running a matcher. The constructors analyse first, then point the document at
 * the sample text and lay out one sentence over it. The token pointers kept from that layout are
 * what `add` indexes, and the concepts it creates are read back from the sentence's annotation
 * list.
 */
#include "support/collector_document.hpp"

#include "runtime/add_concept.hpp"
#include "runtime/domain_facade.hpp"
#include "support/sentence_layout.hpp"

namespace velmor_test {

std::string const collector_sample_text = "aa bb\ncc dd ee";

CollectorDocument::CollectorDocument(nlohmann::json analyzer, nlohmann::json options)
    : analysed(std::move(analyzer), std::move(options)), document(*analysed.document)
{
    init();
}

CollectorDocument::CollectorDocument(LanguageEngine const& engine, nlohmann::json analyzer, nlohmann::json options)
    : analysed(engine, std::move(analyzer), std::move(options)), document(*analysed.document)
{
    init();
}

CollectorDocument::~CollectorDocument()
{
    // The text is a global string that the document only borrows; the pointer is withdrawn before
    // `analysed` is destroyed.
    document.text = nullptr;
}

void CollectorDocument::init()
{
    // The offsets below count bytes of this text, so the two must change together: "cc" starts at
    // 6 because the line feed takes offset 5.
    document.text = collector_sample_text.c_str();
    document.text_length = collector_sample_text.size();
    sentence = lay_out_sentence(*document.annotations,
                                {{"aa", 0, 2}, {"bb", 3, 5}, {"cc", 6, 8}, {"dd", 9, 11}, {"ee", 12, 14}},
                                &document.sentence_index, 0, 14);
    tokens = tokens_in(*sentence);
}

// Needs 0 <= first < last <= 5. For example, add(1, 3, ...) starts at "bb" and passes whatever
// follows "cc" as the end.
nox::Concept* CollectorDocument::add(int first, int last, std::string const& uri, std::string const& attributes,
                                     nox::Concept* capture, std::string const& rule)
{
    // The annotation right after the last token, as a matcher hands it over
    // (an end marker, a concept or a token).
    nox::Annotation* stop = tokens[last - 1]->next;
    return (*document.concept_collector)(tokens[first], stop, uri, attributes, capture, rule);
}

std::vector<nox::Concept*> CollectorDocument::concepts(std::string const& prefix) const
{
    std::vector<nox::Concept*> found;
    for (nox::Annotation* a : sentence->annotations) {
        // An empty prefix matches every concept.
        if (a->type == nox::annotation_concept && static_cast<nox::Concept*>(a)->uri.rfind(prefix, 0) == 0) {
            found.push_back(static_cast<nox::Concept*>(a));
        }
    }
    return found;
}

std::shared_ptr<nox::DomainFacade> CollectorDocument::domain(std::string const& name)
{
    auto facade = std::make_shared<nox::DomainFacade>(name);
    document.current_domain = facade;
    return facade;
}

} // namespace velmor_test
