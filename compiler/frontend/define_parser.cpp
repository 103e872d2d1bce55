#include "compiler/frontend/define_parser.hpp"

#include "compiler/frontend/grammar_support.hpp"

#include <boost/spirit/include/qi.hpp>

#include <utility>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

struct AppendVariable {
    void operator()(ast::node::Root& root, ast::node::Variable& variable) const
    {
        root.statements.emplace_back(std::move(variable));
    }
};

} // namespace

DefineParser::DefineParser() : DefineParser::base_type(velmorian_, "define_velmorian"), variable_(false)
{
    using qi::omit;
    using qi::labels::_1;
    using qi::labels::_val;
    using qi::standard::char_;

    boost::phoenix::function<AppendVariable> const append;
    velmorian_ = +(variable_[append(_val, _1)] | omit[char_]);
    velmorian_.name("velmorian");
    grammar_support::install_error_handler(velmorian_, "velmorian");
}

DefineParser::~DefineParser() = default;

bool DefineParser::parse(SourceIterator& first, SourceIterator const& last, Skipper const& skipper,
                         ast::node::Root& root) const
{
    SourceIterator const start = first;
    try {
        return qi::phrase_parse(first, last, *this, skipper, qi::skip_flag::postskip, root);
    } catch (qi::expectation_failure<SourceIterator> const& failure) {
        // Every statement rule handles its own; recorded here all the same,
        // so that no fault of the text leaves the parse as an exception.
        nox::compiler::parser::ErrorHandlerImpl{}(get_parser_diagnostics(), "velmorian", start, last, failure.first,
                                                  failure.what_);
        first = failure.first;
        return false;
    }
}

} // namespace nox::compiler
