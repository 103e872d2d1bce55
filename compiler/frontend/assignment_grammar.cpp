/*
 * Builds the rule for a name with an optional attribute list, combining the identifier and
 * attributes grammars.
 */
#include "compiler/frontend/assignment_grammar.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/syntax_tree_fusion.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

AssignmentGrammar::AssignmentGrammar() : AssignmentGrammar::base_type(assignment_, "assignment")
{
    using qi::lit;

    qr_addsign_ = lit('@');
    // The "@" alone decides whether a list follows: without it the optional part matches nothing
    // and the name completes the target.
    assignment_ = identifier_ > -(qr_addsign_ > lit('(') > attributes_ > lit(')'));

    grammar_support::name_rule(qr_addsign_, "qr_addsign", "Missing @");
}

AssignmentGrammar::~AssignmentGrammar() = default;

} // namespace nox::compiler
