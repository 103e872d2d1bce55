#pragma once
// The state of one compilation that every pass shares: the options, the rule
// sources, the defined variables, the domain database, the output and work
// file names, an engine and analyzer for passes that analyse text, the
// compile flags, the error-code mask, the results and the name of the source
// being compiled. The driver keeps one on its stack per compilation and
// points the thread's grammar context at it; passes reach it as an argument
// or through that context.

#include "compiler/driver/build_record.hpp"
#include "compiler/frontend/variable_definition.hpp"
#include "foundation/input_provider.hpp"
#include "foundation/options.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::engine {
class Engine;
}
namespace velmor::analyzer {
class Analyzer;
}

namespace nox::compiler {

class DomainDatabase;
namespace results {
class ApiErrorInfo;
}

// How diagnostics reach the user besides the answer: json alone, or echoed on
// standard output as they are recorded.
enum class ResultType : std::uint32_t {
    json = 0,
    console = 1,
};

// No lock: the compiling thread changes it between passes; lexicon worker
// threads only read it and record diagnostics under the diagnostics mutex.
class Blackboard {
public:
    // No options, no engine; the defaults below.
    Blackboard();
    // Keeps `options` and reads from it (when not empty): "language" (which
    // opens the compile analyzer), "strict", "raw_lexicon_entries",
    // "result_type" and "ignore_codes". Errors of the options (a value that is
    // not a JSON string, an "ignore_codes" out of range) and of opening the
    // analyzer leave the constructor.
    explicit Blackboard(std::shared_ptr<nox::IOptions> options);
    // Clears the calling thread's grammar context when it points here, so no
    // later recording on this thread reaches a destroyed compilation.
    ~Blackboard();

    Blackboard(Blackboard const&) = delete;
    Blackboard& operator=(Blackboard const&) = delete;

    void set_source_filename(std::string name) { source_filename_ = std::move(name); }
    // Forgets what a build attempt gathered (variables, database, work file,
    // test domains, diagnostics, build records), so that another attempt in
    // the same compilation starts as the first did.
    void reset_attempt();
    std::string const& source_filename() const { return source_filename_; }

    std::shared_ptr<nox::IOptions> options; // may be empty
    nox::InputPool pool;                    // the rule sources
    VariableMap variables;
    std::size_t source_size = 0;              // bytes of all rule sources: what variable expansion is measured against
    LaterDefinition later_definition;         // set while the definitions of the sources are collected
    std::shared_ptr<DomainDatabase> database; // set by the build
    std::string output_filename;              // absolute path of the domain file produced
    std::string domain_filename;              // the file the passes and the rule tests work on
    std::shared_ptr<velmor::engine::Engine> engine;       // only with "language"
    std::shared_ptr<velmor::analyzer::Analyzer> analyzer; // only with "language"; released before the engine
    std::vector<std::string> test_domains;                // domain files the rule tests load together
    bool strict = false;
    bool disable_plugin_calls = true; // the driver sets it from its option (default false)
    bool raw_lexicon_entries = false;
    ResultType result_type = ResultType::json;
    // A recorded code is dropped when (code & mask) != code. All bits set
    // unless "ignore_codes" names some.
    std::uint64_t error_code_mask = ~std::uint64_t{0};
    std::shared_ptr<results::ApiErrorInfo> results; // never empty
    std::string language;
    // What the output's companion recorded (incremental builds; none: every
    // source is built), and what this build records, filled as sources are
    // read.
    std::optional<BuildRecord> previous_build;
    BuildRecord this_build;
    // The sources as this build read them, so that it can tell, before it
    // puts its output in place, whether they still are: the stamp of each
    // source's text by its provider's id (its first read; a later read that
    // differs sets `sources_changed`), and the "domains" folder whose files
    // the driver listed, the first `folder_sources` of the pool.
    std::map<std::string, SourceStamp> sources_as_read;
    bool sources_changed = false;
    // The caller compiles again when the build gives way
    // (compiles_again_option).
    bool compiles_again = false;
    std::string source_folder;
    std::size_t folder_sources = 0;
    // The values substituted for variable references in the text being
    // parsed, as [begin, end) of that text in text order: what lies there is
    // no text the writer wrote at that place.
    std::vector<std::pair<char const*, char const*>> substituted;
    // Set when a full build follows an incremental one that failed: the
    // output may be damaged, and is replaced even by the same domain.
    bool replace_output = false;

private:
    std::string source_filename_; // the key of the current result sink
};

} // namespace nox::compiler
