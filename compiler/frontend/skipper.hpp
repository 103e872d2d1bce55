#pragma once
// What every grammar of the rule language skips between tokens: white space
// and comments. Grammars name `Skipper` as their skipper type; the rule
// itself is built in skipper.cpp.

#include "compiler/frontend/syntax_tree.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

namespace nox::compiler {

// Skips, as often as one matches: one of the six space characters (space,
// tab, line feed, vertical tab, form feed, carriage return); a block comment
// "/* ... */" (not nested: it ends at the first "*/"); a line comment "//"
// up to and including its line end. An unclosed block comment and a line
// comment without a line end at the end of the text are not skipped.
class Skipper : public boost::spirit::qi::grammar<SourceIterator> {
public:
    Skipper();
    ~Skipper();

private:
    boost::spirit::qi::rule<SourceIterator> skip_;
};

} // namespace nox::compiler
