#pragma once
// Capture targets and attribute values of the rule syntax tree: the concept a
// capture, a rule or a lexicon produces (a uri with attribute pairs), and the
// value of an attribute definition. The compiler's tables store both.

#include "foundation/attribute_pairs.hpp"

#include <boost/variant.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace nox::compiler::ast::node {

// The target of a capture, a rule or a lexicon. The uri may be empty for an
// unnamed capture; the attribute pairs keep their source order.
struct AssignCaptureGroup {
    std::string uri_;
    nox::AttributePairs attributes_;

    std::string const& uri() const { return uri_; }
    nox::AttributePairs const& attributes() const { return attributes_; }
    nox::AttributePairs& attributes() { return attributes_; }

    // The uri, followed when there are attributes by "(" k=v;k=v ")".
    std::string identifier() const;

    friend bool operator==(AssignCaptureGroup const& a, AssignCaptureGroup const& b)
    {
        return a.uri_ == b.uri_ && a.attributes_ == b.attributes_;
    }
    friend bool operator!=(AssignCaptureGroup const& a, AssignCaptureGroup const& b) { return !(a == b); }
};

// Debug forms (also what an attribute value prints): the identifier, and
// the identifiers of a list joined by ",".
std::ostream& operator<<(std::ostream& out, AssignCaptureGroup const& group);
std::ostream& operator<<(std::ostream& out, std::vector<AssignCaptureGroup> const& groups);

// An attribute definition's value; the order of the alternatives is their
// index, on which readers switch: 0 text, 1 one target, 2 several targets,
// 3 attribute pairs.
using AttributeValue =
    boost::variant<std::string, AssignCaptureGroup, std::vector<AssignCaptureGroup>, nox::AttributePairs>;

} // namespace nox::compiler::ast::node
