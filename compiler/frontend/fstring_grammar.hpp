#pragma once
// A formatted-string attribute value, f"..." or f"""...""", whose braces
// name values filled in when the rule fires. Yields the source text from
// the "f" to the closing quotes, unchanged, once the template check accepts
// it. No skipper.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/entry_grammars.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

#include <string>

namespace nox::compiler {

class FStringGrammar : public boost::spirit::qi::grammar<SourceIterator, std::string()> {
public:
    // Builds on the parsing thread: registers "Invalid fstring value check."
    // under "qr_fstring".
    FStringGrammar();
    ~FStringGrammar();

    FStringGrammar(FStringGrammar const&) = delete;
    FStringGrammar& operator=(FStringGrammar const&) = delete;

private:
    RuleEntryGrammar rule_entry_; // lends its two escape rules
    boost::spirit::qi::rule<SourceIterator, char()> fstring_character_;
    boost::spirit::qi::rule<SourceIterator, std::string()> qr_fstring_;
};

} // namespace nox::compiler
