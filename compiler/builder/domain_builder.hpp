#pragma once
// A pass of the compilation over the parsed rule sources. The driver feeds
// every pass source by source: open(name), collect(tree), close(name) for
// each source, then finalize() once after the last one.

#include "compiler/frontend/syntax_tree.hpp"

#include <memory>
#include <string>

namespace nox::compiler {

class Blackboard;

class DomainBuilderInterface {
public:
    virtual void open(std::string const& file_name) = 0;
    virtual void collect(ast::node::Root const& root) = 0;
    virtual void close(std::string const& file_name) = 0;
    virtual void finalize() = 0;
    virtual ~DomainBuilderInterface() = default;
};

// The receiver of the syntax check: only the parser reports, the pass itself
// does nothing.
class DomainParserChecker : public DomainBuilderInterface {
public:
    void open(std::string const& /*file_name*/) override {}
    void collect(ast::node::Root const& /*root*/) override {}
    void close(std::string const& /*file_name*/) override {}
    void finalize() override {}
};

std::shared_ptr<DomainBuilderInterface> get_visitor_syntax(Blackboard const& blackboard);
// A ResultStore on `blackboard`, whose domain database must be open.
std::shared_ptr<DomainBuilderInterface> get_visitor_builder(Blackboard& blackboard);

} // namespace nox::compiler
