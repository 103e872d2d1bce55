#include "compiler/frontend/define_parser.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/recorded_parse.hpp"
#include "compiler/frontend/statement_decorator_grammar.hpp"

#include <boost/spirit/include/qi.hpp>
#include <boost/spirit/repository/include/qi_iter_pos.hpp>

#include <algorithm>
#include <cstdint>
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

} // namespace

DefineParser::DefineParser() : DefineParser::base_type(velmorian_, "define_velmorian"), variable_(false)
{
    using boost::spirit::repository::qi::iter_pos;
    using qi::eol;
    using qi::lexeme;
    using qi::lit;
    using qi::omit;
    using qi::labels::_1;
    using qi::labels::_2;
    using qi::labels::_val;
    using qi::standard::char_;

    for (auto const& keyword : decorator_keywords()) {
        decorator_keywords_.add(keyword);
    }
    // The shapes of the statement grammar's decorators, tokens and attribute
    // values (its token literals and stems, its attribute values and
    // formatted strings), without their checks. Quotes count only inside a
    // token or an attribute list: a lexicon entry may hold a bare quote or
    // apostrophe ("don't"), which opens nothing.
    decorator_ = lit('@') >> decorator_keywords_ >> lit(':') >> *(char_ - eol);
    quoted_ = (lit("\"\"\"") >> *(char_ - lit("\"\"\"")) >> lit("\"\"\"")) |
              (lit('"') >> *((lit('\\') >> char_) | (char_ - lit('"'))) >> lit('"'));
    apostrophe_ = lit('\'') >> *((lit('\\') >> char_) | (char_ - lit('\''))) >> lit('\'');
    attribute_value_ = quoted_ | (lit('/') >> +(char_ - lit('/')) >> lit('/')) | (lit('f') >> quoted_);
    token_ = lit('<') >> *(quoted_ | apostrophe_ | (char_ - char_("<>;\"'"))) >> lit('>');
    attributes_ = -lit('@') >> lit('(') >>
                  ((lexeme[char_("a-zA-Z_") >> *char_("a-zA-Z_0-9:")] >> lit('=') >> attribute_value_) % lit(',')) >>
                  lit(')');

    boost::phoenix::function<AppendVariable> const append;
    velmorian_ =
        +((iter_pos >> variable_)[append(_val, _1, _2)] | omit[decorator_ | token_ | attributes_] | omit[char_]);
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
