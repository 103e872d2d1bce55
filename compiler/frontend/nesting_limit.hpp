#pragma once
// How deep brackets may nest in a rule source. Grammars recurse once per
// level, so an unbounded nesting would overflow the stack; past the limit the
// parse ends with one error at the bracket.

#include "compiler/driver/source_range.hpp"

namespace nox::compiler {

constexpr int max_nesting_depth = 100;

// True while `depth` (the level the bracket at `bracket` opens, counted from
// 1) is within the limit; otherwise records "Nesting deeper than 100 levels
// is not supported" at the bracket's line and column and throws
// ParseException.
bool check_nesting_depth(int depth, SourceRange const& bracket);

} // namespace nox::compiler
