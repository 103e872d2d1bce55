#pragma once
// One build of a domain from the sources of the compile Blackboard: the
// source text check, variable collection, the syntax pass, the domain
// database, lexicon change detection (incremental builds), the build pass
// and its finalize, saving through the file guard, and the rule tests.
// Sources are parsed once; later passes walk the kept syntax trees. Every
// stop returns false with its cause recorded as a diagnostic.

#include "compiler/builder/domain_builder.hpp"
#include "compiler/frontend/syntax_tree.hpp"
#include "compiler/frontend/variable_definition.hpp"
#include "foundation/input_provider.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace nox::compiler {

class Blackboard;
class FileGuard;
class ResultStore;

// One parsed source. The tree's source positions point into `text`, which
// lives as long as the tree.
struct ASTRootDescrption {
    std::shared_ptr<nox::IInputProvider> provider;
    ast::node::Root root;
    std::shared_ptr<std::string const> text;
    // False for a source an incremental build does not rebuild: only what
    // all sources share is read from it (its concept definitions, its
    // lexicons of the changed input types), so that the build writes those
    // of all its sources.
    bool build = true;
    // The canonical path the passes give the source.
    std::string name;
};

// The parsed sources of one build.
class SourceVisitor {
public:
    // -1 parses every source; any other time stamp (an incremental build's)
    // skips the sources whose substituted text the Blackboard's earlier build
    // record holds unchanged. Every source read is stamped into the
    // Blackboard's record of this build.
    SourceVisitor(Blackboard& blackboard, std::int64_t timestamp) : blackboard(&blackboard), timestamp(timestamp) {}

    // Feeds every kept source that is to be built to `builder` (open, the
    // lexicon entry passes, collect, close) and returns how many; finalize is
    // left to the caller. The other sources go to `definitions` when given
    // (ResultStore::add_unbuilt_source), in source order among the built ones.
    int visit_ast(std::shared_ptr<DomainBuilderInterface> builder, std::string const& stage, bool verbose,
                  bool analytics, ResultStore* definitions = nullptr);

    Blackboard* blackboard;
    std::int64_t timestamp;
    std::vector<ASTRootDescrption> sources;
};

// Unused by the passes; kept as the type of a later link step.
class Linker {
public:
    virtual ~Linker() = default;
};

// Modification time of `path` in whole seconds since the epoch, -1 when it
// cannot be read.
std::int64_t file_time(std::string const& path);
// The same in nanoseconds. The build compares these: a source saved within
// the second the output was written in is still seen as newer.
std::int64_t file_time_ns(std::string const& path);

bool build_domain_file(Blackboard& blackboard, FileGuard& guard, nox::InputPool const& pool, long timestamp, bool full);

// Raised by a pass that finds a source gone when it opens it (removed since
// the sources were listed) or cut short while it reads it, in a build whose
// caller compiles again (compiles_again_option): the build gives way, making
// nothing. Its text is that of the failed read.
class SourceGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `error` is the failure to read a file that is there but cannot be
// read (its permissions, a folder or a FIFO in its place, reads that end
// before its size): an error in the sources, which a full build would meet
// alike, and which is the build's answer whatever its folder allows.
bool unreadable_file(std::exception const& error);

// Records "Invalid utf8 character in qel file, " for the first source that
// is not valid UTF-8 and stops there.
void check_sources(Blackboard& blackboard, nox::InputPool const& pool);
// Collects the definitions of every source in pool order; stops at the first
// source whose definitions record an error, which stays recorded.
void collect_variables(Blackboard& blackboard, nox::InputPool const& pool, VariableMap& variables);
// Parses the sources the visitor does not skip, feeds each to
// `builder` and keeps it in the visitor; stops at the first failing source.
void parse_sources(SourceVisitor& visitor, nox::InputPool const& pool,
                   std::shared_ptr<DomainBuilderInterface> const& builder, std::string const& stage);
// The same for the rule test pass: every source is tested, and the pass
// stops only at a source whose own parse records an error.
void parse_test_sources(SourceVisitor& visitor, nox::InputPool const& pool,
                        std::shared_ptr<DomainBuilderInterface> const& builder);

bool run_unit_test_if_requested(Blackboard& blackboard, FileGuard& guard, nox::InputPool const& pool);
void unitest_module(Blackboard& blackboard, nox::InputPool const& pool);
void unitest_module(Blackboard& blackboard, nox::InputPool const& pool, SourceVisitor& visitor);

} // namespace nox::compiler
