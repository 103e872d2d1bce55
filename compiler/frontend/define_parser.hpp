#pragma once
// The grammar of the define scan: every "define" statement of a source,
// wherever it stands, read as a Variable. What cannot hold one is passed
// whole as the statement grammar reads it: comments, decorator lines, tokens
// with their quoted texts and attribute lists with their values, so that
// "define:" in a test sentence or a string is no definition. A lexicon's
// body is read as its entries, which open no token, attribute list or
// decorator; only a whole definition standing where an entry starts is read
// there. Everything else is stepped over one character at a time; a token,
// an attribute list or a lexicon that does not read whole is stepped over in
// the same way. A definition broken after "define" ":" records one error
// under "velmorian" and ends the scan.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/syntax_tree.hpp"
#include "compiler/frontend/variable_grammar.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>
#include <boost/spirit/include/qi_symbols.hpp>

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
    // Passed without a trace, all quietly: a failure steps one character.
    boost::spirit::qi::symbols<char> decorator_keywords_;
    boost::spirit::qi::rule<SourceIterator> decorator_;           // "@" keyword ":" up to the line end
    boost::spirit::qi::rule<SourceIterator> quoted_;              // """...""" or "..." with its escapes
    boost::spirit::qi::rule<SourceIterator> apostrophe_;          // '...' with its escapes
    boost::spirit::qi::rule<SourceIterator> attribute_value_;     // quoted, /.../ or f quoted
    boost::spirit::qi::rule<SourceIterator, Skipper> token_;      // "<" ... ">"
    boost::spirit::qi::rule<SourceIterator, Skipper> attributes_; // ["@"] "(" key = value, ... ")"
    // "lexicon" ":" [attributes] "{" entries "}", with the definitions read
    // in it; an entry (with its canonical form) adds the definition it is to
    // the list it is given; a piece of an entry's text; a definition that
    // reads whole, tried before one is read where an entry starts.
    boost::spirit::qi::rule<SourceIterator, ast::node::Root(), Skipper> lexicon_;
    boost::spirit::qi::rule<SourceIterator, void(ast::node::Root&), Skipper> lexicon_entry_;
    boost::spirit::qi::rule<SourceIterator> entry_piece_;
    boost::spirit::qi::rule<SourceIterator, Skipper> whole_definition_;
    boost::spirit::qi::rule<SourceIterator, ast::node::Root(), Skipper> velmorian_;
};

} // namespace nox::compiler
