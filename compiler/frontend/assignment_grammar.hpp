#pragma once
// The target of a capture, rule or lexicon: a name (a concept, or a plug-in
// function written ::python::module::function), optionally followed by
// "@(" attribute pairs ")".

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/attributes_grammar.hpp"
#include "compiler/frontend/group_identifier.hpp"
#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/syntax_tree.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

namespace nox::compiler {

class AssignmentGrammar : public boost::spirit::qi::grammar<SourceIterator, ast::node::AssignCaptureGroup(), Skipper> {
public:
    // Builds on the parsing thread: registers "Missing @" under
    // "qr_addsign". An "@" without "(", or pairs without ")", raise a
    // syntax error for the caller's handler to report.
    AssignmentGrammar();
    ~AssignmentGrammar();

    AssignmentGrammar(AssignmentGrammar const&) = delete;
    AssignmentGrammar& operator=(AssignmentGrammar const&) = delete;

private:
    AttributesGrammar attributes_;
    GroupIdentifier identifier_;
    boost::spirit::qi::rule<SourceIterator> qr_addsign_;
    boost::spirit::qi::rule<SourceIterator, ast::node::AssignCaptureGroup(), Skipper> assignment_;
};

} // namespace nox::compiler
