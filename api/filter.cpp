/*
 * Applies a set of concept names to a document and lists the same set as text. The set is built in
 * the constructor, and both methods only read it.
 */
#include "api/filter.hpp"

#include "analysis/output_concept_filter.hpp"
#include "document/blackboard.hpp"

namespace nox {

Filter::Filter(std::string const& names)
    : api::Object(handle_kind), filter_(std::make_shared<SetFilter>(make_output_filter(names)))
{}

Filter::~Filter() = default;

void Filter::process(Blackboard& document) const
{
    OutputFilter const& filter = filter_->output_filter();
    filter_output_concepts(document, filter);
    // After the filter succeeded: a failed match leaves the kept text too.
    document.result_text.clear();
}

std::string Filter::info() const
{
    std::string names;
    // Empty before the first name, so the names a and b give "a|b".
    char const* separator = "";
    for (std::string const& name : filter_->output_filter()) {
        names += separator;
        names += name;
        separator = "|";
    }
    return names;
}

} // namespace nox
