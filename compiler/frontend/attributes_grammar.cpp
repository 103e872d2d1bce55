/*
 * Parses a comma-separated list of key=value pairs. The key and value rules have no skipper and
 * read character by character, while the pair and list rules skip between tokens. Once a key has
 * matched there is no way back: a missing "=" or value raises an expectation failure.
 */
#include "compiler/frontend/attributes_grammar.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/name_checks.hpp"

#include <boost/fusion/include/std_pair.hpp>
#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

// The key as written; the check records what it finds but never refuses.
struct AttributeKey {
    // Fills the key through the reference to _val; the result goes to _pass, so returning false
    // would make the key rule fail to match.
    bool operator()(SourceRange const& range, std::string& key) const
    {
        key = grammar_support::text_of(range);
        return parser::action::check_attribute_key_names(range);
    }
};

struct Text {
    std::string operator()(SourceRange const& range) const { return grammar_support::text_of(range); }
};

} // namespace

AttributesGrammar::AttributesGrammar() : AttributesGrammar::base_type(attribute_list_, "attribute_list")
{
    using qi::lit;
    using qi::raw;
    using qi::labels::_1;
    using qi::labels::_pass;
    using qi::labels::_val;
    using qi::standard::char_;

    boost::phoenix::function<AttributeKey> const attribute_key;
    boost::phoenix::function<Text> const text;

    string_character_ = char_ - lit('"');
    attribute_key_ = raw[char_("a-zA-Z_") >> *char_("a-zA-Z_0-9:")][_pass = attribute_key(_1, _val)];
    // At least one character is required, and lit yields no attribute, so only the inner text is
    // kept.
    triple_quoted_ = lit("\"\"\"") >> +(char_ - lit("\"\"\"")) >> lit("\"\"\"");
    // A "\uXXXX" escape stays as written, like the other escapes: the value's
    // readers get the text with its quotes.
    attribute_value_ =
        triple_quoted_[_val = _1] |
        raw[lit('"') >> +((rule_entry_.unicode_escape | rule_entry_.backslash_escape | string_character_) - lit('"')) >>
            lit('"')][_val = text(_1)] |
        raw[lit('/') >> +(char_ - lit('/')) >> lit('/')][_val = text(_1)] | fstring_[_val = _1];
    attribute_pair_ = attribute_key_ > lit('=') > attribute_value_;
    // After a trailing comma the key rule merely fails, so the list ends before that comma and
    // leaves it unread.
    attribute_list_ = attribute_pair_ % lit(',');

    grammar_support::name_rule(attribute_value_, "attribute_value", "Invalid attribute value.");
}

AttributesGrammar::~AttributesGrammar() = default;

nox::AttributePair make_attribute_value(std::string const& text)
{
    return {"__json__", text};
}

} // namespace nox::compiler
