#pragma once
// Judging one rule test: the concepts of the analysed test text, collected
// with the text they cover, are compared with what the test expects, and the
// outcome is recorded as diagnostics at the rule's line (notes 1024 for a
// passed test; errors and warnings 512 for a failed one).

#include "compiler/driver/rule_test_cases.hpp"
#include "velmor_annotations.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nox::compiler {

// The tokens a concept covers: their literals joined by blanks, trimmed, and
// the comparison form without white space.
struct TokenData {
    std::string text;
    std::string compact_text;
};

// What the comparison reads of a collected concept.
struct CollectedConcept {
    std::string uri;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Gathers every concept but "Sentence" of the sentences walked, in document
// order, with the text of the tokens it covers.
class CollectConcepts : public velmor::common::Visitor<CollectConcepts> {
public:
    CollectConcepts() : Visitor(*this) {}

    void record_concept(velmor::common::Concept const& concept_);

    std::vector<std::pair<CollectedConcept, TokenData>> concepts;
};

// Sets the URI of every entry that has none.
void set_default_uri(std::vector<ExpectedResult>& expected, std::string const& uri);
// True when one of the forbidden concepts was collected; only the first found
// gets its failure message.
bool check_for_not_expected_results(std::vector<NotExpectedResult>& not_expected,
                                    std::vector<std::pair<CollectedConcept, TokenData>> const& concepts);
// Marks the entries that a collected concept satisfies: same URI ("qel::filter"
// takes any URI starting so), same compact text and, when the concept names
// the rules that made it ("_rule"), one ending with `rule_id` ("" for
// dependencies: any concept will do). Messages of near misses are kept.
void collect_results(std::string const& rule_id, std::vector<ExpectedResult>& expected,
                     std::vector<std::pair<CollectedConcept, TokenData>> const& concepts);
// True when an entry was not found.
bool check_for_errors(std::vector<ExpectedResult> const& expected);
std::string const& status_msg(bool ok);
// Records the outcome of `test` at `line`: notes when it passed, errors when
// it failed, with the warnings of each expected result.
void LOG_TEST_RESULTS(bool failed, int line, TestCase const& test);
void add_test_diagnostics(int line, ExpectedResult const& expected);
// The analysed document of a failed test as text (tokens with offsets);
// `rich` adds the printer's tags.
std::string print_test_document(velmor::common::RawPtrList<velmor::common::Annotation> const& sentences, bool rich);

} // namespace nox::compiler

namespace velmor::common {
// Concepts go to CollectConcepts::record_concept; sentences are walked.
template <>
void Visitor<nox::compiler::CollectConcepts>::visit(Annotation const* annotation);
} // namespace velmor::common
