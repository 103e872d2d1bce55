#pragma once
// Positions in a rule source: every grammar, check and syntax-tree node of the
// compiler walks the source text with these. A position knows its line
// (counted from 1 where the parse started) and the character before it.

#include <boost/range/iterator_range_core.hpp>
#include <boost/spirit/home/support/iterators/line_pos_iterator.hpp>

#include <string>

namespace nox::compiler {

using SourceIterator = boost::spirit::line_pos_iterator<std::string::const_iterator>;
using SourceRange = boost::iterator_range<SourceIterator>;

} // namespace nox::compiler
