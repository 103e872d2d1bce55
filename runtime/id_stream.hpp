#pragma once
// Id streams: before a domain's rules run, every token of a document carries
// the ids of the domain's token patterns it satisfies (Token::ids), every
// concept the id of its URI in the domain (Concept::id), and every sentence
// the set of these ids with their kind added (Sentence::ids): token ids with
// 0x10000000, concept ids with 0x20000000. The rule networks' token and
// concept labels are these flagged ids. `Sentence::changed` records that the
// set grew.

#include "document/annotation.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace nox {

class Blackboard;
class DomainFacade;

inline constexpr std::uint32_t token_id_flag = 0x10000000;
inline constexpr std::uint32_t concept_id_flag = 0x20000000;

// The domain's concept name to id map (DomainFacade::concept_to_id).
using ConceptIds = std::unordered_map<std::string, std::uint32_t>;

// Empties the ids of every token, concept and sentence (nested sentences
// included); leaves `changed` alone.
void clear_encoded_stream(Blackboard& blackboard);
// The same over one list of annotations (a document's sentences).
void clear_encoded_stream(AnnotationCollection& annotations);

// Writes the ids of the document for `domain` (its encoder and concept map;
// either may be empty) into a cleared stream. Returns true.
bool encode_stream(Blackboard& blackboard, std::shared_ptr<DomainFacade> const& domain);
// The same over one list of annotations.
void encode_stream(AnnotationCollection& annotations, DomainFacade const& domain);

// Clears and encodes in one walk: what clear_encoded_stream and then
// encode_stream give, with the document read once instead of twice.
void encode_stream_afresh(AnnotationCollection& annotations, DomainFacade const& domain);

// Adds a flagged id to the sentence's set and marks the sentence changed.
inline void add_sentence_id(Sentence& sentence, std::uint32_t flagged_id)
{
    sentence.ids.insert(flagged_id);
    sentence.changed = true;
}
// Whether the sentence's set holds the flagged id.
inline bool has_sentence_id(Sentence const& sentence, std::uint32_t flagged_id)
{
    return sentence.ids.contains(flagged_id);
}

// Gives a concept the id `id` and adds it, flagged as a concept's, to the
// sentence's set (none without a sentence). The encoding walk's step, and
// concept insertion's for every concept it makes.
void give_concept_id(Concept& concept_, Sentence* sentence, std::uint32_t id);

} // namespace nox
