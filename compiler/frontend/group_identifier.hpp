#pragma once
// The name of a concept, a capture target, a namespace or a plug-in
// function: runs of letters, digits, "_" and "." joined by "::", optionally
// starting with "::" (Person, geo::City, ::python::module::function).
// Yields the name exactly as written once the concept-name check accepts
// it. No skipper: a caller that skips does so once before the name.

#include "compiler/driver/source_range.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

#include <string>

namespace nox::compiler {

class GroupIdentifier : public boost::spirit::qi::grammar<SourceIterator, std::string()> {
public:
    // Builds on the parsing thread: registers the messages of
    // "r_group_identifier" (a one-character name) and "r_namespace_separator"
    // (a single ":").
    GroupIdentifier();
    ~GroupIdentifier();

    GroupIdentifier(GroupIdentifier const&) = delete;
    GroupIdentifier& operator=(GroupIdentifier const&) = delete;

private:
    boost::spirit::qi::rule<SourceIterator, std::string()> r_namespace_separator_;
    boost::spirit::qi::rule<SourceIterator, std::string()> r_group_identifier_;
};

} // namespace nox::compiler
