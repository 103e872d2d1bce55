/*
 * Ends a parse whose brackets nest too deeply, recording the error before the exception unwinds
 * the grammars.
 */
#include "compiler/frontend/nesting_limit.hpp"

#include "compiler/driver/recording.hpp"
#include "compiler/frontend/parse_exception.hpp"
#include "compiler/frontend/parser_messages.hpp"

#include <string>

namespace nox::compiler {

bool check_nesting_depth(int depth, SourceRange const& bracket)
{
    // The limit itself is allowed: depth 100 passes, 101 throws.
    if (depth <= max_nesting_depth) {
        return true;
    }
    auto const [line, column] = get_location(bracket);
    compiler_error("Nesting deeper than " + std::to_string(max_nesting_depth) + " levels is not supported", line,
                   column, "", 0);
    throw ParseException();
}

} // namespace nox::compiler
