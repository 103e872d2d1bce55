#pragma once
// The pass of an incremental build that finds the lexicon input types whose
// lexicons changed since the domain was built. Until the lexicon hashes are
// compared it reports every input type as changed: every lexicon is rebuilt,
// which is slow but never leaves a stale one.

#include "compiler/builder/domain_builder.hpp"

#include <string>
#include <vector>

namespace nox::compiler {

class LexiconChangeDetector : public DomainBuilderInterface {
public:
    explicit LexiconChangeDetector(Blackboard& blackboard);

    void open(std::string const& /*file_name*/) override {}
    void collect(ast::node::Root const& /*root*/) override {}
    void close(std::string const& /*file_name*/) override {}
    void finalize() override {}

    Blackboard& blackboard;
    // Input type names in the order found, over the whole run.
    std::vector<std::string> changed_input_types;
};

// A new detector on `blackboard`, whose domain database must be open.
std::shared_ptr<DomainBuilderInterface> get_visitor_detect_incremental_changes(Blackboard& blackboard);

} // namespace nox::compiler
