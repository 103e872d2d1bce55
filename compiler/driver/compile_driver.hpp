#pragma once
// The rule compiler's entry: one compilation from its options, on the
// calling thread. It gathers the sources ("domains" folder, "input_files",
// "qel_base64"), chooses a full or an incremental build, guards the output
// files, runs the build and answers with the compile answer JSON. Problems
// of the sources are diagnostics of the answer, never exceptions.

#include "foundation/input_provider.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nox {
class IOptions;
}

namespace nox::compiler {

class Blackboard;

// Options as a JSON object text (empty: no options). Returns the answer,
// valid until the next compilation on this thread. Leave as exceptions: bad
// option JSON, a non-text value where a text is read, an "ignore_codes" out
// of range, analyzer set-up failures, and in an incremental build a
// nox::FatalException or (without "retry" "true") any std::runtime_error.
char const* build_domain(std::string const& options);
char const* build_domain_(std::shared_ptr<nox::IOptions> const& options);

// Written into the option map of build_domain_ when the compilation ends:
// the id (domain_id_key) of the domain file it put in place or found current
// with the sources it read, which a caller then finds at the output unless a
// later build replaced it; empty when it made none, or left the output to an
// overlapping build that read the sources later.
inline constexpr char output_build_id_option[] = "output_build_id";
// Written "true" beside an empty output_build_id_option when the build gave
// way because others were writing the domain file or its companion.
inline constexpr char output_being_written_option[] = "output_being_written";
// Given "true" by a caller that compiles again when the build gives way (a
// load of a folder): a source gone when the build opens it (removed since
// the sources were listed, whether or not it is back by then) or cut short
// while the build reads it is then a change of the sources during the
// build, which gives way, rather than an error or a full build. Without it
// the build reports that it cannot open or read the source, as a build run
// by hand must. A source that is there but cannot be read (its permissions,
// a folder in its place, an I/O error) is an error either way.
inline constexpr char compiles_again_option[] = "compiles_again";

// The option-derived settings: the error-code mask.
void set_options(Blackboard& blackboard);
// `code` when the boolean option `key` (default true) is false, else 0.
unsigned long add_error_code(Blackboard const& blackboard, char const* key, unsigned long const& code);
bool can_execute_unit_test(Blackboard const& blackboard);
// The paths of the regular files of `folder` with exactly `extension` (any
// with an empty one), in name order; of subfolders too when `recursive`. A
// folder that cannot be read gives a message, and no files of its own.
struct SourceFiles {
    std::vector<std::string> files;
    std::vector<std::string> errors;
};
SourceFiles list_source_files(std::string const& folder, std::string const& extension, bool recursive);
// Adds list_source_files to the Blackboard's pool; an unreadable folder is
// the answer's error.
void add_source_files(std::string const& folder, std::string const& extension, Blackboard& blackboard, bool recursive);
// Whether a source of `pool` is newer than `domain`.
bool detect_changes(std::filesystem::path const& domain, nox::InputPool const& pool);

} // namespace nox::compiler
