/*
 * Turns capture targets into text; both stream operators go through identifier(), so a change
 * there shows in single targets and lists alike.
 */
#include "compiler/frontend/capture_group.hpp"

#include <sstream>

namespace nox::compiler::ast::node {

std::string AssignCaptureGroup::identifier() const
{
    // An unnamed target with attributes still prints them, as "(k=v)".
    if (attributes_.empty()) {
        return uri_;
    }
    std::ostringstream out;
    out << uri_ << "(" << attributes_ << ")";
    return out.str();
}

std::ostream& operator<<(std::ostream& out, AssignCaptureGroup const& group)
{
    return out << group.identifier();
}

std::ostream& operator<<(std::ostream& out, std::vector<AssignCaptureGroup> const& groups)
{
    // Empty before the first element, so an empty list prints nothing.
    char const* separator = "";
    for (auto const& group : groups) {
        out << separator << group;
        separator = ",";
    }
    return out;
}

} // namespace nox::compiler::ast::node
