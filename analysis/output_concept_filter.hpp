#pragma once
// Output concept filters: a host narrows the concepts a result reports to a
// list of names (each may be a regular expression) without touching the
// annotations. Applying a filter clears the import mark of every concept it
// does not accept, so the result writer's default filter no longer writes
// it; the concept itself stays, and only a later domain run marks it again.

#include "analysis/result_json_writer.hpp"
#include "document/output_filter.hpp"

#include <string>

namespace nox {

class Blackboard;
class Concept;

// True for a concept that is never reported: deleted, or with a URI that
// begins with ':' or '$'.
bool do_not_return(Concept const& concept_);

// The names of `text` split at '|' when it holds one, else at ',' (blanks
// kept, duplicates dropped), compiled for this filter alone. An empty text
// gives no names. A name that is no valid expression throws the regex error.
// (A domain's "annotation_filter" names are read by the overload with a
// facade in runtime/domain.hpp: '|' only, not compiled.)
OutputFilter make_output_filter(std::string const& text);

// A result-writer concept filter over an output filter's names.
class SetFilter : public FilterConceptInterface {
public:
    explicit SetFilter(OutputFilter const& filter);

    // Whether the whole URI is accepted (always, without names).
    bool has(std::string const& uri) const;
    // True leaves the concept out: never reported, or not accepted by a
    // filter that has names.
    bool operator()(Concept const& concept_) const override;

    OutputFilter const& output_filter() const { return filter_; }

private:
    OutputFilter filter_;
};

// Clears the import mark of the concepts `filter` does not accept: those of
// every sentence that are not deleted, and the concepts of the top-level
// list. Nothing changes without names. All answers are found before any mark
// changes, so an expression that fails to match (too complex) leaves the
// document as it was.
void filter_output_concepts(Blackboard& document, OutputFilter const& filter);

} // namespace nox
