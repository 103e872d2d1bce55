#include "runtime/id_stream.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "runtime/domain_facade.hpp"

namespace nox {

namespace {

// Nested sentences are walked with an explicit list of lists, so no document
// nests deep enough to overflow the stack.
void clear_list(AnnotationCollection& top)
{
    std::vector<AnnotationCollection*> lists{&top};
    while (!lists.empty()) {
        AnnotationCollection* const list = lists.back();
        lists.pop_back();
        for (Annotation* a = list->head; a != nullptr; a = a->next) {
            switch (a->type) {
            case annotation_concept:
                static_cast<Concept*>(a)->id = 0;
                break;
            case annotation_token:
                static_cast<Token*>(a)->ids.clear();
                break;
            case annotation_sentence: {
                auto* const sentence = static_cast<Sentence*>(a);
                sentence->ids.clear();
                sentence->secondary_ids.clear();
                lists.push_back(&sentence->annotations);
                break;
            }
            default:
                break;
            }
        }
    }
}

} // namespace

void clear_encoded_stream(Blackboard& blackboard)
{
    if (blackboard.annotations != nullptr) {
        clear_list(*blackboard.annotations);
    }
}

void clear_encoded_stream(AnnotationCollection& annotations)
{
    clear_list(annotations);
}

bool encode_stream(Blackboard&, std::shared_ptr<DomainFacade> const&)
{
    raise("nox::encode_stream is not available in this build.");
}

void encode_stream(AnnotationCollection&, DomainFacade const&)
{
    raise("nox::encode_stream is not available in this build.");
}

void add_sentence_id(Sentence& sentence, std::uint32_t flagged_id)
{
    sentence.ids.insert(flagged_id);
    sentence.changed = true;
}

bool has_sentence_id(Sentence const& sentence, std::uint32_t flagged_id)
{
    return sentence.ids.count(flagged_id) != 0;
}

bool encode_concept(Concept& concept_, Sentence& sentence, ConceptIds const& concept_ids)
{
    auto const found = concept_ids.find(concept_.uri);
    if (found == concept_ids.end()) {
        return false;
    }
    concept_.push(found->second);
    add_sentence_id(sentence, found->second | concept_id_flag);
    return true;
}

} // namespace nox
