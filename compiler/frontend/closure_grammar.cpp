/*
 * Matches one closure and returns its text without braces, so "{2,5}" gives "2,5".
 */
#include "compiler/frontend/closure_grammar.hpp"

#include "compiler/frontend/grammar_support.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

ClosureGrammar::ClosureGrammar() : ClosureGrammar::base_type(r_closure_, "r_closure")
{
    using qi::lit;
    using qi::standard::char_;

    // The comma uses char_, not lit, to stay in the result; "{2,}" fails because digits must
    // follow it.
    r_closure_ = (lit('{') >> +char_("0-9") >> -(char_(',') >> +char_("0-9")) >> lit('}')) | char_('+') | char_('*') |
                 char_('?');
    grammar_support::name_rule(r_closure_, "r_closure", "Invalid closure.");
}

ClosureGrammar::~ClosureGrammar() = default;

} // namespace nox::compiler
