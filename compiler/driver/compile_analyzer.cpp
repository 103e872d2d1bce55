#include "compiler/driver/compile_analyzer.hpp"

#include <stdexcept>

namespace nox::compiler {

void open_compile_analyzer(Blackboard& /*blackboard*/)
{
    throw std::logic_error("Compiling with a \"language\" needs the class wrapper velmor::engine::Engine and "
                           "velmor::analyzer::Analyzer, which this build does not have yet.");
}

} // namespace nox::compiler
