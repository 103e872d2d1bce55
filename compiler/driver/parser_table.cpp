/*
 * Hands out the grammar functions through a pointer kept per thread, where null means the real
 * ones; scoped objects swap it and put it back.
 */
#include "compiler/driver/parser_table.hpp"

namespace nox::compiler {

namespace {
ParserFunctions const real_functions{};
thread_local ParserFunctions const* installed = nullptr;
} // namespace

ParserFunctions const& parser_functions()
{
    return installed != nullptr ? *installed : real_functions;
}

ScopedParserFunctions::ScopedParserFunctions(ParserFunctions const& table) : table_(table), previous_(installed)
{
    // Points at the member copy, so the caller's table need not outlive this object.
    installed = &table_;
}

ScopedParserFunctions::~ScopedParserFunctions()
{
    installed = previous_;
}

} // namespace nox::compiler
