#pragma once
// The repetition closure written directly after a token or a group:
// "{n}", "{n,m}", "+", "*" or "?". Yields "n", "n,m" or the sign itself; the
// numbers are not compared here. No skipper: a caller that skips does so
// once before the closure.

#include "compiler/driver/source_range.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

#include <string>

namespace nox::compiler {

class ClosureGrammar : public boost::spirit::qi::grammar<SourceIterator, std::string()> {
public:
    // Builds on the parsing thread: registers "Invalid closure." under
    // "r_closure" in the thread's rule-message table.
    ClosureGrammar();
    ~ClosureGrammar();

    ClosureGrammar(ClosureGrammar const&) = delete;
    ClosureGrammar& operator=(ClosureGrammar const&) = delete;

private:
    boost::spirit::qi::rule<SourceIterator, std::string()> r_closure_;
};

} // namespace nox::compiler
