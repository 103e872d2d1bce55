/*
 * Lays short sentences out in a blackboard document and adds concepts over their tokens. Each
 * constructor first obtains the document and then calls lay_out, which fills `sentences` and
 * `tokens` in step, so one index selects the same sentence in both. The document holds only a
 * pointer into `text`, so that string must stay unchanged after construction.
 */
#include "support/mention_document.hpp"

#include "document/blackboard.hpp"
#include "runtime/add_concept.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

namespace velmor_test {

MentionDocument::MentionDocument(std::vector<std::string> const& texts, nlohmann::json analyzer, nlohmann::json options)
    : analysed(std::move(analyzer), std::move(options)), document(*analysed.document)
{
    lay_out(texts);
}

MentionDocument::MentionDocument(LanguageEngine const& engine, std::vector<std::string> const& texts,
                                 nlohmann::json analyzer)
    : analysed(engine, std::move(analyzer)), document(*analysed.document)
{
    lay_out(texts);
}

MentionDocument::MentionDocument(std::shared_ptr<nox::api::Analyzer> handle, std::vector<std::string> const& texts)
    : analysed(std::move(handle), nlohmann::json::object()), document(*analysed.document)
{
    lay_out(texts);
}

MentionDocument::~MentionDocument()
{
    // Members are destroyed in reverse order, `text` before `analysed`, so the document would
    // otherwise hold a dangling pointer for a while.
    document.text = nullptr;
}

void MentionDocument::lay_out(std::vector<std::string> const& texts)
{
    for (std::string const& words : texts) {
        if (!text.empty()) {
            text += ' ';
        }
        // Offset of the sentence in the joined text: for "a b" and "c" the first becomes "a b ."
        // (5 bytes), so the second starts at 6.
        auto const base = static_cast<std::uint32_t>(text.size());
        std::string const sentence_text = words + " .";
        text += sentence_text;
        nox::Sentence* sentence =
            lay_out_sentence(*document.annotations, sentence_text, base, &document.sentence_index);
        sentences.push_back(sentence);
        tokens.push_back(tokens_in(*sentence));
    }
    // Set after the loop, because appending may move the string's buffer.
    document.text = text.c_str();
    document.text_length = text.size();
}

nox::Concept* MentionDocument::add(std::size_t s, int first, int last, std::string const& uri,
                                   std::string const& attributes, nox::IAddConcept* sink)
{
    // `stop` is exclusive: for "a b ." a `last` of -1 gives index 2, the ".", and the concept
    // covers a and b. An index past the tokens ends at the list's tail.
    std::size_t const stop_at = last < 0 ? tokens[s].size() - 1 : static_cast<std::size_t>(last);
    nox::Annotation* stop = stop_at >= tokens[s].size() ? sentences[s]->annotations.tail : tokens[s][stop_at];
    nox::IAddConcept& to = sink != nullptr ? *sink : *document.concept_collector;
    nox::Annotation const* begin = tokens[s][static_cast<std::size_t>(first)];
    nox::Concept* added = to(begin, static_cast<nox::Annotation const*>(stop), uri, attributes, nullptr, "test");
    EXPECT_NE(added, nullptr) << uri;
    return added;
}

nox::Concept* MentionDocument::person(std::size_t s, int given, int family, bool family_name,
                                      std::string const& attributes)
{
    nox::Concept* whole = add(s, 0, -1, "Person", attributes);
    if (given >= 0) {
        add(s, given, given + 1, "PersonGiv");
    }
    if (family >= 0) {
        add(s, family, -1, "PersonFam");
        if (family_name) {
            add(s, family, -1, "FamilyName");
        }
    }
    return whole;
}

std::vector<nox::Concept*> MentionDocument::concepts(std::size_t s, std::string const& uri) const
{
    std::vector<nox::Concept*> found;
    for (nox::Annotation* at : sentences[s]->annotations) {
        if (at->type == nox::annotation_concept && static_cast<nox::Concept*>(at)->uri == uri) {
            found.push_back(static_cast<nox::Concept*>(at));
        }
    }
    return found;
}

} // namespace velmor_test
