#pragma once
// Attribute pairs key=value separated by ","; the callers write the
// surrounding "@(" and ")". A value is a triple-quoted text (kept without
// its quotes), a double-quoted text (kept with its quotes and escapes as
// written), a text between slashes (kept with them) or a formatted string.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/entry_grammars.hpp"
#include "compiler/frontend/fstring_grammar.hpp"
#include "compiler/frontend/skipper.hpp"
#include "foundation/attribute_pairs.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

#include <string>

namespace nox::compiler {

class AttributesGrammar : public boost::spirit::qi::grammar<SourceIterator, nox::AttributePairs(), Skipper> {
public:
    // Builds on the parsing thread: registers "Invalid attribute value."
    // under "attribute_value". A key followed by "=" and no value raises a
    // syntax error for the caller's handler to report.
    AttributesGrammar();
    ~AttributesGrammar();

    AttributesGrammar(AttributesGrammar const&) = delete;
    AttributesGrammar& operator=(AttributesGrammar const&) = delete;

private:
    template <typename Signature, typename... Skip>
    using Rule = boost::spirit::qi::rule<SourceIterator, Signature, Skip...>;

    RuleEntryGrammar rule_entry_; // lends its two escape rules
    FStringGrammar fstring_;
    Rule<char()> string_character_;
    Rule<std::string()> attribute_key_;
    Rule<std::string()> attribute_value_;
    Rule<std::string()> triple_quoted_;
    Rule<nox::AttributePair(), Skipper> attribute_pair_;
    Rule<nox::AttributePairs(), Skipper> attribute_list_;
};

// The pair ("__json__", text).
nox::AttributePair make_attribute_value(std::string const& text);

} // namespace nox::compiler
