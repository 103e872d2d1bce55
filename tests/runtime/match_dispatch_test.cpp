// Match dispatch: capture lists, pruning, insertion through the collector,
// the debug output and the rule named in errors.

#include "runtime/match_dispatch.hpp"

#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/rule_execution.hpp"
#include "support/applied_domain.hpp"
#include "support/quiet_profiler.hpp"
#include "support/captured_stream.hpp"
#include "support/exception_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using nlohmann::json;
using nox::optimisation::Item;
using nox::optimisation::Items;
using ::testing::ElementsAre;
using velmor_test::AppliedDomain;

namespace {

// Annotations standing at byte offsets, for capture lists made by hand: a
// token at each offset 0..9 and an end marker at each offset.
struct Places {
    // Token i covers bytes i to i + 1 and marker i stands at byte i, so the two at one offset
    // share their begin and differ in type.
    Places()
    {
        for (std::uint32_t i = 0; i < 10; ++i) {
            tokens.push_back(std::make_unique<nox::Token>("t", i, i + 1));
            markers.push_back(std::make_unique<nox::EndAnnotation>(i));
        }
    }
    // No bounds check: an offset must be below 10. The vector keeps ownership.
    nox::Annotation* at(std::uint32_t offset) const { return tokens[offset].get(); }
    nox::Annotation* marker(std::uint32_t offset) const { return markers[offset].get(); }

    std::vector<std::unique_ptr<nox::Token>> tokens;
    std::vector<std::unique_ptr<nox::EndAnnotation>> markers;
};

Places const& places()
{
    // Items hold bare pointers into this object, so it is made once, on the first call, and lives
    // to the end of the program. Items made for the same offset point at the very same annotation.
    static Places const made;
    return made;
}

// A capture: id, begin, end offset; `marker`: it ends on an end marker.
Item item(std::uint32_t id, std::uint32_t first, std::uint32_t end, bool marker = false, bool shortest = false)
{
    Item made;
    made.capture_id = id;
    made.first = places().at(first);
    // The end is the annotation a capture stops at: item(1, 0, 2) ends on the token at 2, item(1,
    // 0, 2, true) on the marker at 2.
    made.end = marker ? places().marker(end) : places().at(end);
    made.shortest = shortest;
    return made;
}

// A list written as its captures, e.g. "1:0-2 2:1-2m s" (m: end marker, s: shortest).
std::string render(Items const& items)
{
    std::string out;
    for (Item const& i : items) {
        out += out.empty() ? "" : " ";
        // Both numbers are begins. The end token at 2 covers 2 to 3 but prints as 2, and only the
        // "m" tells it from the marker there: 1:0-2 against 1:0-2m.
        out += std::to_string(i.capture_id) + ":" + std::to_string(i.first->begin) + "-" +
               std::to_string(i.end->begin) + (i.end->type == nox::annotation_end ? "m" : "") + (i.shortest ? "s" : "");
    }
    return out;
}

// What the collector was asked, refusing the URIs named.
class RecordingCollector : public nox::IAddConcept {
public:
    explicit RecordingCollector(nox::IAddConcept& inner, std::set<std::string> refused = {})
        : inner_(inner), refused_(std::move(refused))
    {}
    nox::Concept* operator()(nox::AnnotationPosition first, nox::AnnotationPosition last, std::string const& uri,
                             std::string const& attributes, nox::Concept* capture, std::string const& rule_id) override
    {
        return (*this)(*first, *last, uri, attributes, capture, rule_id);
    }
    nox::Concept* operator()(nox::Annotation const* first, nox::Annotation const* last, std::string const& uri,
                             std::string const& attributes, nox::Concept* capture, std::string const& rule_id) override
    {
        // Recorded before the refusal is looked up, so the list also holds requests that made
        // nothing. A request reads "Out", or "In in Out" when it lies in an enclosing concept,
        // with any attributes after a space.
        calls.push_back(uri + (capture != nullptr ? " in " + capture->uri : std::string()) +
                        (attributes.empty() ? "" : " " + attributes));
        // A refused URI returns null without reaching the inner collector, so the document gains
        // no concept.
        if (refused_.count(uri) != 0) {
            return nullptr;
        }
        return inner_(first, last, uri, attributes, capture, rule_id);
    }
    std::vector<std::string> calls;

private:
    nox::IAddConcept& inner_;
    std::set<std::string> refused_;
};

// Runs the domain's "unnamed" collection with the collector.
void run_with(AppliedDomain& applied, nox::IAddConcept& collector)
{
    applied.document().set_current_domain(applied.domain());
    for (auto const& [cluster, collection] : applied.domain()->collections) {
        // Rules kept under other cluster names are not run, so a test using this must write rules
        // that land in "unnamed".
        if (cluster == "unnamed") {
            nox::match_ids(applied.document(), applied.domain(), collection, collector);
        }
    }
}

} // namespace

TEST(MatchPruning, PairsOfCaptureLists)
{
    struct Case {
        char const* name;
        std::vector<Items> lists;
        std::vector<std::string> kept;
    };
    // The lists stand in order of their first begin. Of two equal lists the later one stays. In
    // the crossing case capture 2 is 1-3 against 2-4, neither containing the other, so capture 3
    // is looked at; it is 3-4 in both, and the later list stays. Without a third capture nothing
    // decides and both stay.
    std::vector<Case> const cases = {
        {"same captures, the one ending on an end marker stays", {{item(1, 0, 2)}, {item(1, 0, 2, true)}}, {"1:0-2m"}},
        {"same captures, end marker first: it stays", {{item(1, 0, 2, true)}, {item(1, 0, 2)}}, {"1:0-2m"}},
        {"same captures twice: the later stays", {{item(1, 0, 2)}, {item(1, 0, 2)}}, {"1:0-2"}},
        {"fewer captures give way", {{item(1, 0, 2)}, {item(1, 0, 2), item(2, 0, 1)}}, {"1:0-2 2:0-1"}},
        {"fewer captures second give way", {{item(1, 0, 2), item(2, 0, 1)}, {item(1, 0, 2)}}, {"1:0-2 2:0-1"}},
        {"longer second: the shorter goes", {{item(1, 0, 1)}, {item(1, 0, 3)}}, {"1:0-3"}},
        {"longer first: the shorter goes", {{item(1, 0, 3)}, {item(1, 0, 1)}}, {"1:0-3"}},
        {"shortest, longer first: the longer goes",
         {{item(1, 0, 3, false, true)}, {item(1, 0, 1, false, true)}},
         {"1:0-1s"}},
        {"shortest, shorter first: the shorter goes",
         {{item(1, 0, 1, false, true)}, {item(1, 0, 3, false, true)}},
         {"1:0-3s"}},
        {"different first begins are never pruned", {{item(1, 0, 2)}, {item(1, 1, 2)}}, {"1:0-2", "1:1-2"}},
        {"different capture ids stay", {{item(1, 0, 2)}, {item(2, 0, 1)}}, {"1:0-2", "2:0-1"}},
        {"inner capture ids differ: both stay",
         {{item(1, 0, 3), item(2, 0, 1)}, {item(1, 0, 3), item(3, 0, 1)}},
         {"1:0-3 2:0-1", "1:0-3 3:0-1"}},
        {"A contains B at the second capture",
         {{item(1, 0, 4), item(2, 1, 4)}, {item(1, 0, 4), item(2, 2, 3)}},
         {"1:0-4 2:1-4"}},
        {"B contains A at the second capture",
         {{item(1, 0, 4), item(2, 2, 3)}, {item(1, 0, 4), item(2, 1, 4)}},
         {"1:0-4 2:1-4"}},
        {"crossing captures, then the next decides",
         {{item(1, 0, 4), item(2, 1, 3), item(3, 3, 4)}, {item(1, 0, 4), item(2, 2, 4), item(3, 3, 4)}},
         {"1:0-4 2:2-4 3:3-4"}},
        {"crossing captures and nothing else: both stay",
         {{item(1, 0, 4), item(2, 1, 3)}, {item(1, 0, 4), item(2, 2, 4)}},
         {"1:0-4 2:1-3", "1:0-4 2:2-4"}},
        // A contains B: B goes and the list moving into its place is not
        // compared with A, so the third list (same as A) stays too.
        {"the list after a removed B is skipped",
         {{item(1, 0, 4)}, {item(1, 0, 2)}, {item(1, 0, 4)}, {item(1, 5, 6)}},
         {"1:0-4", "1:0-4", "1:5-6"}},
        {"three at one place: the longest stays", {{item(1, 0, 1)}, {item(1, 0, 2)}, {item(1, 0, 3)}}, {"1:0-3"}},
        {"one list", {{item(1, 0, 1)}}, {"1:0-1"}},
        {"no list", {}, {}},
    };
    for (Case const& c : cases) {
        // prune_results changes the vector in place and the cases are const, hence the copy.
        auto lists = c.lists;
        nox::prune_results(lists);
        std::vector<std::string> kept;
        for (Items const& items : lists) {
            kept.push_back(render(items));
        }
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST(MatchDispatch, CapturesBecomeConcepts)
{
    struct Case {
        char const* name;
        char const* rules;
        char const* sentence;
        std::set<std::string> refused;
        std::vector<std::string> calls;
        std::vector<std::string> made;
    };
    // An enclosing capture is asked for before those inside it, since the inner request carries
    // the concept it lies in. So refusing Out ends the list after one call, while refusing In
    // costs only In: Two is still asked for and made. In the last row the optional "b" finds
    // nothing in "a c", so Opt is not asked for.
    std::vector<Case> const cases = {
        {"whole match", "rule:{ <\"a\"> <\"b\"> } = Rr;", "a b", {}, {"Rr"}, {"Rr:a b"}},
        {"nested capture inside its enclosing one",
         "rule:{ { <\"a\"> } = In <\"b\"> } = Out;",
         "a b",
         {},
         {"Out", "In in Out"},
         {"Out:a b", "In:a"}},
        {"refused first capture skips the rest",
         "rule:{ { <\"a\"> } = In <\"b\"> } = Out;",
         "a b",
         {"Out"},
         {"Out"},
         {}},
        {"refused inner capture leaves the others",
         "rule:{ { <\"a\"> } = In { <\"b\"> } = Two } = Out;",
         "a b",
         {"In"},
         {"Out", "In in Out", "Two in Out"},
         {"Out:a b", "Two:b"}},
        {"a capture that consumes nothing makes no concept",
         "rule:{ <\"a\"> { <\"b\">? } = Opt } = Out;",
         "a c",
         {},
         {"Out"},
         {"Out:a"}},
    };
    for (Case const& c : cases) {
        AppliedDomain applied(c.rules);
        applied.lay_out({c.sentence});
        // Wraps the document's own collector, so requests that are not refused make real concepts
        // for applied.concepts() to list.
        RecordingCollector collector(*applied.document().concept_collector, c.refused);
        run_with(applied, collector);
        EXPECT_EQ(collector.calls, c.calls) << c.name;
        EXPECT_EQ(applied.concepts(), c.made) << c.name;
    }
}

// With "rule_info" every rule-made concept names its rule: the rule's debug
// id, ':' and its line.
TEST(MatchDispatch, RuleInfoNamesTheRule)
{
    AppliedDomain applied("rule:{ <\"a\"> } = Aa;\n"
                          "rule:{ <\"b\"> } = Kind@(k=\"v\");\n",
                          json{{"dbg", "rule_info"}});
    applied.lay_out({"a b c"});
    RecordingCollector collector(*applied.document().concept_collector);
    run_with(applied, collector);
    std::vector<std::string> debug_ids;
    for (auto const& [cluster, collection] : applied.domain()->collections) {
        for (auto const& rule : collection.rules) {
            debug_ids.push_back(rule->attribute("debug_info"));
        }
    }
    ASSERT_EQ(debug_ids.size(), 2U);
    EXPECT_THAT(debug_ids[0], ::testing::EndsWith(":1"));
    EXPECT_THAT(debug_ids[1], ::testing::EndsWith(":2"));
    ASSERT_EQ(collector.calls.size(), 2U);
    // Aa has no attribute of its own, so _rule comes first after the @; Kind keeps k="v" in front
    // and _rule follows after a semicolon. Only the start and the end are checked, so text may
    // stand before the debug id.
    EXPECT_THAT(collector.calls[0], ::testing::StartsWith("Aa @_rule=\""));
    EXPECT_THAT(collector.calls[0], ::testing::EndsWith(debug_ids[0] + "\""));
    EXPECT_THAT(collector.calls[1], ::testing::StartsWith("Kind @k=\"v\";_rule=\""));
    EXPECT_THAT(collector.calls[1], ::testing::EndsWith(debug_ids[1] + "\""));
    ASSERT_NE(applied.find("Aa"), nullptr);
    EXPECT_THAT(applied.find("Aa")->get_attribute("_rule"), ::testing::EndsWith(debug_ids[0]));
    EXPECT_THAT(applied.find("Kind")->get_attribute("_rule"), ::testing::EndsWith(debug_ids[1]));
    EXPECT_EQ(applied.find("Kind")->get_attribute("k"), "v");
}

TEST(MatchDispatch, RuleTriggerLines)
{
    AppliedDomain applied("chain [\nrule:{ <\"a\"> } = Aa;\nrule:{ <\"b\"> } = Bb;\n]\n",
                          json{{"dbg", "rule_trigger"}});
    applied.lay_out({"a b", "b"});
    std::vector<std::string> ids;
    for (auto const& [cluster, collection] : applied.domain()->collections) {
        for (auto const& rule : collection.rules) {
            ids.push_back(rule->id());
        }
    }
    ASSERT_EQ(ids.size(), 2U);
    // The counter is shared by the whole program and other tests may have moved it, so the
    // expected numbers count from its value just before the run: counter + 1 to counter + 3.
    int const counter = nox::global_debug_rule_counter.load();
    velmor_test::CapturedStream out(std::cout);
    applied.run();
    std::string const line(54, '=');
    auto const trigger = [&](int n, std::string const& id) {
        return line + "\nMATCH RULE:(" + std::to_string(counter + n) + "):" + id + "\n";
    };
    // One block for each match: Aa once, then Bb once for each of the two sentences, with a new
    // number though the rule is the same. The whole output is compared, so any further line would
    // fail.
    EXPECT_EQ(out.text(), trigger(1, ids[0]) + trigger(2, ids[1]) + trigger(3, ids[1]));
    EXPECT_THAT(applied.concepts(), ElementsAre("Aa:a", "Bb:b", "Bb:b"));
}

// An error leaving a rule's matching names the rule once; the document stays
// usable.
TEST(MatchDispatch, ErrorsNameTheRule)
{
    // A lone rule and a chain of two must give the same form of message, so the rule may not be
    // added a second time on the way out.
    for (char const* rules :
         {"rule:{ <\"a\"> } = Aa;\n", "chain [\nrule:{ <\"a\"> } = Aa;\nrule:{ <\"b\"> } = Bb;\n]\n"}) {
        AppliedDomain applied(rules);
        applied.lay_out({"a b"});
        applied.document().profiler = std::make_shared<velmor_test::QuietProfiler>(true);
        // The first rule of the last collection is the one the error must name, with the chain
        // too, where matching fails before Bb has its turn.
        std::string const id = applied.domain()->collections.back().second.rules.front()->id();
        try {
            applied.run();
            // Reached only if run() returns; without it a run that throws nothing would pass this
            // block unnoticed.
            ADD_FAILURE() << "no error";
        } catch (std::runtime_error const& error) {
            EXPECT_EQ(std::string(error.what()), "clock stopped [rule " + id + "]");
        }
        // With the profiler taken away the same document is run again, which shows that the error
        // left nothing behind that blocks matching.
        applied.document().profiler = nullptr;
        applied.run();
        EXPECT_FALSE(applied.concepts().empty());
    }
}

// The pool answers each rule with the matcher put there for it, through the
// growth of its table, and forgets them all when cleared. The rules and
// matchers are only addresses to the pool: stand-ins that are never used.
TEST(MatchDispatch, MatcherPoolKeepsOneMatcherPerRule)
{
    std::vector<std::max_align_t> rules(1000);
    auto const rule = [&rules](std::size_t n) { return reinterpret_cast<nox::RuleInterface const*>(&rules[n]); };
    auto const matcher = [&rules](std::size_t n) {
        // Aliasing constructor with an empty owner: the address is stored but nothing is counted
        // or deleted, as no real matcher stands there. Matcher n takes element 999 - n, which is
        // never element n, so a pool answering with the rule's own address would fail.
        return std::shared_ptr<nox::matcher::MatcherInterface>(
            std::shared_ptr<void>(), reinterpret_cast<nox::matcher::MatcherInterface*>(&rules[rules.size() - 1 - n]));
    };
    nox::MatcherPool pool;
    for (std::size_t n = 0; n < rules.size(); ++n) {
        EXPECT_EQ(pool[rule(n)], nullptr);
        pool[rule(n)] = matcher(n);
        // Looks back at an older rule after each insertion, e.g. rule 250 after rule 500, so an
        // entry lost while the table grows is noticed early. Two pointers from matcher(n) compare
        // equal because they hold the same address.
        EXPECT_EQ(pool[rule(n / 2)], matcher(n / 2));
    }
    EXPECT_EQ(pool.size(), rules.size());
    for (std::size_t n = 0; n < rules.size(); ++n) {
        EXPECT_EQ(pool[rule(n)], matcher(n)) << n;
    }
    EXPECT_EQ(pool.size(), rules.size());
    pool.clear();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool[rule(7)], nullptr);
}

TEST(MatchDispatch, CaptureNamesAnswerAsTheDomainMaps)
{
    nox::DomainFacade domain("d");
    // The two maps are not mirror images: 65 has the name B, but B leads back to 2, and 129 has
    // the name C with no way back. 7 has no name at all.
    domain.id_to_concept = {{1, "A"}, {2, "B"}, {65, "B"}, {129, "C"}};
    domain.concept_to_id = {{"A", 1}, {"B", 2}};
    nox::CaptureNames names;
    struct Case {
        std::uint32_t capture;
        std::string name;
        bool found;
        std::uint32_t id;
    };
    auto const check = [&](std::vector<Case> const& cases) {
        // Twice: the second round answers from the kept slots.
        for (int round = 0; round < 2; ++round) {
            for (Case const& test : cases) {
                SCOPED_TRACE(std::to_string(test.capture) + " round " + std::to_string(round));
                // The slot is read before the next lookup, which may give it to another capture.
                nox::CaptureNames::Slot const& slot = names.of(domain, test.capture);
                EXPECT_EQ(*slot.name, test.name);
                EXPECT_EQ(slot.known.found, test.found);
                // The id comes from the name, not from the capture asked for: 65 gives 2. A name
                // that is not found gives 0.
                EXPECT_EQ(slot.known.id, test.found ? test.id : 0U);
            }
        }
    };
    // 1, 65 and 129 share a slot of the smallest table.
    check({{1, "A", true, 1}, {65, "B", true, 2}, {129, "C", false, 0}, {2, "B", true, 2}, {7, "", false, 0}});
    // Maps that grow are read again, and so is another domain.
    domain.id_to_concept[3] = "D";
    // C gains its id after 129 was already answered as not found, so the kept answer must be
    // dropped; 3 now has a name but no way back and stays not found.
    domain.concept_to_id["C"] = 129;
    check({{129, "C", true, 129}, {3, "D", false, 0}, {1, "A", true, 1}});
    nox::DomainFacade other("e");
    other.id_to_concept = {{1, "Z"}};
    // Capture 1 was just answered as A for the first domain, so a slot matched by number alone
    // would give the wrong name here.
    EXPECT_EQ(*names.of(other, 1).name, "Z");
    EXPECT_FALSE(names.of(other, 1).known.found);
}
