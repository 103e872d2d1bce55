#pragma once
// One token test of a rule: bracketed, "<" items ">" with an optional
// closure right after, or bare, items joined by "," without white space.
// Items: "literal", 'stem', h'h-text', c'pattern', +property,
// length(n[,m]) and a part of speech written bare.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/closure_grammar.hpp"
#include "compiler/frontend/entry_grammars.hpp"
#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/syntax_tree.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

#include <string>

namespace nox::compiler {

class TokenGrammar : public boost::spirit::qi::grammar<SourceIterator, ast::node::RuleToken(), Skipper> {
public:
    // Builds on the parsing thread: registers the messages of its nine
    // named rules and stores each matched token's first position.
    TokenGrammar();
    ~TokenGrammar();

    TokenGrammar(TokenGrammar const&) = delete;
    TokenGrammar& operator=(TokenGrammar const&) = delete;

private:
    template <typename Signature, typename... Skip>
    using Rule = boost::spirit::qi::rule<SourceIterator, Signature, Skip...>;

    RuleEntryGrammar rule_entry_;       // between double quotes
    RuleEntryGrammar apostrophe_entry_; // between apostrophes: stems, c'', h''
    ClosureGrammar closure_;
    Rule<void()> stem_open_;
    Rule<void()> qr_stem_close_;
    Rule<void()> qr_token_open_;
    Rule<void()> qr_token_close_;
    Rule<void()> close_round_bracket_;
    Rule<short()> qr_short_;
    Rule<std::string()> qr_literal_;
    Rule<std::string()> qr_stem_;
    Rule<std::string()> h_text_;
    Rule<std::string()> character_pattern_;
    Rule<std::string()> pos_name_;
    Rule<std::string()> property_name_;
    Rule<std::string()> qr_property_;
    Rule<ast::node::TokenLength()> qr_length_closure_;
    // The items both forms share (all but the part of speech), filling the
    // token passed in.
    Rule<void(ast::node::RuleToken&)> item_;
    Rule<ast::node::RuleToken(), Skipper> token_;
};

} // namespace nox::compiler
