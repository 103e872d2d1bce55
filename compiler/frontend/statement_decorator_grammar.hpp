#pragma once
// A decorator statement: "@" keyword ":" and the rest of the line, which must
// end with a line break (consumed with it). Decorators carry the tests
// written into rule sources. No skipper: nothing may stand between "@", the
// keyword and the ":".

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/syntax_tree.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>
#include <boost/spirit/include/qi_symbols.hpp>

#include <string>
#include <vector>

namespace nox::compiler {

// The decorator keywords, in the order they are registered: stem, test,
// dependency, expected, not_expected, language.
std::vector<std::string> const& decorator_keywords();

class StatementDecoratorGrammar : public boost::spirit::qi::grammar<SourceIterator, ast::node::StatementDecorator()> {
public:
    // Builds on the parsing thread with the decorator keywords; registers the
    // message of "statement_decorator".
    StatementDecoratorGrammar();
    ~StatementDecoratorGrammar();

    StatementDecoratorGrammar(StatementDecoratorGrammar const&) = delete;
    StatementDecoratorGrammar& operator=(StatementDecoratorGrammar const&) = delete;

    // Adds a keyword (matched longest first); an empty keyword adds nothing,
    // a keyword already there keeps its entry.
    void add_keyword(std::string const& keyword);

private:
    boost::spirit::qi::rule<SourceIterator, std::string()> rest_of_line_;
    boost::spirit::qi::symbols<char, std::string> keywords_;
    boost::spirit::qi::rule<SourceIterator, ast::node::StatementDecorator()> start_;
};

} // namespace nox::compiler
