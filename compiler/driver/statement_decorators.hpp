#pragma once
// The rule test pass: fed every source after a build, it gathers the tests
// written in decorators before each rule (rule_test_cases.hpp), runs them
// against the rule on the domain just compiled, records the outcome at the
// rule's line (rule_test_results.hpp) and reports
// "TestResult: N rules, M tests, K failed" at the end.

#include "compiler/builder/domain_builder.hpp"
#include "compiler/driver/rule_test_cases.hpp"
#include "velmor_analyzer.hpp"
#include "velmor_domain.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nox::compiler {

class Blackboard;

class StatementDecorators : public DomainBuilderInterface {
public:
    // Prepares the test analyzer, the test domains and the available
    // concepts (test_domains.hpp); their errors leave the constructor.
    explicit StatementDecorators(Blackboard& blackboard);

    void open(std::string const& file_name) override;
    void collect(ast::node::Root const& root) override;
    void close(std::string const& file_name) override;
    void finalize() override;

    // Checks the concepts the rule refers to and runs the pending tests
    // against it. An error of the analyzer or a domain leaves it.
    void test(ast::node::Rule const& rule);
    // Records an error (2048) for each concept the rule refers to that the
    // project and its dependencies do not define.
    void check_concpet_dependencies(ast::node::Rule const& rule);

    std::vector<TestCase> pending_tests;
    Blackboard& blackboard;
    velmor::analyzer::Analyzer analyzer;
    std::vector<velmor::domain::Domain> test_domains;
    std::set<std::string> available_concepts;
    std::string source_id;
    std::map<std::string, std::int32_t> counters; // "all", "tested", "failed"
};

std::shared_ptr<DomainBuilderInterface> get_visitor_statement_decorator(Blackboard& blackboard);

} // namespace nox::compiler
