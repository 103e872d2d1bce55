#pragma once
// A variable definition: "define" ":" name "=" value ";". The value runs from
// its first character after the white space and comments before it up to the
// next ";", line breaks and trailing blanks included.

#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/syntax_tree.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

namespace nox::compiler {

class VariableGrammar : public boost::spirit::qi::grammar<SourceIterator, ast::node::Variable(), Skipper> {
public:
    // With `report_errors`, a definition broken after "define" ":" records
    // "Could not parse Variable" (rule "variable") and a name no reference
    // can use is warned about (check_variable_name); without, the syntax
    // error goes to the caller's handler. Builds on the parsing thread.
    explicit VariableGrammar(bool report_errors);
    ~VariableGrammar();

    VariableGrammar(VariableGrammar const&) = delete;
    VariableGrammar& operator=(VariableGrammar const&) = delete;

private:
    boost::spirit::qi::rule<SourceIterator, std::string(), Skipper> name_;
    boost::spirit::qi::rule<SourceIterator, ast::node::Variable(), Skipper> start_;
};

} // namespace nox::compiler
