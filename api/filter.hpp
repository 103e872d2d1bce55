#pragma once
// The object behind a filter handle: an output concept filter made from a
// text of concept names. Immutable, so one filter may be applied to any
// number of results, from several threads at once.

#include "api/object.hpp"

#include <memory>
#include <string>

namespace nox {

class Blackboard;
class SetFilter;

class Filter : public api::Object {
public:
    static constexpr api::HandleKind handle_kind = api::HandleKind::filter;

    // Names split at '|' when the text holds one, else at ','. An invalid
    // expression throws the regex error.
    explicit Filter(std::string const& names);
    ~Filter() override;

    // Empties the document's kept result text, then clears the import mark
    // of the concepts the filter does not accept.
    void process(Blackboard& document) const;
    // The names in ascending order joined by "|"; empty without names.
    std::string info() const;

private:
    std::shared_ptr<SetFilter> filter_;
};

} // namespace nox
