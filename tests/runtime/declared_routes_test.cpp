// The declared operations of rule execution that a domain's run does not
// call itself: the per-sentence passes (run_sentence), the dispatch by the
// candidates' class (dispatch_match_type) and the insertion of whole capture
// lists (insert_optimized_results). Each must make what the run makes.

#include "document/attributes.hpp"
#include "document/blackboard.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/match_dispatch.hpp"
#include "runtime/rule_candidates.hpp"
#include "runtime/rule_execution.hpp"
#include "support/applied_domain.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;
using velmor_test::AppliedDomain;

// Every concept of the sentences but "Sentence", deleted ones too, with its
// place and its own and shared attributes; the temporary folders of the
// domain and its sources, which differ from domain to domain, are left out
// of the values.
std::vector<std::string> described(AppliedDomain const& applied)
{
    std::regex const folder("velmor-test-[0-9]+");
    std::vector<std::string> out;
    for (nox::Sentence const* sentence : applied.sentences()) {
        for (nox::Annotation const* a : sentence->annotations) {
            if (a->type != nox::annotation_concept) {
                continue;
            }
            auto const& made = *static_cast<nox::Concept const*>(a);
            if (made.uri == "Sentence") {
                continue;
            }
            std::string line = made.uri + " " + std::to_string(made.begin) + "-" + std::to_string(made.end) +
                               (made.is_deleted() ? " deleted" : "");
            for (auto const& [key, value] : made.attributes.own) {
                line += " " + key + "=" + nox::to_string(value);
            }
            if (made.attributes.shared != nullptr) {
                for (auto const& [key, value] : *made.attributes.shared) {
                    line += " shared " + key + "=" + nox::to_string(value);
                }
            }
            out.push_back(std::regex_replace(line, folder, "velmor-test"));
        }
    }
    return out;
}

// Hands each pass's candidates to the executor's dispatch for their class.
class DeclaredDispatch : public nox::IExecuteCandidates {
public:
    explicit DeclaredDispatch(nox::ExecuteCandidatesBase& base) : base_(base) {}
    void operator()(nox::RuleCandidateCollectionBase& candidates,
                    nox::AnnotationCollection const& sentence_annotations) override
    {
        if (candidates.kind == nox::rule_collection_plain) {
            nox::RuleCandidateCollection plain;
            plain.assign(candidates.begin(), candidates.end());
            base_.dispatch_match_type(plain, sentence_annotations);
        } else if (candidates.kind == nox::rule_collection_priority_group) {
            nox::PriorityGroupRuleCandidateCollection group;
            group.assign(candidates.begin(), candidates.end());
            base_.dispatch_match_type(group, sentence_annotations);
        }
    }

private:
    nox::ExecuteCandidatesBase& base_;
};

enum class Route { run_sentence, dispatch_match_type };

// The domain's collections in load order over the document, by `route`.
void run_declared(AppliedDomain& applied, Route route)
{
    nox::Blackboard& document = applied.document();
    document.set_current_domain(applied.domain());
    auto const executor = nox::create_matcher(document, applied.domain(), *document.concept_collector);
    DeclaredDispatch declared(static_cast<nox::ExecuteCandidates&>(*executor).base);
    for (auto const& [cluster, collection] : applied.domain()->collections) {
        if (route == Route::run_sentence) {
            nox::match_sentence(*document.annotations, collection, *executor, nox::run_sentence);
        } else {
            nox::match_rules_on_document(document, collection, *document.annotations, declared);
        }
    }
}

// Plain rules whose later passes find what earlier ones made, a priority
// group, nested captures, attributes and the rule named with "rule_info":
// the passes of run_sentence and the dispatch by class make what the run
// makes.
TEST(DeclaredRoutes, PassesAndDispatchMakeWhatTheRunMakes)
{
    struct Case {
        char const* name;
        char const* rules;
        std::vector<std::string> sentences;
        json analyzer;
    };
    std::vector<Case> const cases = {
        {"literal rule", "rule:{ <\"a\"> <\"b\"> } = AB;\n", {"x a b", "a a b b", "b a"}, json::object()},
        {"a later pass",
         "rule:{ Xx } = Yy;\nrule:{ Yy } = Zz;\nrule:{ <\"a\"> } = Xx;\n",
         {"a", "b a a"},
         json::object()},
        {"priority group",
         "chain [\nrule:{ <\"a\"> <\"b\"> } = AB;\nrule:{ <\"b\"> <\"c\"> } = BC;\nrule:{ <\"a\"> } = Aa;\n"
         "rule:{ <\"c\"> } = Cc;\n]\n",
         {"a b c", "a d b c", "c a"},
         json::object()},
        {"nested captures and attributes",
         "rule:{ { <\"a\"> } = In <\"b\"> } = Out;\nrule:{ <\"b\"> } = Kind@(k=\"v\");\n",
         {"a b", "b a b"},
         json::object()},
        {"rule_info",
         "rule:{ <\"a\"> } = Aa;\nchain [\nrule:{ <\"b\"> } = Bb;\n]\n",
         {"a b", "b"},
         json{{"dbg", "rule_info"}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        AppliedDomain run(c.rules, c.analyzer);
        run.lay_out(c.sentences);
        run.run();
        std::vector<std::string> const expected = described(run);
        EXPECT_FALSE(expected.empty());
        for (Route const route : {Route::run_sentence, Route::dispatch_match_type}) {
            AppliedDomain declared(c.rules, c.analyzer);
            declared.lay_out(c.sentences);
            run_declared(declared, route);
            EXPECT_EQ(described(declared), expected) << (route == Route::run_sentence ? "run_sentence" : "dispatch");
        }
    }
}

// A capture by the concept's name and the sentence's tokens it covers.
struct Capture {
    char const* name;
    std::size_t first;
    std::size_t last;
};

// The capture lists (after pruning) that the rule's matches give, inserted
// with insert_optimized_results into a document laid out as the run's, make
// what the run makes.
TEST(DeclaredRoutes, InsertedCaptureListsMakeWhatTheRunMakes)
{
    struct Case {
        char const* name;
        char const* rules;
        char const* sentence;
        std::vector<std::vector<Capture>> lists;
        json analyzer;
    };
    std::vector<Case> const cases = {
        {"one capture", "rule:{ <\"a\"> <\"b\"> } = AB;\n", "a b c", {{{"AB", 0, 1}}}, json::object()},
        {"two matches", "rule:{ <\"a\"> } = Aa;\n", "a b a", {{{"Aa", 0, 0}}, {{"Aa", 2, 2}}}, json::object()},
        {"nested capture",
         "rule:{ { <\"a\"> } = In <\"b\"> } = Out;\n",
         "a b c",
         {{{"Out", 0, 1}, {"In", 0, 0}}},
         json::object()},
        {"captures side by side",
         "rule:{ { <\"a\"> } = In { <\"b\"> } = Two } = Out;\n",
         "a b",
         {{{"Out", 0, 1}, {"In", 0, 0}, {"Two", 1, 1}}},
         json::object()},
        {"rule_info", "rule:{ <\"b\"> } = Bb;\n", "a b", {{{"Bb", 1, 1}}}, json{{"dbg", "rule_info"}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        AppliedDomain run(c.rules, c.analyzer);
        run.lay_out({c.sentence});
        run.run();

        AppliedDomain inserted(c.rules, c.analyzer);
        inserted.lay_out({c.sentence});
        nox::Blackboard& document = inserted.document();
        document.set_current_domain(inserted.domain());
        std::vector<nox::Token*> const tokens = velmor_test::tokens_in(*inserted.sentences().front());
        std::vector<nox::optimisation::Items> lists;
        for (std::vector<Capture> const& captures : c.lists) {
            nox::optimisation::Items& items = lists.emplace_back();
            for (Capture const& capture : captures) {
                nox::optimisation::Item& item = items.emplace_back();
                item.capture_id = inserted.domain()->concept_to_id.at(capture.name);
                item.first = tokens.at(capture.first);
                item.end = tokens.at(capture.last)->next; // the position after the capture
            }
        }
        auto const executor = nox::create_matcher(document, inserted.domain(), *document.concept_collector);
        nox::RuleInterface* const rule = inserted.collection().rules.front().get();
        static_cast<nox::ExecuteCandidates&>(*executor).base.insert_optimized_results(lists, rule);
        EXPECT_FALSE(described(run).empty());
        EXPECT_EQ(described(inserted), described(run));
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
