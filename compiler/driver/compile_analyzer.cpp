/*
 * Creates the engine and analyzer a compile uses and leaves both on the Blackboard, passing the
 * data folder only when it is set and not empty.
 */
#include "compiler/driver/compile_analyzer.hpp"

#include "compiler/driver/blackboard.hpp"
#include "velmor_analyzer.hpp"
#include "velmor_engine.hpp"

#include <memory>
#include <string>

namespace nox::compiler {

void open_compile_analyzer(Blackboard& blackboard)
{
    velmor::common::OptionMap engine_options;
    if (blackboard.options) {
        std::string zorvik = blackboard.options->get("zorvik", "");
        if (!zorvik.empty()) {
            engine_options.emplace("zorvik", std::move(zorvik));
        }
    }
    auto engine = std::make_shared<velmor::engine::Engine>(engine_options);
    velmor::common::OptionMap const analyzer_options{
        {"language", blackboard.language}, {"disambiguate", "false"}, {"guesser", "false"}, {"hmm", "false"},
        {"initial_lower_casing", "false"},
    };
    blackboard.analyzer = std::make_shared<velmor::analyzer::Analyzer>(*engine, analyzer_options);
    // Moved last, since the analyzer is built from *engine; if either constructor raises, the
    // Blackboard keeps its former pair.
    blackboard.engine = std::move(engine);
}

} // namespace nox::compiler
