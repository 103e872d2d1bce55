#include "compiler/frontend/variable_grammar.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/syntax_tree_fusion.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

VariableGrammar::VariableGrammar(bool report_errors) : VariableGrammar::base_type(start_, "VariableGrammar")
{
    using qi::lexeme;
    using qi::lit;
    using qi::standard::char_;

    start_ =
        lit("define") >> (lit(':') > lexeme[+char_("a-zA-Z0-9_")] > lit('=') > lexeme[+(char_ - lit(';'))] > lit(';'));
    if (report_errors) {
        grammar_support::name_rule(start_, "variable", "Could not parse Variable");
    } else {
        start_.name("variable_start_rule");
    }
}

VariableGrammar::~VariableGrammar() = default;

} // namespace nox::compiler
