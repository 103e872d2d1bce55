#include "compiler/frontend/define_parser.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/recorded_parse.hpp"
#include "compiler/frontend/statement_decorator_grammar.hpp"

#include <boost/spirit/include/qi.hpp>
#include <boost/spirit/repository/include/qi_iter_pos.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include <utility>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

struct AppendVariable {
    void operator()(ast::node::Root& root, SourceIterator const& at, ast::node::Variable& variable) const
    {
        variable.line = static_cast<std::int32_t>(
            std::min<std::size_t>(at.position(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
        root.statements.emplace_back(std::move(variable));
    }
};

struct AppendStatements {
    void operator()(ast::node::Root& root, ast::node::Root& read) const
    {
        std::move(read.statements.begin(), read.statements.end(), std::back_inserter(root.statements));
    }
};

} // namespace

DefineParser::DefineParser() : DefineParser::base_type(velmorian_, "define_velmorian"), variable_(false)
{
    using boost::spirit::repository::qi::iter_pos;
    using qi::eol;
    using qi::lexeme;
    using qi::lit;
    using qi::no_skip;
    using qi::omit;
    using qi::labels::_1;
    using qi::labels::_2;
    using qi::labels::_r1;
    using qi::labels::_val;
    using qi::standard::char_;

    for (auto const& keyword : decorator_keywords()) {
        decorator_keywords_.add(keyword);
    }
    // The shapes of the statement grammar's decorators, tokens and attribute
    // values (its token literals and stems, its attribute values and
    // formatted strings), without their checks. Quotes count only inside a
    // token or an attribute list: elsewhere a bare quote or apostrophe opens
    // nothing.
    decorator_ = lit('@') >> decorator_keywords_ >> lit(':') >> *(char_ - eol);
    quoted_ = (lit("\"\"\"") >> *(char_ - lit("\"\"\"")) >> lit("\"\"\"")) |
              (lit('"') >> *((lit('\\') >> char_) | (char_ - lit('"'))) >> lit('"'));
    apostrophe_ = lit('\'') >> *((lit('\\') >> char_) | (char_ - lit('\''))) >> lit('\'');
    attribute_value_ = quoted_ | (lit('/') >> +(char_ - lit('/')) >> lit('/')) | (lit('f') >> quoted_);
    token_ = lit('<') >> *(quoted_ | apostrophe_ | (char_ - char_("<>;\"'"))) >> lit('>');
    attributes_ = -lit('@') >> lit('(') >>
                  ((lexeme[char_("a-zA-Z_") >> *char_("a-zA-Z_0-9:")] >> lit('=') >> attribute_value_) % lit(',')) >>
                  lit(')');

    // A lexicon's body as the statement grammar reads it: entries with an
    // optional ":" canonical form, between commas. An entry's text runs to
    // the first "," ":" or "}" outside an escape, a bracket class, a
    // repetition or a variable reference and opens nothing: its quotes, "<",
    // "@x:" and "//" are text (the grammar skips white space and comments
    // only before an entry, a canonical form, a comma or the "}"). Where an
    // entry starts, a whole definition is read as one: "define" must be the
    // entry's word, and one that does not read whole is an entry like any
    // other. A body that does not read so is stepped over as any text.
    entry_piece_ = (lit('\\') >> char_) | (lit('[') >> +(char_ - lit(']')) >> lit(']')) |
                   (lit("${") >> +char_("a-zA-Z0-9_") >> lit('}')) |
                   (lit('{') >> +char_("0-9") >> -(lit(',') >> +char_("0-9")) >> lit('}')) | (char_ - char_(",:}"));
    whole_definition_ = lit("define") >> lit(':') >> lexeme[+char_("a-zA-Z0-9_")] >> lit('=') >>
                        lexeme[+(char_ - lit(';'))] >> lit(';');
    boost::phoenix::function<AppendVariable> const append;
    lexicon_entry_ = ((iter_pos >> (&whole_definition_ >> variable_))[append(_r1, _1, _2)] >> no_skip[*entry_piece_]) |
                     (lexeme[+entry_piece_] >> -(lit(':') >> -lexeme[+entry_piece_]));
    lexicon_ = lit("lexicon") >> lit(':') >> -attributes_ >> lit('{') >> -lexicon_entry_(_val) >>
               *(lit(',') >> -lexicon_entry_(_val)) >> lit('}');

    // A lexicon's definitions are kept only when its body reads whole: else
    // the scan steps over it and reads them there as before.
    boost::phoenix::function<AppendStatements> const append_all;
    velmorian_ = +((iter_pos >> variable_)[append(_val, _1, _2)] | omit[decorator_ | token_ | attributes_] |
                   lexicon_[append_all(_val, _1)] | omit[char_]);
    velmorian_.name("velmorian");
    grammar_support::install_error_handler(velmorian_, "velmorian");
}

DefineParser::~DefineParser() = default;

bool DefineParser::parse(SourceIterator& first, SourceIterator const& last, Skipper const& skipper,
                         ast::node::Root& root) const
{
    return parse_recorded(*this, first, last, skipper, root);
}

} // namespace nox::compiler
