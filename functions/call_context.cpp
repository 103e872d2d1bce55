/*
 * Builds call contexts from whatever the caller has at hand; no constructor here sets the
 * arguments or the rule id, so those are assigned afterwards.
 */
#include "functions/call_context.hpp"

#include "document/annotation.hpp"
#include "runtime/annotation_navigation.hpp"

#include <utility>

namespace nox::runtime {

Context::Context(Blackboard* blackboard_) : blackboard(blackboard_) {}

// The concept must not be null, since its URI and begin offset are read unchecked.
Context::Context(Blackboard* blackboard_, Concept* concept_)
    : blackboard(blackboard_), name(concept_->uri), concept(concept_), capture(concept_)
{
    // Without a document there is nothing to search, so the sentence stays null.
    if (blackboard_ != nullptr) {
        // The context hands the sentence on for changes; the index entry is
        // the document's own.
        sentence = const_cast<SentenceInfo*>(get_sentence(*blackboard_, concept_->begin));
    }
}

Context::Context(Blackboard* blackboard_, std::string name_, SentenceInfo* sentence_, Concept* concept_,
                 Concept* capture_)
    : blackboard(blackboard_), name(std::move(name_)), sentence(sentence_), concept(concept_), capture(capture_)
{}

// Members initialise in declaration order, name before concept, so the null test must read the
// parameter, not the member.
Context::Context(Blackboard* blackboard_, SentenceInfo* sentence_, Concept* concept_, Concept* capture_)
    : blackboard(blackboard_), name(concept_ != nullptr ? concept_->uri : std::string()), sentence(sentence_),
      concept(concept_), capture(capture_)
{}

} // namespace nox::runtime
