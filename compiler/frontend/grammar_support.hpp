#pragma once
// What the grammar definitions share (include from grammar .cpp files only):
// naming a rule, registering its message in the calling thread's table and
// installing the syntax-error handler, and the plain functions the grammars
// bind into their semantic actions.

#include "compiler/driver/error_handler.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/source_range.hpp"

#include <boost/phoenix/core.hpp>
#include <boost/phoenix/function.hpp>
#include <boost/phoenix/operator.hpp>
#include <boost/spirit/include/qi_nonterminal.hpp>

#include <string>

namespace nox::compiler::grammar_support {

namespace qi = boost::spirit::qi;

// The source text of a matched range.
inline std::string text_of(SourceRange const& range)
{
    return std::string(range.begin().base(), range.end().base());
}

// Installs the thread's syntax-error handler on `rule`, reporting under
// `name` (the message registered for the missing element, else the one of
// `name`); the rule then fails.
template <typename Rule>
void install_error_handler(Rule& rule, char const* name)
{
    boost::phoenix::function<parser::ErrorHandlerImpl> const handler;
    qi::on_error<qi::fail>(rule, handler(boost::phoenix::ref(get_parser_diagnostics()), std::string(name),
                                         qi::labels::_1, qi::labels::_2, qi::labels::_3, qi::labels::_4));
}

// Names `rule`, registers `message` under that name (the first message of a
// name stays) and installs the handler.
template <typename Rule>
void name_rule(Rule& rule, char const* name, char const* message)
{
    rule.name(name);
    get_parser_diagnostics().add(name, message);
    install_error_handler(rule, name);
}

} // namespace nox::compiler::grammar_support
