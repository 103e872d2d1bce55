#pragma once
// The tests a rule source carries in decorators before a rule:
//   @test: New York is big        a sample text
//   @expected: New York = City    a concept the analysis must make over a text
//   @not_expected: Person         a concept it must not make
//   @dependency: Paris = City     a concept another domain must supply
//   @language: english            the language the tests are meant for
//   @stem: off                    tests of the source switched off ("on")
// The decorator walk gathers them per rule and hands each rule to the test
// runner (statement_decorators.hpp), which runs the pending tests against it.

#include "compiler/frontend/syntax_tree.hpp"

#include <functional>
#include <string>
#include <vector>

namespace nox::compiler {

// A concept a test expects (or a dependency supplies) over a text.
struct ExpectedResult {
    // Parses "<text> = <uri>" (the last "="; without one the whole text,
    // with an empty URI, which the test fills with the rule's concept).
    explicit ExpectedResult(std::string const& decorator_text);
    // The default expectation of a test: `uri` over the whole test text.
    ExpectedResult(std::string const& test_text, std::string uri);

    std::string text;
    std::string compact_text; // the comparison form of the text
    std::string uri;
    bool found = false;
    std::vector<std::string> messages; // warnings gathered by the comparison
};

struct NotExpectedResult {
    std::string uri;
    std::vector<std::string> messages;
};

struct TestCase {
    std::string text;
    std::vector<ExpectedResult> expected;
    std::vector<ExpectedResult> dependencies;
    std::vector<NotExpectedResult> not_expected;
    int line = 0;       // of the test decorator
    std::string source; // the sink of the source holding it
};

// Removes blanks and control bytes 0 to 13 from both ends of `text`.
void trim_test_text(std::string& text);
// `text` without blank, tab, line feed, vertical tab, form feed or carriage
// return: the form in which test texts compare.
std::string compact_test_text(std::string text);

// Trims blanks and control bytes 0 to 13 off both ends of `text` in place and
// returns it without any white space, U+2019 replaced by "'".
std::string make_string_identifier(std::string& text);

// Walks the statements of one source (namespaces and chains included):
// decorators add to `pending` (shared across sources), each rule goes to
// `test`, which runs and empties the pending tests. `compile_language` is the
// compilation's language ("" when none). The walk's switches start afresh
// with every source. A lexicon, instance or annotation definition between
// tests and their rule leaves the tests attached to nothing: they are
// reported (report_unattached_tests) and dropped.
// Records for each test the error "No rule follows the test '<text>'; it is
// not run." (code 0) at its decorator's line in its own source, and empties
// `pending`.
void report_unattached_tests(std::vector<TestCase>& pending);

void walk_test_decorators(ast::node::Root const& root, std::vector<TestCase>& pending,
                          std::function<void(ast::node::Rule const&)> const& test, std::string const& compile_language);

} // namespace nox::compiler
