#pragma once
// The failure handler of the grammars' rules. A grammar installs it with
// Spirit's on_error<fail>, bound to the thread's rule-message table and the
// rule's name:
//
//   boost::phoenix::function<parser::ErrorHandlerImpl> const handler;
//   qi::on_error<qi::fail>(rule, handler(boost::phoenix::ref(get_parser_diagnostics()),
//                                        std::string("rule_name"), qi::_1, qi::_2, qi::_3, qi::_4));
//
// When the rule stops on a missing expected element it records three
// diagnostics: the error at the failing line and column, the text around the
// failure, and a caret line under the failing character. The rule then fails.

#include "compiler/driver/parser_diagnostics.hpp"
#include "compiler/driver/source_range.hpp"

#include <string>

namespace boost::spirit {
struct info;
}

namespace nox::compiler::parser {

struct ErrorHandlerImpl {
    // `first`: where the failing rule began; `last`: the end of the source;
    // `where`: where the expected element is missing; `what`: the parser's
    // description of that element (a rule's name, "literal-char",
    // "literal-string"). Any bytes are fine: the walks stay inside
    // [first, last] and treat bytes that are not UTF-8 one at a time.
    void operator()(Diagnostics const& table, std::string const& rule_name, SourceIterator first, SourceIterator last,
                    SourceIterator where, boost::spirit::info const& what) const;
};

} // namespace nox::compiler::parser
