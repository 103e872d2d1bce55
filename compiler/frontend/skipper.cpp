#include "compiler/frontend/skipper.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

Skipper::Skipper() : Skipper::base_type(skip_)
{
    using qi::lit;
    using qi::standard::char_;

    // The space set is spelled out: the encoding's classifier depends on the
    // locale and must not see bytes above 0x7f. One expression, so that no
    // part refers to a temporary that is gone when the rule runs.
    skip_ = char_(" \t\n\v\f\r")                               //
            | (lit("/*") >> *(char_ - lit("*/")) >> lit("*/")) //
            | (lit("//") >> *(char_ - (lit("\r\n") | '\r' | '\n')) >> (lit("\r\n") | '\r' | '\n'));
}

Skipper::~Skipper() = default;

} // namespace nox::compiler
