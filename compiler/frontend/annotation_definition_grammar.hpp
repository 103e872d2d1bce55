#pragma once
// An annotation definition statement:
//   on Person, Company :{ scope="sentence", attributes=@(kind="org") };
// The names are kept exactly as written (commas and spaces included); the
// settings are read by the settings grammar.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/attributes_any_grammar.hpp"
#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/syntax_tree.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

namespace nox::compiler {

class AnnotationDefinitionGrammar
    : public boost::spirit::qi::grammar<SourceIterator, ast::node::AnnotationDefinition(), Skipper> {
public:
    // Builds on the parsing thread: registers the message of
    // "gr_on_annotation". A statement not starting with "on" fails quietly;
    // after "on" every part is required.
    AnnotationDefinitionGrammar();
    ~AnnotationDefinitionGrammar();

    AnnotationDefinitionGrammar(AnnotationDefinitionGrammar const&) = delete;
    AnnotationDefinitionGrammar& operator=(AnnotationDefinitionGrammar const&) = delete;

private:
    AttributesAnyGrammar settings_;
    boost::spirit::qi::rule<SourceIterator, ast::node::AnnotationDefinition(), Skipper> gr_on_annotation_;
};

} // namespace nox::compiler
