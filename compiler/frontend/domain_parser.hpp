#pragma once
// The grammar of a whole rule source: its statements (rules, lexicons,
// namespaces, chains, annotation definitions, variable definitions and
// decorators) and the structure of rule bodies (captures, concept
// references, groups, negations and operators). Everything below that is
// read by the sub-grammars it holds.
//
// Brackets of rule bodies, namespaces and chains nest; every bracket rule
// takes the depth of the brackets around it, so that a source nesting deeper
// than max_nesting_depth ends the parse with one error at the bracket
// (ParseException) instead of overflowing the stack.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/annotation_definition_grammar.hpp"
#include "compiler/frontend/assignment_grammar.hpp"
#include "compiler/frontend/attributes_grammar.hpp"
#include "compiler/frontend/closure_grammar.hpp"
#include "compiler/frontend/entry_grammars.hpp"
#include "compiler/frontend/group_identifier.hpp"
#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/statement_decorator_grammar.hpp"
#include "compiler/frontend/syntax_tree.hpp"
#include "compiler/frontend/token_grammar.hpp"
#include "compiler/frontend/variable_grammar.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>
#include <boost/spirit/include/qi_symbols.hpp>

#include <vector>

namespace nox::compiler {

class DomainParser : public boost::spirit::qi::grammar<SourceIterator, ast::node::Root(), Skipper> {
public:
    // Builds on the parsing thread, after its grammar context exists:
    // registers the messages of the statement rules in the thread's table.
    DomainParser();
    ~DomainParser();

    DomainParser(DomainParser const&) = delete;
    DomainParser& operator=(DomainParser const&) = delete;

    // Runs the start rule from `first` to `last`, appending the statements
    // read to `root`; on a match the white space and comments after the last
    // statement are passed too. `first` ends where reading stopped. Throws
    // ParseException when a check ends the parse.
    bool parse(SourceIterator& first, SourceIterator const& last, Skipper const& skipper, ast::node::Root& root) const;

private:
    template <typename Signature, typename... Skip>
    using Rule = boost::spirit::qi::rule<SourceIterator, Signature, Skip...>;
    using Operators = boost::spirit::qi::symbols<char, ast::node::RuleOperator::Type>;

    LexiconEntryGrammar checking_entry_;
    LexiconEntryGrammar plain_entry_;
    VariableGrammar variable_;
    StatementDecoratorGrammar decorator_;
    AttributesGrammar attributes_;
    AnnotationDefinitionGrammar annotation_definition_;
    Operators sequence_operators_; // "..", ".?", "..."
    Operators group_operators_;    // "|", "%", "%%", "%%%"
    Rule<ast::node::LexiconEntry(), Skipper> qr_lexicon_entry_;
    Rule<std::string()> name_;
    Rule<void()> anchor_;
    Rule<void()> negation_mark_;
    Rule<void()> qr_lexicon_colon_;
    Rule<void()> qr_lexicon_open_bracket_;
    Rule<void()> qr_close_curly_bracket_;
    Rule<void()> qr_close_round_bracket_;
    Rule<void()> qr_negation_close_round_bracket_;
    Rule<void()> qr_close_square_bracket_;
    Rule<void()> qr_statement_end_;
    Rule<void()> qr_valid_lexicon_entry_end_;
    ClosureGrammar closure_;
    Rule<std::vector<ast::node::LexiconEntry>(), Skipper> qr_lexicon_entries_;
    GroupIdentifier group_identifier_;
    TokenGrammar token_;
    // The rules below take the nesting depth of the brackets around them.
    Rule<ast::node::RuleConcept(int), Skipper> concept_;
    Rule<ast::node::RuleGroup(int), Skipper> group_;
    Rule<ast::node::RuleOperator(), Skipper> sequence_operator_;
    Rule<ast::node::RuleOperator(), Skipper> group_operator_;
    Rule<ast::node::Rule(), Skipper> qr_rule_statement_;
    Rule<ast::node::Lexicon(), Skipper> qr_lexicon_statement_;
    Rule<ast::node::RuleCapture(int), Skipper> qr_capture_group_;
    AssignmentGrammar assignment_;
    Rule<ast::node::RuleElement(int), Skipper> qr_capture_group_node_;
    Rule<ast::node::RuleElement(int), Skipper> negated_element_;
    Rule<ast::node::Namespace(int), Skipper> qr_namespace_;
    Rule<ast::node::PriorityGroup(int), Skipper> qr_priority_group_;
    Rule<ast::node::Root(), Skipper> velmorian_;
};

// Empty lists (with room reserved) for the next lexicon statements the
// calling thread parses, one each in order; the rest go at the next call.
// A parse on a helper thread then fills memory of the thread that made the
// lists, whose heap takes it back when the statement handler frees them.
void hand_entry_lists(std::vector<std::vector<ast::node::LexiconEntry>> lists);

} // namespace nox::compiler
