#pragma once
// The grammar entry points as the compile driver reaches them: one table of
// functions, the real grammars by default. A test may put its own table in
// place for the calling thread (ScopedParserFunctions) to feed hand-built
// syntax trees through a whole compilation without the grammars.

#include "compiler/frontend/source_parser.hpp"

namespace nox::compiler {

struct ParserFunctions {
    ParseResult (*parse_velmor_source)(Blackboard&, std::string const&, std::string const&,
                                       std::shared_ptr<nox::IOptions>) = &nox::compiler::parse_velmor_source;
    ParseResult (*parse_define_data)(Blackboard&, std::string const&, VariableMap&,
                                     std::string) = &nox::compiler::parse_define_data;
    ast::node::ResolveLocationResult (*resolve_variables)(std::string const&, VariableMap const&,
                                                          std::size_t) = &nox::compiler::resolve_variables;
};

// The calling thread's table: the one a ScopedParserFunctions installed on
// this thread, else the real one. Lexicon worker threads never parse.
ParserFunctions const& parser_functions();

// Installs `table` for the calling thread until destroyed; nests.
class ScopedParserFunctions {
public:
    explicit ScopedParserFunctions(ParserFunctions const& table);
    ~ScopedParserFunctions();
    ScopedParserFunctions(ScopedParserFunctions const&) = delete;
    ScopedParserFunctions& operator=(ScopedParserFunctions const&) = delete;

private:
    ParserFunctions table_;
    ParserFunctions const* previous_;
};

} // namespace nox::compiler
