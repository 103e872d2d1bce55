/*
 * Decides which concepts a result leaves out. A name list is compiled into an OutputFilter, which
 * then works in one of two ways: SetFilter answers concept by concept and changes nothing, while
 * filter_output_concepts walks the document and clears import marks. In both, a filter without
 * names rejects nothing by name.
 */
#include "analysis/output_concept_filter.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/string_utils.hpp"

#include <set>
#include <vector>

namespace nox {

bool do_not_return(Concept const& concept_)
{
    if (concept_.is_deleted()) {
        return true;
    }
    // The emptiness test has to come first, as front() of an empty string is undefined; a concept
    // without a URI is not held back here.
    return !concept_.uri.empty() && (concept_.uri.front() == ':' || concept_.uri.front() == '$');
}

OutputFilter make_output_filter(std::string const& text)
{
    std::set<std::string> names;
    // With a '|' present a ',' is part of a name: "a,b|c" gives "a,b" and "c".
    string::split_set(names, text, text.find('|') != std::string::npos ? '|' : ',');
    OutputFilter filter;
    for (std::string const& name : names) {
        filter.add(name);
    }
    filter.build_uncached();
    return filter;
}

SetFilter::SetFilter(OutputFilter const& filter) : filter_(filter) {}

bool SetFilter::has(std::string const& uri) const
{
    return filter_.has(uri);
}

bool SetFilter::operator()(Concept const& concept_) const
{
    if (do_not_return(concept_)) {
        return true;
    }
    return filter_.begin() != filter_.end() && !has(concept_.uri);
}

void filter_output_concepts(Blackboard& document, OutputFilter const& filter)
{
    if (filter.begin() == filter.end() || document.annotations == nullptr) {
        return;
    }
    // The concepts to unmark, gathered first; the thread's list keeps its
    // memory, so a run allocates nothing per concept.
    thread_local std::vector<Concept*> rejected;
    thread_local MatchMemory memory;
    // A match that threw in an earlier run on this thread skipped the clear at the end, so
    // concepts of that run may still be listed and would be unmarked below.
    rejected.clear();
    auto const consider = [&](Annotation* annotation, bool skip_deleted) {
        if (annotation->type != annotation_concept) {
            return;
        }
        auto* const concept_ = static_cast<Concept*>(annotation);
        if (skip_deleted && concept_->is_deleted()) {
            return;
        }
        if (!filter.has(concept_->uri, memory)) {
            rejected.push_back(concept_);
        }
    };
    for (Annotation* top : *document.annotations) {
        if (top->type == annotation_sentence) {
            for (Annotation* annotation : static_cast<Sentence*>(top)->annotations) {
                consider(annotation, true);
            }
        } else {
            consider(top, false);
        }
    }
    for (Concept* concept_ : rejected) {
        concept_->flags.reset(concept_import);
    }
    rejected.clear();
}

} // namespace nox
