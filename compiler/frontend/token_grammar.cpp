/*
 * Builds a RuleToken from its written form, either bracketed or bare. The item rules parse one
 * value each, and item_ writes it straight into the token passed to it by reference, so both forms
 * share the same items. Parts of speech are handled apart because the two forms treat an unknown
 * name differently: between brackets it is reported, while a bare one just fails to match. Bounds
 * and property names go through the token checks, whose answer decides whether the item matches.
 */
#include "compiler/frontend/token_grammar.hpp"

#include "compiler/frontend/annotation_actions.hpp"
#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/token_checks.hpp"

#include <boost/spirit/include/qi.hpp>

#include <cstdint>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

using ast::node::RuleToken;
using ast::node::TokenLength;

// What one item sets in the token.
struct Literal {
    // Assignment replaces an earlier value, so two literals in one token leave the second;
    // patterns and properties go into sets and add up.
    void operator()(RuleToken& token, std::string const& text) const { token.literal = text; }
};
struct Stem {
    void operator()(RuleToken& token, std::string const& text) const { token.stem = text; }
};
struct HText {
    void operator()(RuleToken& token, std::string const& text) const { token.h_text = text; }
};
struct Pattern {
    void operator()(RuleToken& token, std::string const& text) const { token.character_patterns.insert(text); }
};
struct Property {
    void operator()(RuleToken& token, std::string const& name) const { token.properties.insert(name); }
};
struct Closure {
    void operator()(RuleToken& token, std::string const& closure) const { token.closure = closure; }
};

struct Length {
    void operator()(RuleToken& token, TokenLength const& length) const { token.length = length; }
};
// The bounds, checked over the whole item.
struct ValidLength {
    bool operator()(SourceRange const& item) const { return parser::action::check_length_closure_value_location(item); }
};
struct Minimum {
    void operator()(TokenLength& length, short value) const { length.minimum = value; }
};
struct Maximum {
    void operator()(TokenLength& length, short value) const { length.maximum = static_cast<std::int16_t>(value); }
};

// A part of speech between brackets: set, then checked (an unknown one is
// reported).
struct CheckedPos {
    bool operator()(RuleToken& token, SourceRange const& name) const
    {
        token.pos = grammar_support::text_of(name);
        return parser::action::is_valid_pos_iter(name);
    }
};
// A bare part of speech: only a known one is taken, silently.
struct KnownPos {
    bool operator()(RuleToken& token, std::string const& name) const
    {
        // Checked before the token is touched, so a rejected name leaves pos as it was.
        if (!parser::action::is_valid_pos(name)) {
            return false;
        }
        token.pos = name;
        return true;
    }
};
struct ValidProperty {
    bool operator()(std::string const& name) const { return parser::action::is_valid_property(name); }
};

} // namespace

// Qi rules refer to one another by reference, so they may be used here before they are defined,
// but they stay tied to the members of this object. The local function objects are copied into the
// actions and need not outlive the constructor.
TokenGrammar::TokenGrammar() : TokenGrammar::base_type(token_, "token"), apostrophe_entry_('\'')
{
    using qi::lit;
    using qi::no_skip;
    using qi::raw;
    using qi::short_;
    using qi::labels::_1;
    using qi::labels::_pass;
    using qi::labels::_r1;
    using qi::labels::_val;
    using qi::standard::char_;

    boost::phoenix::function<Literal> const literal;
    boost::phoenix::function<Stem> const stem;
    boost::phoenix::function<HText> const h_text;
    boost::phoenix::function<Pattern> const pattern;
    boost::phoenix::function<Property> const property;
    boost::phoenix::function<Closure> const closure;
    boost::phoenix::function<Length> const length;
    boost::phoenix::function<ValidLength> const valid_length;
    boost::phoenix::function<Minimum> const minimum;
    boost::phoenix::function<Maximum> const maximum;
    boost::phoenix::function<CheckedPos> const checked_pos;
    boost::phoenix::function<KnownPos> const known_pos;
    boost::phoenix::function<ValidProperty> const valid_property;

    stem_open_ = lit('\'');
    qr_stem_close_ = lit('\'');
    qr_token_open_ = lit('<');
    // Takes the spaces before ">" itself, because token_ runs it under no_skip.
    qr_token_close_ = *lit(' ') >> lit('>');
    close_round_bracket_ = lit(')');
    // short_ also reads a sign, so "length(-1)" matches here and is stopped later by valid_length.
    qr_short_ = short_;
    qr_literal_ = lit('"') > rule_entry_ > lit('"');
    qr_stem_ = stem_open_ > (apostrophe_entry_ >> qr_stem_close_);
    h_text_ = lit("h'") > apostrophe_entry_ > qr_stem_close_;
    character_pattern_ = lit("c'") > apostrophe_entry_ > qr_stem_close_;
    // The last "-" in the set stands for itself; between two characters it would form a range.
    pos_name_ = +char_("A-Za-z0-9_-");
    property_name_ = +char_("A-Za-z0-9_\\-");
    qr_property_ %= lit('+') > property_name_[_pass = valid_property(_1)];
    // "length(5)" leaves maximum disengaged and "length(5,10)" sets it to 10. For "length(5,)" the
    // first alternative fails at the missing number, and the lone comma then sets 200.
    qr_length_closure_ = lit("length(") > qr_short_[minimum(_val, _1)] >
                         -((lit(',') >> qr_short_[maximum(_val, _1)]) | lit(',')[maximum(_val, 200)]) >
                         close_round_bracket_;

    // These come before the part of speech in token_, otherwise the h of h'x' or the word in
    // "length(5)" would be taken as a name. raw yields only the matched text, so the length is
    // stored by the inner action, and the outer one then checks the bounds over that text.
    item_ = qr_literal_[literal(_r1, _1)] | qr_stem_[stem(_r1, _1)] | h_text_[h_text(_r1, _1)] |
            character_pattern_[pattern(_r1, _1)] | qr_property_[property(_r1, _1)] |
            raw[qr_length_closure_[length(_r1, _1)]][_pass = valid_length(_1)];
    // The optional item lets "<>" and empty places between commas match. An unknown bracketed name
    // is left unread, so the ">" expected next is missing and the parse fails there. The bare form
    // uses ">>" to give way quietly when no item matches, and takes leading white space itself
    // because no_skip turns the skipper off. With no_skip a closure must follow directly in both
    // forms.
    token_ =
        (qr_token_open_ > (-(item_(_val) | raw[pos_name_][_pass = checked_pos(_val, _1)]) % lit(',')) >
         no_skip[qr_token_close_ >> -closure_[closure(_val, _1)]]) |
        (*char_(" \t\n\v\f\r") >>
         no_skip[((item_(_val) | pos_name_[_pass = known_pos(_val, _1)]) % lit(',')) >> -closure_[closure(_val, _1)]]);

    grammar_support::name_rule(qr_property_, "qr_property", "Properties should be in lowercase in strict mode.");
    grammar_support::name_rule(qr_length_closure_, "qr_length_closure", "Invalid Token length format.");
    grammar_support::name_rule(qr_short_, "qr_short",
                               "Invalid Token length format, requires a value, ex: length(5) or length(5,10)");
    grammar_support::name_rule(token_, "token",
                               "Invalid token format: use \" for literal , ' for the stem, + for a property, and "
                               "nothing for the POS.");
    grammar_support::name_rule(qr_literal_, "qr_literal", "Invalid character in token literal");
    grammar_support::name_rule(qr_stem_, "qr_stem", "Invalid character in the stem section of the token");
    grammar_support::name_rule(qr_stem_close_, "qr_stem_close", "Missing closing stem delimiter '");
    grammar_support::name_rule(qr_token_open_, "qr_token_open", "Missing open token <");
    grammar_support::name_rule(qr_token_close_, "qr_token_close", "Missing close token >");
    boost::phoenix::function<AnnotationLocation> const location;
    // Must follow the definition of token_, because on_success wraps the parser the rule holds at
    // that moment.
    qi::on_success(token_, location(_val, _1));
}

TokenGrammar::~TokenGrammar() = default;

} // namespace nox::compiler
