#pragma once
// The top-level parse of a statement grammar: an expectation failure that got
// past every rule's own handler is recorded like theirs, so no fault of the
// text leaves the parse as an exception.

#include "compiler/frontend/grammar_support.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

template <typename Grammar>
bool parse_recorded(Grammar const& grammar, SourceIterator& first, SourceIterator const& last, Skipper const& skipper,
                    ast::node::Root& root)
{
    namespace qi = boost::spirit::qi;
    SourceIterator const start = first;
    try {
        return qi::phrase_parse(first, last, grammar, skipper, qi::skip_flag::postskip, root);
    } catch (qi::expectation_failure<SourceIterator> const& failure) {
        parser::ErrorHandlerImpl{}(get_parser_diagnostics(), "velmorian", start, last, failure.first, failure.what_);
        first = failure.first;
        return false;
    }
}

} // namespace nox::compiler
