/*
 * Parses one variable definition with a Spirit Qi grammar, in which start_ matches the statement
 * and name_ hands its matched source range to Name for the text.
 */
#include "compiler/frontend/variable_grammar.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/name_checks.hpp"
#include "compiler/frontend/syntax_tree_fusion.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

// The name as written, checked when the grammar reports.
struct Name {
    bool report;
    std::string operator()(SourceRange const& range) const
    {
        if (report) {
            parser::action::check_variable_name(range);
        }
        return grammar_support::text_of(range);
    }
};

} // namespace

VariableGrammar::VariableGrammar(bool report_errors) : VariableGrammar::base_type(start_, "VariableGrammar")
{
    using qi::lexeme;
    using qi::lit;
    using qi::raw;
    using qi::labels::_1;
    using qi::labels::_val;
    using qi::standard::char_;

    boost::phoenix::function<Name> const name(Name{report_errors});
    // Without lexeme the skipper would run between characters and read "a b" as "ab"; here the
    // name ends at "a".
    name_ = raw[lexeme[+char_("a-zA-Z0-9_")]][_val = name(_1)];
    // A missing ':' is a plain mismatch; after it, each `>` turns a mismatch into an expectation
    // failure, as with "define: a = ;", whose value needs one character.
    start_ = lit("define") >> (lit(':') > name_ > lit('=') > lexeme[+(char_ - lit(';'))] > lit(';'));
    if (report_errors) {
        grammar_support::name_rule(start_, "variable", "Could not parse Variable");
    } else {
        start_.name("variable_start_rule");
    }
}

VariableGrammar::~VariableGrammar() = default;

} // namespace nox::compiler
