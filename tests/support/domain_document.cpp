/*
 * Compiles rule sources into domain files, loads them as a facade or a domain, and turns analysed
 * documents into strings that tests can compare. DomainDocument runs the analyzer over its text in
 * the constructor; layout() and concepts() then walk the finished annotation lists without
 * changing them. Both visit sentences through one helper, so their results follow document order.
 */
#include "support/domain_document.hpp"

#include "document/blackboard.hpp"
#include "foundation/options.hpp"
#include "runtime/domain.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmor_test {

CompiledFacade::CompiledFacade(std::string const& source, nlohmann::json options)
{
    sources.add("domain.qel", source).compile(std::move(options));
    facade = std::make_shared<nox::DomainFacade>(sources.dom().string());
    // A failed load is recorded as a test failure but does not throw, so the constructor still
    // completes and the test body runs on.
    EXPECT_TRUE(nox::load_domain(*facade, {}, sources.dom().string()));
}

SourceDomain::SourceDomain(std::string const& source, std::optional<nlohmann::json> const& dom_info)
{
    sources.add("domain.qel", source).compile();
    if (dom_info) {
        std::filesystem::path info_file = sources.dom();
        // The info file shares the domain file's folder and stem: domain.dom gives
        // domain.dom_info.
        info_file.replace_extension(".dom_info");
        // The temporary stream closes at the end of this statement, so the info is on disk before
        // load() can be called.
        std::ofstream(info_file) << dom_info->dump();
    }
}

std::unique_ptr<nox::Domain> SourceDomain::load(nlohmann::json const& options) const
{
    return std::make_unique<nox::Domain>(test_language().engine(), sources.dom().c_str(),
                                         std::make_shared<nox::Options>(options));
}

// Members are initialised in declaration order: the text, then the analysed document, then the
// reference bound to the Blackboard it owns. The analyzer is given a pointer into the member text,
// not into the argument, so the characters live as long as this object.
DomainDocument::DomainDocument(std::string text_, nlohmann::json analyzer, nlohmann::json options)
    : text(std::move(text_)), analysed(std::move(analyzer), std::move(options)), document(*analysed.document)
{
    analysed.handle->analyzer->generate(document, text.data(), text.size());
}

namespace {

template <typename Visit>
void for_each_sentence(nox::Blackboard const& document, Visit&& visit)
{
    // Only the document's top-level list is walked here; the tokens and concepts of a sentence
    // hang on that sentence's own list.
    for (nox::Annotation const* item = document.annotations->head; item != nullptr; item = item->next) {
        if (item->type == nox::annotation_sentence) {
            visit(static_cast<nox::Sentence const&>(*item));
        }
    }
}

} // namespace

std::vector<std::string> DomainDocument::layout() const
{
    std::vector<std::string> out;
    for_each_sentence(document, [&](nox::Sentence const& sentence) {
        std::string line;
        for (nox::Annotation const* a = sentence.annotations.head; a != nullptr; a = a->next) {
            std::string piece;
            if (a->type == nox::annotation_token) {
                piece = static_cast<nox::Token const*>(a)->literal;
            } else if (a->type == nox::annotation_concept) {
                auto const* concept_ = static_cast<nox::Concept const*>(a);
                if (concept_->uri == "Sentence") {
                    continue;
                }
                piece = "<" + concept_->uri + ">" + (concept_->is_deleted() ? "~" : "");
            } else if (a->type == nox::annotation_end) {
                piece = "|";
            } else {
                continue;
            }
            // Pieces are joined by single spaces. A token "dog", a deleted concept "Animal" and an
            // end marker give "dog <Animal>~ |". A sentence with nothing to show still adds an
            // empty string, which keeps one entry per sentence.
            line += (line.empty() ? "" : " ") + piece;
        }
        out.push_back(line);
    });
    return out;
}

std::vector<std::string> DomainDocument::concepts() const
{
    std::vector<std::string> out;
    for_each_sentence(document, [&](nox::Sentence const& sentence) {
        for (nox::Annotation const* a = sentence.annotations.head; a != nullptr; a = a->next) {
            if (a->type != nox::annotation_concept) {
                continue;
            }
            auto const* concept_ = static_cast<nox::Concept const*>(a);
            if (concept_->uri == "Sentence") {
                continue;
            }
            std::string text = concept_->uri + "[" + std::to_string(a->begin) + "," + std::to_string(a->end) + ")";
            std::string attributes;
            for (auto const& [key, value] : concept_->attributes.own) {
                // Keys starting with an underscore are left out. The empty test comes first
                // because front() on an empty string is undefined; an empty key is therefore kept.
                // An attribute "kind" whose value reads x adds "kind=x;".
                if (key.empty() || key.front() != '_') {
                    attributes += key + "=" + nox::to_string(value) + ";";
                }
            }
            if (!attributes.empty()) {
                text += "@" + attributes;
            }
            out.push_back(text);
        }
    });
    return out;
}

} // namespace velmor_test
