/*
 * Sets up a compilation's shared state from its options, clears it between build attempts and
 * detaches it from the thread at the end.
 */
#include "compiler/driver/blackboard.hpp"

#include "compiler/driver/compile_analyzer.hpp"
#include "compiler/driver/compile_options.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"

namespace nox::compiler {

Blackboard::Blackboard() : Blackboard(nullptr) {}

Blackboard::Blackboard(std::shared_ptr<nox::IOptions> compile_options)
    : options(std::move(compile_options)), results(std::make_shared<results::ApiErrorInfo>())
{
    // The results already exist here, so a compilation without options can still record.
    if (!options) {
        return;
    }
    if (options->has("language")) {
        language = options->get("language");
        // Runs with the options, results and language set, but the settings below still at their
        // defaults.
        open_compile_analyzer(*this);
    }
    strict = options->get_bool("strict", false);
    raw_lexicon_entries = options->get_bool("raw_lexicon_entries", false);
    result_type = options->get("result_type", "json") == "console" ? ResultType::console : ResultType::json;
    set_error_code(*this);
}

void Blackboard::reset_attempt()
{
    // Options, language, engine and analyzer are kept, so another attempt does not open the
    // analyzer again.
    variables.clear();
    source_size = 0;
    later_definition = nullptr;
    database.reset();
    domain_filename.clear();
    test_domains.clear();
    results->reset();
    previous_build.reset();
    // The next attempt reads the sources again, after this moment.
    this_build = BuildRecord{{}, {}, {}, this_build.sources_read};
    sources_as_read.clear();
    sources_changed = false;
    source_filename_.clear();
}

Blackboard::~Blackboard()
{
    ThreadLocalGrammarContext& context = get_ctx();
    // A context that points to another compilation is left as it is.
    if (context.blackboard() == this) {
        context.set_blackboard(nullptr);
    }
}

} // namespace nox::compiler
