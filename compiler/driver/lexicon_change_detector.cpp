#include "compiler/driver/lexicon_change_detector.hpp"

#include "foundation/stream_type.hpp"

namespace nox::compiler {

LexiconChangeDetector::LexiconChangeDetector(Blackboard& blackboard_) : blackboard(blackboard_)
{
    for (auto const& [name, type] : nox::stream_types()) {
        changed_input_types.push_back(name);
    }
}

std::shared_ptr<DomainBuilderInterface> get_visitor_detect_incremental_changes(Blackboard& blackboard)
{
    return std::make_shared<LexiconChangeDetector>(blackboard);
}

} // namespace nox::compiler
