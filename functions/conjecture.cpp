#include "functions/conjecture.hpp"

#include "document/blackboard.hpp"
#include "foundation/exception.hpp"

namespace nox {

namespace {

[[noreturn]] void conjecture_not_available()
{
    raise("The conjecture lexicon is not available in this build.");
}

} // namespace

namespace conjecture {

Conjector::Conjector(Blackboard* document) : blackboard(document) {}

Concept* Conjector::operator()(AnnotationPosition /*first*/, AnnotationPosition /*last*/, std::string const& /*uri*/,
                               std::string const& /*attributes*/, Concept* /*capture*/, std::string const& /*rule_id*/)
{
    conjecture_not_available();
}

Concept* Conjector::operator()(Annotation const* /*first*/, Annotation const* /*last*/, std::string const& /*uri*/,
                               std::string const& /*attributes*/, Concept* /*capture*/, std::string const& /*rule_id*/)
{
    conjecture_not_available();
}

} // namespace conjecture

std::shared_ptr<conjecture::Conjector> create_conjecture_collector(Blackboard& document)
{
    return std::make_shared<conjecture::Conjector>(&document);
}

void apply_conjecture(Blackboard& document)
{
    auto const& collector = document.conjecture_collector;
    if (!collector || collector->entries.empty()) {
        return; // nothing recorded: nothing to look up
    }
    conjecture_not_available();
}

void delete_conjecture(Blackboard& document, Concept const* /*concept*/, std::string const& /*uri*/)
{
    auto const& collector = document.conjecture_collector;
    if (!collector || collector->entries.empty()) {
        return;
    }
    conjecture_not_available();
}

} // namespace nox
