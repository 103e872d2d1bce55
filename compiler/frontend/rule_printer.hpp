#pragma once
// Rules and their elements as text, in two forms:
// - the id form (operator<<): compact, no spaces of its own. With quotes
//   replaced (make_id) it is stored: the keys of the token, concept and
//   capture maps of a compiled domain and the tail of every rule id. Equal
//   trees must print to equal bytes in every build; changing a byte here
//   changes the domain format.
// - the display form (ast_print, print_qel_token): spaced for people, shown
//   by the rule test runner; nothing reads it back.
// An operator type above 7 throws nox::Exception in both forms; what was
// already written stays in the stream.

#include "compiler/frontend/syntax_tree.hpp"

#include <ostream>
#include <string>

namespace nox::compiler::ast::node {

// Id forms: "rule:Target@(...){elements}" and the token's present parts.
// Declared beside the nodes so that argument-dependent lookup finds them;
// nox::compiler names them too.
std::ostream& operator<<(std::ostream& out, Rule const& rule);
std::ostream& operator<<(std::ostream& out, RuleToken const& token);
// The concept's uri and attributes (id form), without nested elements.
std::ostream& operator<<(std::ostream& out, RuleConcept const& concept_ref);
// The uri of the capture's target only.
std::ostream& operator<<(std::ostream& out, RuleCapture const& capture);

} // namespace nox::compiler::ast::node

namespace nox::compiler {

// Id form of an attribute list: "@(k=v;k=v)", nothing when empty.
struct attribute_printer {
    explicit attribute_printer(nox::AttributePairs const& pairs) : attributes(pairs) {}
    nox::AttributePairs const& attributes;
};
std::ostream& operator<<(std::ostream& out, attribute_printer const& printer);

// Display form of an attribute list: "@(k=v,k=v)", nothing when empty.
void print_attributes(std::ostream& out, nox::AttributePairs const& attributes);

// Id-form pass over rule elements (see ast::Visitor).
class StreamRule {
public:
    explicit StreamRule(std::ostream& out) : out_(out) {}

    template <typename Visitor>
    void visit(ast::node::Rule const& rule, Visitor& visitor)
    {
        enter_rule(rule);
        visitor(rule.capture.elements);
        out_ << '}';
    }
    bool enter(ast::node::RuleCapture const& capture);
    void leave(ast::node::RuleCapture const& capture);
    bool enter(ast::node::RuleToken const& token);
    bool enter(ast::node::RuleConcept const& concept_ref);
    void leave(ast::node::RuleConcept const& concept_ref);
    bool enter(ast::node::RuleGroup const& group);
    void leave(ast::node::RuleGroup const& group);
    bool enter(ast::node::RuleOperator const& op);

private:
    void enter_rule(ast::node::Rule const& rule);

    std::ostream& out_;
};

// Display-form pass over rule elements (see ast::Visitor).
class PrintRule {
public:
    explicit PrintRule(std::ostream& out) : out_(out) {}

    template <typename Visitor>
    void visit(ast::node::Rule const& rule, Visitor& visitor)
    {
        out_ << "{ ";
        visitor(rule.capture.elements);
        leave(rule.capture);
    }
    bool enter(ast::node::RuleCapture const& capture);
    void leave(ast::node::RuleCapture const& capture);
    bool enter(ast::node::RuleToken const& token);
    bool enter(ast::node::RuleConcept const& concept_ref);
    void leave(ast::node::RuleConcept const& concept_ref);
    bool enter(ast::node::RuleGroup const& group);
    void leave(ast::node::RuleGroup const& group);
    bool enter(ast::node::RuleOperator const& op);

private:
    std::ostream& out_;
};

// The id forms above.
using ast::node::operator<<;

// Display forms.
std::ostream& ast_print(std::ostream& out, ast::node::Rule const& rule);
void print_qel_token(std::ostream& out, ast::node::RuleToken const& token);

// Textual ids. Tokens and rules: the id form with every ' replaced by s and
// every " by l (lossy: «"a's"» and «"ass"» share one id). Concepts and
// captures: their uri.
std::string make_id(ast::node::RuleToken const& token);
std::string make_id(ast::node::Rule const& rule);
std::string make_id(ast::node::RuleConcept const& concept_ref);
std::string make_id(ast::node::RuleCapture const& capture);

// Writes `count` spaces to standard output (nothing when count <= 0).
void tab(int count);

} // namespace nox::compiler
