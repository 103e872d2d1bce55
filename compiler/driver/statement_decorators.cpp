/*
 * Runs the tests collected ahead of each rule as the syntax tree is walked. open() sets the source
 * part of the rule id, collect() gathers tests into pending_tests and calls test() for a rule, and
 * finalize() reports leftovers and totals. Each test text is analysed, passed through the test
 * domains, and its concepts compared with the expectations.
 */
#include "compiler/driver/statement_decorators.hpp"

#include "compiler/builder/debug_id.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/rule_test_results.hpp"
#include "compiler/driver/test_domains.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "compiler/frontend/visitor.hpp"

#include <sstream>

namespace nox::compiler {

namespace {

// The concept names a rule refers to, at any depth.
struct RuleConceptsVisitor {
    bool enter(ast::node::RuleConcept const& concept_)
    {
        names.insert(concept_.uri);
        // Lets the walk go on into the concept's own elements, so nested references are gathered
        // too.
        return true;
    }

    std::set<std::string> names;
};

} // namespace

// available_concepts is built from test_domains, so that member must stay declared before it:
// members are initialised in declaration order.
StatementDecorators::StatementDecorators(Blackboard& blackboard_)
    : blackboard(blackboard_), analyzer(make_analyzer(blackboard_)),
      test_domains(make_test_domain_collection(blackboard_)), available_concepts(make_available_concept(test_domains))
{}

void StatementDecorators::open(std::string const& file_name)
{
    source_id = get_debug_id(file_name);
}

void StatementDecorators::collect(ast::node::Root const& root)
{
    walk_test_decorators(
        root, pending_tests, [this](ast::node::Rule const& rule) { test(rule); }, blackboard.language);
}

void StatementDecorators::close(std::string const& /*file_name*/) {}

void StatementDecorators::finalize()
{
    // Tests after the last rule of the last source.
    report_unattached_tests(pending_tests);
    application_note("TestResult: " + std::to_string(counters["all"]) + " rules, " +
                     std::to_string(counters["tested"]) + " tests, " + std::to_string(counters["failed"]) + " failed");
}

void StatementDecorators::check_concpet_dependencies(ast::node::Rule const& rule)
{
    RuleConceptsVisitor visitor;
    ast::visit(visitor, rule);
    for (std::string const& name : visitor.names) {
        if (available_concepts.count(name) == 0) {
            compiler_error(" Concept '" + name +
                               "' is not found in project or in the dependencies of the project or you meant '" + name +
                               "' to be a literal or a stem.",
                           rule.line, 0, "", 2048);
        }
    }
}

void StatementDecorators::test(ast::node::Rule const& rule)
{
    // Source id and line, as in "id:12"; collect_results looks for this at the end of a concept's
    // "_rule" values.
    std::string const rule_id = source_id + ":" + std::to_string(rule.line);
    check_concpet_dependencies(rule);
    std::string const& target = rule.capture.assignment.uri();
    bool const tag_output = blackboard.options && blackboard.options->get_bool("tag_output", false);
    for (TestCase& test : pending_tests) {
        velmor::analyzer::Results results = analyzer(test.text);
        // The domains run in turn on the same results, and must all have run before the sentences
        // are parsed out and walked.
        for (velmor::domain::Domain const& domain : test_domains) {
            velmor::domain::wrapper_nox_api_domain_process(&domain, &results);
        }
        auto const sentences = results.parse_results(true);
        CollectConcepts collect;
        collect.visit(*sentences);
        // A test that states no expectation means that its whole text should match as the rule's
        // own target.
        if (test.expected.empty()) {
            test.expected.emplace_back(test.text, target);
        }
        // Has to precede the comparison: an entry still without a URI would match no named
        // concept.
        set_default_uri(test.expected, target);
        bool const forbidden = check_for_not_expected_results(test.not_expected, collect.concepts);
        collect_results(rule_id, test.expected, collect.concepts);
        // The empty id accepts a concept from any rule, since dependencies are normally made by
        // other rules than the one tested.
        collect_results("", test.dependencies, collect.concepts);
        // All three checks are needed: a forbidden concept fails the test even when everything
        // expected was found.
        bool const failed = forbidden || check_for_errors(test.expected) || check_for_errors(test.dependencies);
        ++counters["tested"];
        LOG_TEST_RESULTS(failed, rule.line, test);
        if (failed) {
            std::ostringstream printed;
            ast_print(printed, rule);
            compiler_error("  @match(failed): rule:" + printed.str(), rule.line, 0, "", 0);
            compiler_error("\n  " + print_test_document(*sentences, tag_output), rule.line, 0, "", 512);
            ++counters["failed"];
        }
    }
    // The tests belong to this rule alone; left in place they would run again against the next
    // one.
    pending_tests.clear();
    // Counts rules without tests as well, so "all" can exceed "tested"; a rule with three tests
    // adds 1 here and 3 there.
    ++counters["all"];
}

std::shared_ptr<DomainBuilderInterface> get_visitor_statement_decorator(Blackboard& blackboard)
{
    return std::make_shared<StatementDecorators>(blackboard);
}

} // namespace nox::compiler
