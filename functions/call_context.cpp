#include "functions/call_context.hpp"

#include "document/annotation.hpp"

#include <utility>

namespace nox::runtime {

Context::Context(Blackboard* blackboard_) : blackboard(blackboard_) {}

Context::Context(Blackboard* blackboard_, std::string name_, SentenceInfo* sentence_, Concept* concept_,
                 Concept* capture_)
    : blackboard(blackboard_), name(std::move(name_)), sentence(sentence_), concept(concept_), capture(capture_)
{}

Context::Context(Blackboard* blackboard_, SentenceInfo* sentence_, Concept* concept_, Concept* capture_)
    : blackboard(blackboard_), name(concept_ != nullptr ? concept_->uri : std::string()), sentence(sentence_),
      concept(concept_), capture(capture_)
{}

} // namespace nox::runtime
