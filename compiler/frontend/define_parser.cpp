#include "compiler/frontend/define_parser.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/recorded_parse.hpp"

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
    using qi::omit;
    using qi::labels::_1;
    using qi::labels::_2;
    using qi::labels::_val;
    using qi::standard::char_;

    boost::phoenix::function<AppendVariable> const append;
    velmorian_ = +((iter_pos >> variable_)[append(_val, _1, _2)] | omit[char_]);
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
