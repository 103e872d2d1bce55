#pragma once
// The pattern notation between the quotes of a token test and of a lexicon
// entry: plain characters, backslash escapes, "\uXXXX" escapes, character
// classes ("[:alpha:]", "[a-z]") and groups "(...)" with a closure. Both
// grammars turn it into the normalised text the syntax tree keeps; they know
// nothing of the surrounding quotes or separators and skip nothing inside.

#include "compiler/driver/source_range.hpp"

#include <boost/spirit/include/qi_grammar.hpp>
#include <boost/spirit/include/qi_rule.hpp>

#include <string>

namespace nox::compiler {

// The rules both entry grammars have; they differ in the characters the
// plain-character rule refuses, in their names and in the final check.
class EntryGrammar : public boost::spirit::qi::grammar<SourceIterator, std::string()> {
public:
    template <typename Signature>
    using Rule = boost::spirit::qi::rule<SourceIterator, Signature>;

    EntryGrammar(EntryGrammar const&) = delete;
    EntryGrammar& operator=(EntryGrammar const&) = delete;

    // "\" and the next character, both kept. The formatted-string and
    // attribute grammars read values with these two rules.
    Rule<std::string()> backslash_escape;
    // "\u" and four hexadecimal digits; yields the digits.
    Rule<std::string()> unicode_escape;

protected:
    enum class Kind { rule_entry, lexicon_entry, lexicon_canonical };
    // `quote` (0 for none) is the character that closes the text: a
    // character class does not reach past it.
    EntryGrammar(Kind kind, char quote);
    ~EntryGrammar();

private:
    Rule<std::string()> class_label_;
    Rule<std::string()> bracket_class_;
    Rule<char()> plain_;
    // Groups nest: the inherited value is the nesting level of the entry.
    Rule<std::string(int)> group_;
    Rule<std::string()> closure_;
    Rule<std::string(int)> entry_;
    Rule<std::string()> start_;
};

// The text between the quotes of a literal, a stem, a character pattern or
// an h-text, closed by `quote`. Registers "Could not parse rule entry" under
// "rule_grammar".
class RuleEntryGrammar : public EntryGrammar {
public:
    explicit RuleEntryGrammar(char quote = '"');
    ~RuleEntryGrammar();
};

// One lexicon entry (`check` true) or the text after its ":" (`check`
// false). Registers "Could not parse lexicon entry." under "lexicon_grammar".
class LexiconEntryGrammar : public EntryGrammar {
public:
    explicit LexiconEntryGrammar(bool check);
    ~LexiconEntryGrammar();
};

} // namespace nox::compiler
