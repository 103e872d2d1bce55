/*
 * Reads the pattern text of one entry with Boost.Spirit Qi and builds its normalised form piece by
 * piece. The constructor wires the rules once, and names_of supplies what differs between the
 * kinds. entry_ appends the result of each alternative to its own text, and group_ calls entry_
 * again one level deeper. When entry_ can go no further, start_ passes the range as written and
 * the collected text to the final check, which may edit that text in place.
 */
#include "compiler/frontend/entry_grammars.hpp"

#include "compiler/frontend/character_class.hpp"
#include "compiler/frontend/entry_cleanup.hpp"
#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/nesting_limit.hpp"
#include "compiler/frontend/token_checks.hpp"

#include <boost/optional.hpp>
#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

using FinalCheck = bool (*)(SourceRange const&, std::string&);

struct Names {
    char const* grammar;
    char const* message;
    char const* refused; // by the plain-character rule
    FinalCheck check;
};

// The numbers follow the order of the enumerators of EntryGrammar::Kind, a protected type this
// free function cannot name, so reordering that enum would give an entry the wrong check. A
// refused character can only enter the text through an escape, a class or a group.
Names names_of(int kind)
{
    switch (kind) {
    case 0:
        return {"rule_grammar", "Could not parse rule entry", "}{()+*?[]\"'$",
                &parser::action::cleanup_location_token_entry};
    case 1:
        return {"lexicon_grammar", "Could not parse lexicon entry.", ",:}{()+*?[]$",
                &parser::action::check_lexicon_entry};
    default:
        return {"lexicon_grammar", "Could not parse lexicon entry.", ",:}{()+*?[]$",
                &parser::action::cleanup_location_lexicon_entry};
    }
}

// The code point of a "\uXXXX" escape, in UTF-8.
struct CodePoint {
    std::string operator()(SourceRange const& escape) const
    {
        auto const text = grammar_support::text_of(escape);
        return parser::action::hex_to_string(escape, text.substr(2));
    }
};

struct CharacterClass {
    std::string operator()(std::string const& label) const { return parser::action::check_character_class(label); }
};

// "[" characters "]" as the class label of a range.
struct BracketClass {
    std::string operator()(SourceRange const& characters) const
    {
        // "[a-z]" becomes the label "[:range(a-z):]", so ranges and named classes go through the
        // same check.
        return parser::action::check_character_class("[:range(" + grammar_support::text_of(characters) + "):]");
    }
};

struct Group {
    std::string operator()(std::string const& inner, boost::optional<std::string> closure) const
    {
        std::string text = "(" + inner + ")";
        if (closure) {
            text += parser::action::check_closure_value(*closure);
        }
        return text;
    }
};

// A closure as written, when its bounds pass.
struct Closure {
    bool operator()(SourceRange const& range, std::string& closure) const
    {
        closure = grammar_support::text_of(range);
        return parser::action::check_closure_value_location(range);
    }
};

struct Nesting {
    bool operator()(int depth, SourceRange const& bracket) const { return check_nesting_depth(depth, bracket); }
};

struct Final {
    FinalCheck check;
    bool operator()(SourceRange const& range, std::string& entry) const { return check(range, entry); }
};

} // namespace

EntryGrammar::EntryGrammar(Kind kind, char quote)
    : EntryGrammar::base_type(start_, names_of(static_cast<int>(kind)).grammar)
{
    using qi::lit;
    using qi::raw;
    using qi::repeat;
    using qi::labels::_1;
    using qi::labels::_2;
    using qi::labels::_pass;
    using qi::labels::_r1;
    using qi::labels::_val;
    using qi::standard::char_;

    Names const names = names_of(static_cast<int>(kind));
    boost::phoenix::function<CodePoint> const code_point;
    boost::phoenix::function<CharacterClass> const character_class;
    boost::phoenix::function<BracketClass> const bracket_class;
    boost::phoenix::function<Group> const group;
    boost::phoenix::function<Closure> const closure;
    boost::phoenix::function<Nesting> const nesting;
    boost::phoenix::function<Final> const final_check(Final{names.check});

    backslash_escape = char_('\\') >> char_;
    unicode_escape = lit("\\u") >> repeat(4)[char_("0-9A-Fa-f")];
    class_label_ = char_('[') >> char_(':') >> +char_("a-zA-Z0-9_()\\-") >> char_(':') >> char_(']');
    // Between quotes a class does not run past a quote that closes the text
    // (one followed by ">", ",", white space or the end): in <"["> <"]"> the
    // first literal is no class reaching into the second one, while in
    // <"["x]"> the quote is one of the class.
    if (quote != 0) {
        // A quote after a backslash belongs to the class even when ">" follows, so that pair is
        // tried first.
        bracket_class_ = lit('[') >> raw[+((lit('\\') >> lit(quote)) | (lit(quote) >> !(char_(">, \t\r\n") | qi::eoi)) |
                                           (char_ - lit(']') - lit(quote)))][_val = bracket_class(_1)] >>
                         lit(']');
    } else {
        bracket_class_ = lit('[') >> raw[+(char_ - lit(']'))][_val = bracket_class(_1)] >> lit(']');
    }
    plain_ = char_ - char_(names.refused);
    // Both bounds need digits, so "{2,}" and "{,3}" are no closures. When the bounds check fails,
    // the optional closure in group_ yields nothing and the entry stops before the "{", which
    // plain_ refuses.
    closure_ = raw[(lit('{') >> +char_("0-9") >> -(lit(',') >> +char_("0-9")) >> lit('}')) | lit('+') | lit('*') |
                   lit('?')][_pass = closure(_1, _val)];
    // The depth is checked as soon as "(" is read, before entry_ recurses, so a refused level
    // stops the parser's own recursion too. The outermost group counts as 1. "()" fails because
    // entry_ needs at least one piece.
    group_ =
        raw[lit('(')][_pass = nesting(_r1 + 1, _1)] >> (entry_(_r1 + 1) >> lit(')') >> -closure_)[_val = group(_1, _2)];
    entry_ =
        +(raw[unicode_escape][_val += code_point(_1)] | class_label_[_val += character_class(_1)] |
          bracket_class_[_val += _1] | group_(_r1)[_val += _1] | backslash_escape[_val += _1] | plain_[_val += _1]);
    start_ = raw[entry_(0)[_val = _1]][_pass = final_check(_1, _val)];

    if (kind != Kind::rule_entry) {
        entry_.name("lexicon_entry");
    }
    grammar_support::name_rule(start_, names.grammar, names.message);
    grammar_support::install_error_handler(plain_, "unnamed-rule");
}

EntryGrammar::~EntryGrammar() = default;

RuleEntryGrammar::RuleEntryGrammar(char quote) : EntryGrammar(Kind::rule_entry, quote) {}
RuleEntryGrammar::~RuleEntryGrammar() = default;

LexiconEntryGrammar::LexiconEntryGrammar(bool check)
    : EntryGrammar(check ? Kind::lexicon_entry : Kind::lexicon_canonical, 0)
{}
LexiconEntryGrammar::~LexiconEntryGrammar() = default;

} // namespace nox::compiler
