#pragma once
// The settings of an annotation definition, between its braces: scope="word",
// attributes=@( pairs ) and triggers=target or triggers=[ target, ... ]
// ("map" is another word for "triggers"), separated by ",", a trailing ","
// allowed. Each setting gives one attribute definition, in source order.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/assignment_grammar.hpp"
#include "compiler/frontend/attributes_grammar.hpp"
#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/syntax_tree.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

#include <string>
#include <vector>

namespace nox::compiler {

class AttributesAnyGrammar
    : public boost::spirit::qi::grammar<SourceIterator, std::vector<ast::node::AttributeAssignment>(), Skipper> {
public:
    // Builds on the parsing thread: registers the messages of the three
    // settings and of "qr_on_annotation_attributes".
    AttributesAnyGrammar();
    ~AttributesAnyGrammar();

    AttributesAnyGrammar(AttributesAnyGrammar const&) = delete;
    AttributesAnyGrammar& operator=(AttributesAnyGrammar const&) = delete;

private:
    template <typename Signature, typename... Skip>
    using Rule = boost::spirit::qi::rule<SourceIterator, Signature, Skip...>;

    AssignmentGrammar assignment_;
    AttributesGrammar attributes_;
    Rule<std::string()> word_;
    Rule<std::string()> scope_value_;
    Rule<void()> scope_key_;
    Rule<void()> attributes_key_;
    Rule<void()> triggers_key_;
    Rule<ast::node::AttributeAssignment(), Skipper> qr_pair_scope_;
    Rule<ast::node::AttributeAssignment(), Skipper> qr_pair_attributes_;
    Rule<ast::node::AttributeAssignment(), Skipper> qr_pair_triggers_;
    Rule<std::vector<ast::node::AttributeAssignment>(), Skipper> qr_on_annotation_attributes_;
};

} // namespace nox::compiler
