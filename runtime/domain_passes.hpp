#pragma once
// The document passes that end a domain run: intermediate concepts (names
// beginning with '$') and deleted ones leave the document, and the concepts
// to report get their import mark (flag 4).

#include <memory>
#include <vector>

namespace nox {

class Blackboard;
class Concept;
class OutputFilter;

// Marks every '$' concept of every sentence intermediate (flag 0x20), drops
// it from the parents of the concepts it encloses and from its end marker
// (an end marker left without concepts leaves its list); removes deleted
// (flag 1) and intermediate parents from every parent list; then unlinks and
// destroys the intermediate concepts. Concepts only deleted stay in their
// lists. With `left`, it is filled with the concepts left in the lists, as
// a walk over the document meets them (for the marking below, which then
// need not walk every token and end marker again).
void remove_intermediate_and_deleted_concepts(Blackboard& document, std::vector<Concept*>* left = nullptr);

// Sets flag 4 on every concept (of every sentence, and standing directly in
// the document) that the filter accepts; every concept without a filter.
void mark_output_concepts_as_import(Blackboard& document, std::shared_ptr<OutputFilter> const& filter);
// The same over the concepts the removal left, the lists unchanged since.
void mark_output_concepts_as_import(std::vector<Concept*> const& left, std::shared_ptr<OutputFilter> const& filter);

} // namespace nox
