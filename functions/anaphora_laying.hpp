#pragma once
// What laying a referent over an anaphor can change before the anaphor.
// The concept laid, and whatever its definition (and the definitions of what
// that lays in turn) adds or runs at once, stands at the anaphor's span: the
// functions that reach further (attribute pushing, plug-ins, metadata) are
// queued until the pass is over, and deleting or laying concepts touches the
// span alone. One step reaches before it: a filter that removes attribute
// values removes them from the blocks the concepts in the span share, and
// so from every earlier concept holding one of these blocks.

#include "document/annotation.hpp"
#include "runtime/domain_facade.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nox::anaphora {

class LayingReach {
public:
    // The names laid over anaphors, read in the domain's definitions.
    LayingReach(DomainFacade const* domain, std::vector<std::string> const& names);

    // Whether laying a concept of `name` may remove values from shared
    // blocks.
    bool removes_shared(std::string const& name) const { return removing_.count(name) != 0; }

private:
    // Whether laying `name` runs such a filter; `seen` guards against
    // definitions that lay each other.
    bool removes(std::string const& name, std::set<std::string>& seen);

    DomainFacade const* domain_;
    std::set<std::string> removing_;
};

// The shared blocks the concepts at an anaphor's span hold, as they were
// before a referent was laid there.
class SharedBlocks {
public:
    // The blocks of the concepts beginning within the anaphor's span.
    void take(Concept const& anaphor);
    // The keys whose values in a block are no longer those it was taken
    // with, in their order (a value removed and another added both count).
    std::set<std::string> changed_keys() const;

private:
    struct Taken {
        std::shared_ptr<Attributes> block;
        std::vector<std::pair<std::string, std::string>> values;
    };
    std::vector<Taken> blocks_;
};

} // namespace nox::anaphora
