/*
 * Builds the rule for an "on" statement, hands the part between the braces to the settings grammar
 * and stores the statement's line in the node once the whole rule has matched.
 */
#include "compiler/frontend/annotation_definition_grammar.hpp"

#include "compiler/frontend/annotation_actions.hpp"
#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/syntax_tree_fusion.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

AnnotationDefinitionGrammar::AnnotationDefinitionGrammar()
    : AnnotationDefinitionGrammar::base_type(gr_on_annotation_, "gr_on_annotation")
{
    using qi::lexeme;
    using qi::lit;
    using qi::standard::char_;

    // lexeme turns the skipper off inside the names, which keeps their blanks; as the set contains
    // the blank, "on Person :{" yields "Person " with the blank before the colon.
    gr_on_annotation_ =
        lit("on") > lexeme[+char_("a-zA-Z0-9_, ")] > lit(':') > lit('{') > settings_ > lit('}') > lit(';');

    grammar_support::name_rule(gr_on_annotation_, "gr_on_annotation",
                               "Invalid on annotation section: syntax: on Annotation :{ ... }");
    boost::phoenix::function<AnnotationOffset> const offset;
    qi::on_success(gr_on_annotation_, offset(qi::labels::_val, qi::labels::_1));
}

AnnotationDefinitionGrammar::~AnnotationDefinitionGrammar() = default;

} // namespace nox::compiler
