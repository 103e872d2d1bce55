/*
 * Turns an analysed text into a list of concepts with the text each covers, and judges a rule's
 * test against that list. The visitor feeds record_concept; the checks then read the list and
 * leave verdicts and messages in the test's entries, and LOG_TEST_RESULTS turns those into
 * diagnostics. The order matters: default URIs come first because entries are compared by URI,
 * then the checks, then the logging, which judges nothing itself.
 */
#include "compiler/driver/rule_test_results.hpp"

#include "compiler/driver/recording.hpp"
#include "foundation/string_utils.hpp"
#include "velmor_annotation_printer.hpp"

#include <algorithm>
#include <sstream>

namespace velmor::common {

// A sentence's members are visited by recursion, so concepts are recorded in member order. Tokens
// and other annotations are dropped here, since record_concept finds the tokens it needs by
// itself.
template <>
void Visitor<nox::compiler::CollectConcepts>::visit(Annotation const* annotation)
{
    if (annotation->type == annotation_sentence) {
        for (Annotation const& member : static_cast<Sentence const*>(annotation)->annotations) {
            visit(&member);
        }
    } else if (annotation->type == annotation_concept) {
        derived_.record_concept(*static_cast<Concept const*>(annotation));
    }
}

} // namespace velmor::common

namespace nox::compiler {

// Gathers the covered text by following the `next` chain from the concept, skipping whatever is
// not a token.
void CollectConcepts::record_concept(velmor::common::Concept const& concept_)
{
    if (concept_.uri == "Sentence") {
        return;
    }
    std::string text;
    for (auto const* at = concept_.next; at != nullptr; at = at->next) {
        if (at->type != velmor::common::annotation_token) {
            continue;
        }
        if (!text.empty()) {
            text += ' ';
        }
        text += static_cast<velmor::common::Token const*>(at)->literal;
        // Tested after the literal is added, so the token ending with the concept is still
        // included. Without this stop the text would run on to the end of the chain.
        if (at->end >= concept_.end) {
            break;
        }
    }
    trim_test_text(text);
    // Made from the trimmed text, and before `text` is moved into the list below.
    std::string compact = compact_test_text(text);
    concepts.emplace_back(CollectedConcept{concept_.uri, concept_.attributes},
                          TokenData{std::move(text), std::move(compact)});
}

void set_default_uri(std::vector<ExpectedResult>& expected, std::string const& uri)
{
    for (ExpectedResult& entry : expected) {
        if (entry.uri.empty()) {
            entry.uri = uri;
        }
    }
}

bool check_for_not_expected_results(std::vector<NotExpectedResult>& not_expected,
                                    std::vector<std::pair<CollectedConcept, TokenData>> const& concepts)
{
    for (NotExpectedResult& entry : not_expected) {
        for (auto const& collected : concepts) {
            if (collected.first.uri == entry.uri) {
                entry.messages.push_back("  @not_expected" + status_msg(false) + "found : " + entry.uri + ";");
                return true;
            }
        }
    }
    return false;
}

void collect_results(std::string const& rule_id, std::vector<ExpectedResult>& expected,
                     std::vector<std::pair<CollectedConcept, TokenData>> const& concepts)
{
    for (ExpectedResult& entry : expected) {
        for (auto const& [collected, data] : concepts) {
            // An entry for "qel::filter" thus also accepts a concept such as "qel::filter::x";
            // every other URI must be equal.
            bool const same_uri =
                entry.uri == collected.uri ||
                (entry.uri == "qel::filter" && nox::string::starts_with(collected.uri, "qel::filter"));
            if (!same_uri) {
                continue;
            }
            // Same concept over other text: a near miss that does not fail the entry, as a later
            // concept may still match. Those after the match are not looked at, so they leave no
            // message.
            if (entry.compact_text != data.compact_text) {
                entry.messages.push_back("  @match(warning): rule matches also '" + data.text + "' as '" + entry.uri +
                                         "'.");
                continue;
            }
            if (rule_id.empty()) {
                entry.found = true;
                break;
            }
            std::string rules;
            bool has_rule = false;
            for (auto const& [key, value] : collected.attributes) {
                if (key != "_rule") {
                    continue;
                }
                has_rule = true;
                rules += value + ",";
                // A concept may carry several "_rule" values, and one fitting value is enough.
                // With `rule_id` "a:12", the value "b/a:12" fits and "a:1" does not; the latter is
                // noted as overlapping even when another value fits.
                if (nox::string::ends_with(value, rule_id)) {
                    entry.found = true;
                } else {
                    entry.messages.push_back("    Found overlapping rule : " + value);
                }
            }
            // A concept that names no rule cannot be traced to one, so matching URI and text
            // suffice.
            if (!has_rule || entry.found) {
                entry.found = true;
                break;
            }
            entry.messages.push_back("    Rule matches but from rule : [" + rules + "]");
        }
    }
}

bool check_for_errors(std::vector<ExpectedResult> const& expected)
{
    return std::any_of(expected.begin(), expected.end(), [](ExpectedResult const& entry) { return !entry.found; });
}

std::string const& status_msg(bool ok)
{
    static std::string const passed = "(ok)";
    static std::string const failed = "(failed)";
    return ok ? passed : failed;
}

void add_test_diagnostics(int line, ExpectedResult const& expected)
{
    // Runs for passed tests too, so near misses show up as warnings beside a passing result.
    for (std::string const& message : expected.messages) {
        compiler_warning(message, line, 0, 512);
    }
}

void LOG_TEST_RESULTS(bool failed, int line, TestCase const& test)
{
    // Every line of one test goes through here, so that all share the severity of the whole test:
    // a dependency that was found is still recorded as an error when the test failed.
    auto const record = [&](std::string const& message) {
        if (failed) {
            compiler_error(message, line, 0, "", 512);
        } else {
            compiler_note(message, line, 0, 1024);
        }
    };
    record("@test" + status_msg(!failed) + ": " + test.text);
    auto const expectation = [&](char const* kind, ExpectedResult const& entry) {
        record(std::string("  @") + kind + status_msg(entry.found) + ": { " + entry.text + " } = " + entry.uri + ";");
        add_test_diagnostics(line, entry);
    };
    for (ExpectedResult const& entry : test.dependencies) {
        expectation("dependency", entry);
    }
    for (ExpectedResult const& entry : test.expected) {
        expectation("expected", entry);
    }
    for (NotExpectedResult const& entry : test.not_expected) {
        // In a failed test only entries with a message are printed. The check stops at the first
        // forbidden concept, so the other entries were perhaps never examined and nothing is said
        // of them.
        if (!failed) {
            record("  @not_expected" + status_msg(true) + ": " + entry.uri + "; has been filterd.");
            continue;
        }
        for (std::string const& message : entry.messages) {
            record(message);
        }
    }
}

std::string print_test_document(velmor::common::RawPtrList<velmor::common::Annotation> const& sentences, bool rich)
{
    std::ostringstream out;
    if (rich) {
        velmor::common::AnnotationRichPrinter printer(out, true);
        printer.visit(sentences);
    } else {
        velmor::common::AnnotationPrinter printer(out, true);
        printer.visit(sentences);
    }
    return out.str();
}

} // namespace nox::compiler
