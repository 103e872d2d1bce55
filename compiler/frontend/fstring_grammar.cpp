/*
 * Accepts f-prefixed strings in single or triple double quotes, keeps the literal as written,
 * prefix and quotes included, and lets a template check decide whether the match stands.
 */
#include "compiler/frontend/fstring_grammar.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/name_checks.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

// The string as written, when its template passes.
struct FormattedString {
    bool operator()(SourceRange const& range, std::string& text) const
    {
        text = grammar_support::text_of(range);
        return parser::action::check_formated_attributes_fn(range);
    }
};

} // namespace

FStringGrammar::FStringGrammar() : FStringGrammar::base_type(qr_fstring_, "qr_fstring")
{
    using qi::lit;
    using qi::raw;
    using qi::labels::_1;
    using qi::labels::_pass;
    using qi::labels::_val;
    using qi::standard::char_;

    boost::phoenix::function<FormattedString> const formatted_string;

    fstring_character_ = char_ - lit('"');
    // Within one pair of quotes a backslash pair is read as a unit, so an escaped quote does not
    // close the string. The triple form ends at the next three quotes, backslash or not. Both need
    // at least one character between the quotes.
    qr_fstring_ = raw[lit('f') >>
                      ((lit("\"\"\"") >> +(char_ - lit("\"\"\"")) >> lit("\"\"\"")) |
                       (lit('"') >> +(rule_entry_.unicode_escape | rule_entry_.backslash_escape | fstring_character_) >>
                        lit('"')))][_pass = formatted_string(_1, _val)];

    grammar_support::name_rule(qr_fstring_, "qr_fstring", "Invalid fstring value check.");
}

FStringGrammar::~FStringGrammar() = default;

} // namespace nox::compiler
