#pragma once
// The grammar of the define scan: every "define" statement of a source,
// wherever it stands, read as a Variable; everything else (outside comments)
// is stepped over one character at a time. A definition broken after
// "define" ":" records one error under "velmorian" and ends the scan.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/syntax_tree.hpp"
#include "compiler/frontend/variable_grammar.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

namespace nox::compiler {

class DefineParser : public boost::spirit::qi::grammar<SourceIterator, ast::node::Root(), Skipper> {
public:
    // Builds on the parsing thread; registers no message of its own.
    DefineParser();
    ~DefineParser();

    DefineParser(DefineParser const&) = delete;
    DefineParser& operator=(DefineParser const&) = delete;

    // Runs the scan from `first` to `last`, appending the definitions read to
    // `root`; on a match the white space and comments after them are passed
    // too.
    bool parse(SourceIterator& first, SourceIterator const& last, Skipper const& skipper, ast::node::Root& root) const;

private:
    VariableGrammar variable_;
    boost::spirit::qi::rule<SourceIterator, ast::node::Root(), Skipper> velmorian_;
};

} // namespace nox::compiler
