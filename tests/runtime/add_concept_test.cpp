// The concept collector: placing, updating and refusing concepts, and the
// insertion rules it runs on them.

#include "runtime/add_concept.hpp"

#include "analysis/profiler_interface.hpp"
#include "api/handles.hpp"
#include "document/blackboard.hpp"
#include "document/printers.hpp"
#include "engine/concept_definition.hpp"
#include "foundation/path.hpp"
#include "functions/memento.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/concept_rules.hpp"
#include "runtime/domain_passes.hpp"
#include "runtime/domain_facade.hpp"
#include "support/c_api_fixture.hpp"
#include "support/captured_stream.hpp"
#include "support/collector_document.hpp"
#include "support/document_fixture.hpp"
#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_folder.hpp"
#include "support/seeded_random.hpp"
#include "support/sentence_layout.hpp"
#include "support/set_up_data.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using nlohmann::json;
using velmor_test::AnalysedDocument;
using velmor_test::CollectorDocument;

namespace {

// This reads the concept's own attribute list and leaves the shared block out, so a value that
// reached a concept only through the shared block does not satisfy a check made with it.
std::string own_value(nox::Concept const* concept_, std::string const& key)
{
    return nox::get_value(concept_->attributes.own, key);
}

} // namespace

TEST(ConceptCollector, EveryDocumentHasOne)
{
    AnalysedDocument plain;
    EXPECT_NE(dynamic_cast<nox::AddConceptToCollection*>(plain.document->concept_collector.get()), nullptr);
    EXPECT_EQ(dynamic_cast<nox::AddConceptToCollectionProfiler*>(plain.document->concept_collector.get()), nullptr);

    // The profiler option is given when the document is created and decides which collector class
    // it receives. One insertion is then enough for the name to appear, in quotes, in the
    // profiler's report.
    CollectorDocument profiled(json::object(), {{"profiler", "true"}});
    ASSERT_NE(dynamic_cast<nox::AddConceptToCollectionProfiler*>(profiled.document.concept_collector.get()), nullptr);
    ASSERT_NE(profiled.add(1, 3, "Profiled", "", nullptr, "7:12"), nullptr);
    EXPECT_NE(profiled.document.profiler->report().find("\"Profiled\""), std::string::npos)
        << profiled.document.profiler->report();
}

TEST(ConceptCollector, TheSameSpanTwiceUpdatesOneConcept)
{
    CollectorDocument d;
    // The add helper takes token indexes with an exclusive end: 1 and 3 cover tokens[1] and
    // tokens[2], which is characters 3 to 8. Spans in the tests below are given the same way.
    nox::Concept* first = d.add(1, 3, "X", "@a=1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->begin, 3U);
    EXPECT_EQ(first->end, 8U);
    EXPECT_EQ(first->next, d.tokens[1]) << "before the first annotation it covers";
    ASSERT_NE(first->end_marker, nullptr);
    // The end marker is linked right behind the last covered token, so the concept and its marker
    // enclose tokens[1] and tokens[2] in the annotation list.
    EXPECT_EQ(first->end_marker->prev, d.tokens[2]);

    // Setting the deleted flag and clearing the sentence's changed mark makes the second insertion
    // prove that it restores both. Otherwise the checks below would pass on state left over from
    // the first one.
    first->flags.set(nox::concept_deleted);
    d.sentence->changed = false;
    EXPECT_EQ(d.add(1, 3, "X", "@b=2"), first);
    EXPECT_EQ(d.concepts("X").size(), 1U);
    // An update merges attributes: the second call brings only b, and a from the first call must
    // survive beside it.
    EXPECT_EQ(own_value(first, "a"), "1");
    EXPECT_EQ(own_value(first, "b"), "2");
    EXPECT_FALSE(first->is_deleted()) << "revived";
    EXPECT_TRUE(d.sentence->changed);

    // A concept a filter function removed stays removed.
    first->flags.set(nox::concept_deleted_by_function);
    // Here both flags are set, while the revival above had only concept_deleted. The extra flag
    // turns the same call into a refusal, and the refused call must not merge its attributes into
    // the old concept either.
    first->flags.set(nox::concept_deleted);
    EXPECT_EQ(d.add(1, 3, "X", "@c=3"), nullptr);
    EXPECT_TRUE(first->is_deleted());
    EXPECT_EQ(own_value(first, "c"), "");
}

TEST(ConceptCollector, OverlapWithTheSameUri)
{
    {
        CollectorDocument d;
        ASSERT_NE(d.add(1, 3, "X"), nullptr);
        // X already covers characters 3 to 8 and this one would cover 6 to 11. They share the
        // third token and neither contains the other, so the later one is refused. The rule
        // compares concepts of one URI, which is why Y may take the same span.
        EXPECT_EQ(d.add(2, 4, "X"), nullptr) << "crossing";
        EXPECT_NE(d.add(2, 4, "Y"), nullptr) << "another URI";
        nox::Concept* big = d.add(0, 5, "Z");
        EXPECT_EQ(d.add(1, 3, "Z"), nullptr) << "inside a bigger one";
        // The span refused one line earlier is accepted once it asks for the shortest match. The
        // roles then swap: the small concept stays and the enclosing one, 0 to 14, is marked
        // deleted.
        nox::Concept* small = d.add(1, 3, "Z", "@match=shortest");
        ASSERT_NE(small, nullptr);
        EXPECT_TRUE(small->flags.test(nox::concept_shortest_match));
        EXPECT_TRUE(big->is_deleted());
        EXPECT_FALSE(small->is_deleted());
    }
    {
        // Asked to explain its drops, the collector names the concept in
        // the way of either kind of drop, and drops as before.
        CollectorDocument d;
        // Casting to a reference throws std::bad_cast if the document has another kind of
        // collector, so no null check is needed here, unlike the pointer casts in other tests.
        auto& collector = dynamic_cast<nox::AddConceptToCollection&>(*d.document.concept_collector);
        collector.explain_drops(true);
        nox::Concept* crossed = d.add(1, 3, "X");
        ASSERT_NE(crossed, nullptr);
        // A successful insertion leaves no blocking concept recorded, so a caller can tell from
        // in_the_way whether there is a drop to explain.
        EXPECT_EQ(collector.drop().in_the_way, nullptr);
        EXPECT_EQ(d.add(2, 4, "X"), nullptr) << "crossing";
        EXPECT_EQ(collector.drop().in_the_way, crossed);
        EXPECT_TRUE(collector.drop().crosses);
        collector.explain_drops(true);
        nox::Concept* big = d.add(0, 5, "Z");
        EXPECT_EQ(d.add(1, 3, "Z"), nullptr) << "inside a bigger one";
        EXPECT_EQ(collector.drop().in_the_way, big);
        // The crosses field separates the two reasons for a drop: true for partly overlapping
        // spans, false when the new concept lies wholly inside the one in the way.
        EXPECT_FALSE(collector.drop().crosses);
        collector.explain_drops(false);
        // Switching the explanations off also clears the recorded drop, so no pointer to the
        // blocking concept is handed out afterwards.
        EXPECT_EQ(collector.drop().in_the_way, nullptr);
        EXPECT_EQ(d.concepts("X"), std::vector<nox::Concept*>{crossed});
    }
    // With the overlap debug option the collector reports a crossing instead of refusing it: the
    // span rejected in the first block now yields a concept, plus one line giving begin, end and
    // URI, 6:11:X.
    CollectorDocument d(json{{"dbg", "overlap"}});
    ASSERT_NE(d.add(1, 3, "X"), nullptr);
    velmor_test::CapturedStream out(std::cout);
    EXPECT_NE(d.add(2, 4, "X"), nullptr);
    EXPECT_EQ(out.text(), "! we have a overlapping issue. for 6:11:X\n");
}

TEST(ConceptCollector, SameBeginPlacesLongerConceptsFirst)
{
    // Among concepts that begin at one place the list runs from long to short. Here that ends as X
    // 3-11, Other 3-8, X 3-5, although they were added in the order short, long, middle.
    CollectorDocument d;
    nox::Concept* shorter = d.add(1, 2, "X");
    nox::Concept* longer = d.add(1, 4, "X");
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(longer->next, shorter);
    // A deleted concept is only flagged and keeps its place in the list. That is why Other, added
    // later, is still expected to stand directly before it.
    EXPECT_TRUE(shorter->is_deleted()) << "nested in a new concept of its URI";
    EXPECT_EQ(d.add(1, 3, "X"), nullptr) << "a longer one begins here";

    nox::Concept* other = d.add(1, 3, "Other");
    EXPECT_EQ(longer->next, other);
    EXPECT_EQ(other->next, shorter);
}

// The collector bounds its overlap and nesting searches by what it saw of a
// name's concepts so far; concepts coming out of text order must not slip
// past them.
TEST(ConceptCollector, ConceptsOutOfTextOrderMeetTheSameOverlapAndNesting)
{
    // The spans in characters are late 9-14, early 0-5, then 3-8, which shares the second token
    // with early and is refused. Outer, 0-14, contains both survivors and marks them deleted, and
    // from then on it blocks 6-11 as a nested span.
    CollectorDocument d;
    nox::Concept* late = d.add(3, 5, "X");
    nox::Concept* early = d.add(0, 2, "X");
    ASSERT_NE(late, nullptr);
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(late->is_deleted());
    EXPECT_EQ(d.add(1, 3, "X"), nullptr) << "crossing the one inserted after a later one";
    nox::Concept* outer = d.add(0, 5, "X");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->next, early);
    EXPECT_TRUE(early->is_deleted()) << "nested at its begin";
    EXPECT_TRUE(late->is_deleted()) << "nested after its begin";
    EXPECT_FALSE(outer->is_deleted());
    nox::Concept* other = d.add(2, 3, "Y");
    ASSERT_NE(other, nullptr) << "another URI inside";
    EXPECT_FALSE(other->is_deleted());
    EXPECT_EQ(d.add(2, 4, "X"), nullptr) << "inside the outer one, after every other X began";

    // Here the wide concept, 0-11, arrives after one beginning at 6. The last insertion begins at
    // 9, past both begins, yet still crosses the wide one. A search bounded by the latest begin
    // alone would miss it, so the furthest end matters as well.
    CollectorDocument wide_later;
    nox::Concept* inner = wide_later.add(2, 3, "X");
    ASSERT_NE(wide_later.add(0, 4, "X"), nullptr);
    EXPECT_TRUE(inner->is_deleted());
    EXPECT_EQ(wide_later.add(3, 5, "X"), nullptr) << "crossing the earlier-beginning one past the latest begin";
}

TEST(ConceptCollector, NestedShortestMatchDeletesTheNewConcept)
{
    // This is the reverse order of the shortest-match case in the overlap test: the short concept
    // is already there when the longer one comes. The longer one is inserted but flagged, so the
    // call returns a concept and not null. A caller has to test is_deleted() as well as the
    // pointer.
    CollectorDocument d;
    nox::Concept* shortest = d.add(2, 3, "X", "@match=shortest");
    nox::Concept* outer = d.add(1, 4, "X");
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->is_deleted());
    EXPECT_FALSE(shortest->is_deleted());
}

TEST(ConceptCollector, CapturesAndParents)
{
    CollectorDocument d;
    nox::Concept* capture = d.add(1, 3, "Cap");
    // Concepts of equal span normally go in front of the older ones, as the run test at the end of
    // the file shows. Passing the capture reverses that, so that the parent stands before the
    // concept derived from it.
    nox::Concept* same = d.add(1, 3, "Inner", "", capture);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(capture->next, same) << "a capture's concept with its span follows it";
    ASSERT_TRUE(same->parents.has_value());
    EXPECT_EQ(*same->parents, std::vector<nox::Concept*>{capture});

    // Parents hold just the direct capture: Part lists Inner but not Cap, although Inner itself
    // came from Cap. Following a chain upwards means going from parent to parent.
    nox::Concept* part = d.add(1, 2, "Part", "", same);
    EXPECT_EQ(same->next, part);
    EXPECT_EQ(*part->parents, std::vector<nox::Concept*>{same});

    // This concept ends where the sentence ends, at character 14. It gets no marker of its own but
    // shares the sentence's, so end markers are not unique to a concept and must not be treated as
    // owned by it.
    nox::Concept* last = d.add(4, 5, "Last");
    EXPECT_EQ(last->end, 14U);
    EXPECT_EQ(last->end_marker, d.sentence->annotations.tail->prev) << "the sentence's end marker";
}

TEST(ConceptCollector, CanonicalFormsAndFilterUris)
{
    CollectorDocument d;
    // The name is split at the plus signs: the last part becomes the URI and the parts before it
    // become canonical values. New York+City gives the URI City and the canonical value New York.
    nox::Concept* named = d.add(1, 3, "New York+City");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->uri, "City");
    EXPECT_EQ(own_value(named, "canonical"), "New York");
    // Splitting gives the canonical candidates a, b and a again. The repeated a is dropped, which
    // leaves two values under one key.
    nox::Concept* two = d.add(1, 3, "a+b+a+Two");
    auto const [first, last] = two->attributes.own.values("canonical");
    EXPECT_EQ(std::distance(first, last), 2) << "each value once";
    nox::Concept* empty = d.add(0, 1, "x+");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->uri, "");

    // A filter's URI is rewritten from its concept attribute. Without that, three filters on one
    // span would fall under the same-span rule and merge into one concept. Person and Place give
    // two URIs, the second Person adds no third, and none keeps the bare name.
    d.add(1, 3, "qel::filter", "@concept=Person");
    d.add(1, 3, "qel::filter", "@concept=Place");
    d.add(1, 3, "qel::filter", "@concept=Person");
    std::set<std::string> uris;
    for (nox::Concept* call : d.concepts("qel::filter")) {
        uris.insert(call->uri);
    }
    EXPECT_EQ(uris.size(), 2U);
    EXPECT_EQ(uris.count("qel::filter"), 0U);
}

TEST(ConceptCollector, FunctionConceptsGoToTheDispatcher)
{
    CollectorDocument d;
    // A concept whose name is a rule function is still inserted, and in addition a call is queued
    // with the concept and its sentence. The call is found waiting in delayed_functions after the
    // insertion.
    nox::Concept* call = d.add(1, 3, "qel::push_att", "@from=a");
    ASSERT_NE(call, nullptr);
    ASSERT_NE(d.document.delayed_functions, nullptr);
    ASSERT_EQ(d.document.delayed_functions->size(), 1U);
    EXPECT_EQ(d.document.delayed_functions->calls()[0].second.concept, call);
    EXPECT_EQ(d.document.delayed_functions->calls()[0].second.sentence, &d.document.sentence_index[0].second);

    // Errors leaving the insertion name the rule once.
    velmor_test::LanguageEngine engine;
    velmor_test::install_plugin(engine.root() / "lib", "plain", "x.so");
    CollectorDocument failing(engine, {{"set_document_date_function", "::x::m::code2"}});
    auto* const lexicon_form = dynamic_cast<nox::AddConceptToCollection*>(failing.document.concept_collector.get());
    ASSERT_NE(lexicon_form, nullptr);
    // The text form, and the lexicon form's own path for a name without
    // attribute text.
    std::function<void()> const calls[] = {
        [&] { failing.add(1, 3, "qel::set_document_date", "", nullptr, "9:4"); },
        [&] {
            // The end argument is the annotation after the last covered one, so tokens[2]->next
            // gives the same span as indexes 1 and 3 in the text form.
            lexicon_form->add_unencoded(failing.tokens[1], failing.tokens[2]->next, "qel::set_document_date", "",
                                        "9:4");
        },
    };
    for (std::function<void()> const& call : calls) {
        // The placeholder makes a call that throws nothing fail the checks below, because it
        // neither begins with code 2 nor carries the rule.
        std::string message = "<no error>";
        try {
            call();
        } catch (std::runtime_error const& error) {
            message = error.what();
        }
        EXPECT_EQ(message.find("code 2"), 0U) << message;
        EXPECT_EQ(message.size() - message.rfind(" [rule 9:4]"), std::string(" [rule 9:4]").size()) << message;
        // First and last occurrence of the rule suffix must coincide. Together with the check
        // before it this proves one suffix at the very end, even where one insertion function
        // calls another and both could add it.
        EXPECT_EQ(message.find(" [rule "), message.rfind(" [rule ")) << message;
    }
}

TEST(ConceptCollector, PartOfSpeechFilter)
{
    CollectorDocument d;
    // The covered tokens get the tags Nn-Std and Vb. A plain Nn in the filter is enough to match
    // the longer tag Nn-Std.
    d.tokens[1]->morph_data = {nox::MorphData("Nn-Std", "bb", 0)};
    d.tokens[2]->morph_data = {nox::MorphData("Vb", "cc", 0)};
    struct Case {
        char const* uri;
        char const* attributes;
        bool kept;
    };
    // P2 and P3 differ only in the trailing wildcard: an expression has to match the tags of the
    // whole span, not a part of them. P5 fails for the same reason, as Vb covers just the second
    // token. P4 shows that among several pos values one match is enough.
    for (Case const& c : std::vector<Case>{{"P1", "@pos=Nn Vb", true},
                                           {"P2", "@pos=/Nn.*/", true},
                                           {"P3", "@pos=/Nn/", false},
                                           {"P4", "@pos=Vb;pos=NnVb", true},
                                           {"P5", "@pos=Vb", false}}) {
        nox::Concept* added = d.add(1, 3, c.uri, c.attributes);
        ASSERT_NE(added, nullptr) << c.uri;
        // A failed filter does not refuse the insertion. The concept is returned with the deleted
        // flag set, and pos is taken off its attributes whether it was kept or not.
        EXPECT_EQ(added->is_deleted(), !c.kept) << c.uri << ' ' << c.attributes;
        EXPECT_FALSE(added->attributes.has_attribute("pos")) << c.uri;
    }
    // A bad expression: the regular-expression error, naming the rule.
    try {
        // The expression has an unclosed group. The error must reach the caller as a
        // std::runtime_error with the rule at its end, so that the author of the rule can find the
        // faulty line.
        d.add(1, 3, "P6", "@pos=/(/", nullptr, "5:1");
        ADD_FAILURE() << "no error";
    } catch (std::runtime_error const& error) {
        std::string const message = error.what();
        EXPECT_EQ(message.find(" [rule 5:1]"), message.size() - std::string(" [rule 5:1]").size()) << message;
    }
}

TEST(ConceptCollector, Inheritance)
{
    CollectorDocument d;
    d.add(1, 2, "Person", "@name=Ann;_hidden=h");
    d.add(2, 3, "Person", "@name=Bob;age=3");
    struct Case {
        char const* uri;
        char const* inherit;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The index in brackets counts from 1, so Person[2] is the one holding Bob and age 3. A name
    // after the dot limits the copy to that attribute. An index past the last match, as in
    // Person[3], copies nothing and is no error.
    for (Case const& c : std::vector<Case>{
             {"G1", "Person[2]", {{"age", "3"}, {"name", "Bob"}}},
             {"G2", "Person[1].name", {{"name", "Ann"}}},
             {"G3", "Person[3]", {}},
         }) {
        // Each case uses a URI of its own. With a shared one the second insertion would update the
        // first concept and its attributes would mix with those of the earlier case.
        nox::Concept* group = d.add(1, 3, c.uri, std::string("@inherit=") + c.inherit);
        ASSERT_NE(group, nullptr);
        std::vector<std::pair<std::string, std::string>> actual;
        for (auto const& entry : group->attributes.own) {
            actual.emplace_back(entry.first, nox::to_string(entry.second));
        }
        EXPECT_EQ(actual, c.expected) << c.inherit;
    }
    {
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::debug);
        // A name without index is not a valid form. The insertion goes on, the inherit attribute
        // is still removed, and the only trace is one debug line in the log.
        nox::Concept* group = d.add(1, 3, "G4", "@inherit=Person");
        EXPECT_TRUE(group->attributes.own.empty());
        ASSERT_EQ(log.lines().size(), 1U);
        EXPECT_EQ(log.lines()[0].text, "Could not parse inherit attribute, check your rules");
    }

    // "true": the nested concepts of its own URI, the value nearest the end.
    nox::Concept* whole = d.add(1, 3, "Person", "@inherit=true");
    EXPECT_EQ(own_value(whole, "name"), "Bob");
    EXPECT_EQ(own_value(whole, "age"), "3");
    EXPECT_FALSE(whole->attributes.has_attribute("_hidden"));
    EXPECT_FALSE(whole->attributes.has_attribute("inherit"));

    // For this function name inherit is an ordinary argument, so the collector must neither
    // resolve nor remove it.
    nox::Concept* anaphor = d.add(1, 3, "qel::anaphora", "@inherit=true");
    EXPECT_EQ(own_value(anaphor, "inherit"), "true") << "left alone";
}

TEST(ConceptCollector, DomainIdsLineBreaksAndDebugAttributes)
{
    CollectorDocument d(json{{"dbg", "rule_info"}});
    nox::Concept* before = d.add(0, 1, "Plain");
    EXPECT_FALSE(before->attributes.has_attribute("_domain")) << "no current domain";

    auto facade = d.domain();
    facade->concept_to_id["X"] = 7;
    facade->no_crlf.insert("Line");
    // The sentence's ids and its changed mark are emptied first, so what is found afterwards comes
    // from the one insertion that follows.
    d.sentence->ids.clear();
    d.sentence->changed = false;
    nox::Concept* x = d.add(3, 4, "X");
    EXPECT_EQ(x->id, 7U);
    // The sentence stores the concept id combined with the bit 0x20000000, so id 7 becomes
    // 0x20000007. The concept itself keeps the plain 7.
    EXPECT_EQ(std::vector<std::uint32_t>(d.sentence->ids.begin(), d.sentence->ids.end()),
              std::vector<std::uint32_t>{0x20000007U});
    EXPECT_TRUE(d.sentence->changed);
    EXPECT_EQ(own_value(x, "_domain"), std::filesystem::chop_filename(facade->name(), 3));
    // A name without an entry in the domain's map is still inserted and has the id 0.
    EXPECT_EQ(d.add(3, 4, "Unknown")->id, 0U);

    // The line feed stands between tokens[1] and tokens[2]. Only names listed in no_crlf are
    // refused across it: Line passes on the next two tokens, and NoLine passes on the very span
    // refused here.
    EXPECT_EQ(d.add(1, 3, "Line"), nullptr) << "spans the line feed";
    EXPECT_NE(d.add(2, 4, "Line"), nullptr);
    EXPECT_NE(d.add(1, 3, "NoLine"), nullptr);
}

TEST(ConceptCollector, IdsFollowTheCurrentDomain)
{
    CollectorDocument d;
    // "one" and, once it is released, "three" live in the same place, with
    // control blocks of their own.
    alignas(nox::DomainFacade) unsigned char place[sizeof(nox::DomainFacade)];
    // The deleter runs the destructor without freeing anything, because the memory is the local
    // array. Two domains made this way must never be alive together, since they would occupy the
    // same bytes.
    auto const in_place = [&](char const* name) {
        return std::shared_ptr<nox::DomainFacade>(new (place) nox::DomainFacade(name),
                                                  [](nox::DomainFacade* facade) { facade->~DomainFacade(); });
    };
    auto one = in_place("/d/one.dom");
    one->concept_to_id = {{"X", 7}, {"Y", 1}};
    auto two = std::make_shared<nox::DomainFacade>("/d/two.dom");
    // Both domains hold two ids and agree on Y. A collector that noticed a change of domain by the
    // number of ids would go on handing out 7 for X where 9 is due.
    two->concept_to_id = {{"X", 9}, {"Y", 1}};
    // Each step makes a new concept (a span of its own) in the current
    // domain; the collector keeps the ids of the names it met.
    struct Step {
        std::shared_ptr<nox::DomainFacade> domain;
        int first;
        int last;
        char const* uri;
        std::uint32_t id;
    };
    {
        // The steps hold shared pointers to the domains, so the enclosing block matters: it
        // releases these copies. If they lived on, resetting one further down would not destroy
        // the object, and the next domain would be built over a live one.
        std::vector<Step> const steps = {
            {one, 0, 1, "X", 7},     {two, 1, 2, "X", 9}, {one, 2, 3, "X", 7},
            {nullptr, 4, 5, "X", 0}, {two, 0, 2, "X", 9}, {one, 3, 4, "Late", 0},
        };
        for (Step const& step : steps) {
            d.document.current_domain = step.domain;
            nox::Concept* made = d.add(step.first, step.last, step.uri);
            ASSERT_NE(made, nullptr) << step.uri << ' ' << step.first;
            EXPECT_EQ(made->id, step.id) << step.uri << ' ' << step.first;
        }
    }

    // A name given an id after the collector met it without one.
    one->concept_to_id["Late"] = 5;
    // The collector met Late when it had no id and answered 0. The remembered miss must not
    // outlast the change to the map, although the domain object is still the same.
    EXPECT_EQ(d.add(1, 3, "Late")->id, 5U);
    EXPECT_EQ(d.add(3, 5, "X")->id, 7U);

    // Another domain with as many ids where the released one was.
    d.document.current_domain = nullptr;
    one.reset();
    auto three = in_place("/d/one.dom");
    // The new domain matches the old one in address, name and number of ids, which is three now
    // that Late was added. Only the contents differ, so X must give 3 and not the remembered 7.
    three->concept_to_id = {{"X", 3}, {"Y", 1}, {"Late", 2}};
    d.document.current_domain = three;
    EXPECT_EQ(d.add(2, 4, "X")->id, 3U);
}

TEST(ConceptCollector, AConceptLeftUnencodedOnce)
{
    CollectorDocument d;
    auto facade = d.domain();
    facade->concept_to_id = {{"X", 7}, {"Part", 3}};
    // The definition makes each new X bring a Part along, which gives a second insertion nested in
    // the first. It shows whether the one-time request is used up before the nested insertion
    // starts.
    facade->concept_definitions["X"].functions.emplace_back("Part", nox::AttributePairs{});
    auto* const collector = dynamic_cast<nox::AddConceptToCollection*>(d.document.concept_collector.get());
    ASSERT_NE(collector, nullptr);
    d.sentence->ids.clear();

    collector->leave_next_unencoded();
    nox::Concept* const left = d.add(0, 1, "X");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->id, 0U);
    auto const parts = d.concepts("Part");
    ASSERT_EQ(parts.size(), 1U);
    EXPECT_EQ(parts[0]->id, 3U) << "made by the definition: encoded";
    EXPECT_EQ(std::vector<std::uint32_t>(d.sentence->ids.begin(), d.sentence->ids.end()),
              std::vector<std::uint32_t>{0x20000003U});

    EXPECT_EQ(d.add(1, 2, "X")->id, 7U) << "only the next concept";
}

TEST(ConceptCollector, TheLexiconFormMakesWhatTheTextFormLeftUnencodedMakes)
{
    // Each step inserts into both documents: through add_unencoded in one,
    // through the text form after leave_next_unencoded in the other.
    struct Step {
        int first, last;
        char const* uri;
        char const* attributes;
    };
    // The order matters, as later steps build on concepts left by earlier ones. The third step,
    // for instance, is refused in both documents because the second put X over the first two
    // tokens.
    std::vector<Step> const steps = {
        {0, 1, "X", ""},          // plain: the short form
        {0, 2, "X", ""},          // longer at the same place: the shorter one is marked
        {1, 2, "X", ""},          // swallowed by the longer one
        {1, 3, "Y", "@a=b;@c=d"}, // attribute text: the text form
        {2, 3, "c+Z", ""},        // a rewritten name: the text form
        {3, 4, "Y", ""},          // the plain form after the text form
        {1, 3, "Y", "@a=e"},      // the same concept again: updated
    };
    CollectorDocument lexicon;
    CollectorDocument text;
    for (CollectorDocument* d : {&lexicon, &text}) {
        // All three names have ids in both documents. An insertion that encoded by mistake would
        // show 7, 8 or 9 in the compared text instead of 0.
        d->domain()->concept_to_id = {{"X", 7}, {"Y", 8}, {"Z", 9}};
    }
    auto* const direct = dynamic_cast<nox::AddConceptToCollection*>(lexicon.document.concept_collector.get());
    auto* const other = dynamic_cast<nox::AddConceptToCollection*>(text.document.concept_collector.get());
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(other, nullptr);
    // Concepts of two documents cannot be compared by pointer, so they are turned into text with
    // span, id, flags and attributes. A refused insertion has a text of its own and can be
    // compared too.
    auto const shown = [](nox::Concept const* made) {
        if (made == nullptr) {
            return std::string("none");
        }
        std::ostringstream out;
        out << made->uri << ' ' << made->begin << '-' << made->end << " id " << made->id << " flags "
            << made->flags.to_ulong() << " [" << made->attributes << ']';
        return out.str();
    };
    for (Step const& step : steps) {
        nox::Concept* const made = direct->add_unencoded(
            lexicon.tokens[step.first], lexicon.tokens[step.last - 1]->next, step.uri, step.attributes, "lex:1");
        // The request covers one insertion, so it has to be repeated before each step.
        other->leave_next_unencoded();
        nox::Concept* const expected = text.add(step.first, step.last, step.uri, step.attributes, nullptr, "lex:1");
        EXPECT_EQ(shown(made), shown(expected)) << step.uri << ' ' << step.first << '-' << step.last;
    }
    std::vector<std::string> listed[2];
    for (int n = 0; n < 2; ++n) {
        for (nox::Concept const* concept_ : (n == 0 ? lexicon : text).concepts("")) {
            listed[n].push_back(shown(concept_));
        }
    }
    // Comparing the full lists catches side effects that the returned concepts do not show, such
    // as an older concept marked in one document only or a different order.
    EXPECT_EQ(listed[0], listed[1]);
    EXPECT_EQ(lexicon.add(3, 4, "X")->id, 7U) << "the next text-form concept is encoded";

    // A pending leave_next_unencoded is spent by the lexicon form, as by the
    // text form.
    direct->leave_next_unencoded();
    ASSERT_NE(direct->add_unencoded(lexicon.tokens[2], lexicon.tokens[2]->next, "W", "", "lex:1"), nullptr);
    nox::Concept* const after = lexicon.add(4, 5, "Y");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->id, 8U);
}

TEST(ConceptCollector, ConceptDefinitions)
{
    velmor_test::LanguageEngine engine;
    velmor_test::install_plugin(engine.root() / "lib", "plain", "x.so");
    CollectorDocument d(engine, {{"resolve_formated_attribute_function", "::x::m::answer_resolved"}});
    auto facade = d.domain();
    nox::ConceptDefinition person;
    person.attributes.add("kind", "human");
    // The value is written as a formatted string and goes through the plugin function configured
    // above, so the inserted concept carries resolved and not the text given here.
    person.attributes.add("label", "f\"{capture.uri}\"");
    // The three entries take different paths. Human is an ordinary name and becomes a concept over
    // the same span. The call to qel::push_att is queued for the Person concept itself. The one to
    // qel::inherit gets a concept of its own, to which the target Person is added.
    person.functions.emplace_back("Human", nox::AttributePairs{{"source", "definition"}});
    person.functions.emplace_back("qel::push_att", nox::AttributePairs{{"from", "Person"}});
    person.functions.emplace_back("qel::inherit", nox::AttributePairs{{"from", "Part"}});
    facade->concept_definitions["Person"] = person;

    nox::Concept* added = d.add(1, 3, "Person");
    EXPECT_EQ(own_value(added, "kind"), "human");
    EXPECT_EQ(own_value(added, "label"), "resolved");
    auto const humans = d.concepts("Human");
    ASSERT_EQ(humans.size(), 1U);
    EXPECT_EQ(humans[0]->begin, 3U);
    EXPECT_EQ(humans[0]->end, 8U);
    EXPECT_EQ(own_value(humans[0], "source"), "definition");
    auto const inherits = d.concepts("qel::inherit");
    ASSERT_EQ(inherits.size(), 1U);
    EXPECT_EQ(own_value(inherits[0], "to"), "Person");
    EXPECT_EQ(own_value(inherits[0], "from"), "Part");

    ASSERT_NE(d.document.delayed_functions, nullptr);
    auto const& calls = d.document.delayed_functions->calls();
    // Two calls come from three entries, since Human is no function. They are queued in the order
    // of the definition, so indexes 0 and 1 stand for push_att and inherit.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].second.name, "qel::push_att");
    EXPECT_EQ(calls[0].second.concept, added);
    ASSERT_TRUE(calls[0].second.arguments.has_value());
    EXPECT_EQ(*calls[0].second.arguments, (nox::AttributePairs{{"from", "Person"}}));
    EXPECT_EQ(calls[1].second.concept, inherits[0]);
}

TEST(ConceptCollector, DefinitionsThatNameEachOtherEnd)
{
    CollectorDocument d;
    auto facade = d.domain();
    facade->concept_definitions["A"].functions.emplace_back("B", nox::AttributePairs{});
    facade->concept_definitions["B"].functions.emplace_back("A", nox::AttributePairs{});
    // A brings B, and B asks for A again over the same span. That second A meets the concept
    // already there, so no further concept is made and the chain stops with one of each.
    ASSERT_NE(d.add(1, 3, "A"), nullptr);
    EXPECT_EQ(d.concepts("A").size(), 1U);
    EXPECT_EQ(d.concepts("B").size(), 1U);
}

TEST(ConceptCollector, ACrowdedRunsIndexAnswersAsTheWalk)
{
    // The same insertions into two documents: in the second every insertion
    // finds the index dropped (as after a pass that destroyed concepts), so
    // it walks the run; both must lay the concepts out alike.
    velmor_test::SeededRandom random(72);
    CollectorDocument indexed;
    CollectorDocument walked;
    auto const layout = [](CollectorDocument const& d) {
        std::vector<std::string> found;
        for (nox::Concept const* concept_ : d.concepts("")) {
            found.push_back(concept_->uri + ":" + std::to_string(concept_->begin) + "-" +
                            std::to_string(concept_->end) + (concept_->is_deleted() ? " deleted" : ""));
        }
        return found;
    };
    for (int i = 0; i < 600; ++i) {
        std::string const name = "N" + std::to_string(random.below(60));
        // Mostly at the crowded place; now and then a concept from the token
        // before, which may contain the ones there.
        int const first = random.below(8) == 0 ? 0 : 1;
        int const last = 2 + static_cast<int>(random.below(3));
        std::string const attributes = random.below(10) == 0 ? "@match=shortest" : "";
        nox::Concept const* a = indexed.add(first, last, name, attributes);
        // Raising the count of removed concepts is what makes the collector regard its index as
        // out of date. It has to happen before every insertion into this document, or the next one
        // could use an index built by the last.
        ++walked.document.concepts_removed;
        nox::Concept const* b = walked.add(first, last, name, attributes);
        // The two concepts live in different documents, so only their being null can be compared
        // directly. Checking the layout in the same round stops the test at the first insertion
        // that differs.
        ASSERT_EQ(a == nullptr, b == nullptr) << i;
        ASSERT_EQ(layout(indexed), layout(walked)) << i << ": " << name << " " << first << "-" << last;
    }
}

TEST(ConceptCollector, InsertionsNestBoundedly)
{
    // Each definition adds the next name over the span: a chain this long is
    // refused with a clear error instead of running the stack out.
    CollectorDocument d;
    auto facade = d.domain();
    // The definitions form a chain from D0 to D100, each asking for the next while its own
    // insertion is still running. That goes past the limit of 64 named in the message, and the
    // error still carries the rule of the outermost call.
    for (int i = 0; i < 100; ++i) {
        facade->concept_definitions["D" + std::to_string(i)].functions.emplace_back("D" + std::to_string(i + 1),
                                                                                    nox::AttributePairs{});
    }
    std::string const message = velmor_test::exception_text([&] { d.add(1, 3, "D0", "", nullptr, "5:6"); });
    EXPECT_NE(message.find("nest deeper than 64"), std::string::npos) << message;
    EXPECT_NE(message.find("[rule 5:6]"), std::string::npos) << message;

    CollectorDocument shorter;
    auto few = shorter.domain();
    // The control case: a chain of twenty links stays below the limit and has to run through to
    // D20, so the guard does not hit definitions of ordinary depth.
    for (int i = 0; i < 20; ++i) {
        few->concept_definitions["D" + std::to_string(i)].functions.emplace_back("D" + std::to_string(i + 1),
                                                                                 nox::AttributePairs{});
    }
    ASSERT_NE(shorter.add(1, 3, "D0"), nullptr);
    EXPECT_EQ(shorter.concepts("D20").size(), 1U);
}

TEST(ConceptCollector, Conditions)
{
    CollectorDocument d;
    d.domain();
    // Only the first equals sign ends the key, so the condition is colour=red. Without a memento
    // store it counts as not met, and the concept is inserted with the deleted flag instead of
    // raising an error.
    EXPECT_TRUE(d.add(1, 2, "C1", "@_condition=colour=red")->is_deleted()) << "nothing remembered yet";
    d.document.memento_store = std::make_shared<nox::MementoStore>();
    d.document.memento_store->add("colour", "red", 0);
    d.document.memento_store->add("marker", "", 0);
    struct Case {
        char const* uri;
        char const* attributes;
        bool kept;
    };
    // C4 shows that several conditions must all hold, whereas one matching pos value is enough. C5
    // gives just a name and asks whether something was remembered under it.
    for (Case const& c : std::vector<Case>{{"C2", "@_condition=colour=red", true},
                                           {"C3", "@_condition=colour=blue", false},
                                           {"C4", "@_condition=colour=red;_condition=colour=blue", false},
                                           {"C5", "@_condition=marker", true}}) {
        nox::Concept* added = d.add(1, 2, c.uri, c.attributes);
        EXPECT_EQ(added->is_deleted(), !c.kept) << c.attributes;
        EXPECT_TRUE(added->attributes.has_attribute("_condition")) << "conditions stay";
    }
}

TEST(ConceptCollector, DebugLines)
{
    CollectorDocument d(json{{"dbg", "insertion"}});
    velmor_test::CapturedStream out(std::cout);
    d.add(1, 3, "X", "@a=1");
    d.add(1, 3, "X");
    // This X covers 3 to 5 and begins together with the longer X, 3 to 8. Asking for the shortest
    // match does not help it here, and it is the call expected to print the ignore line.
    d.add(1, 2, "X", "@match=shortest");
    std::string const lines = out.text();
    EXPECT_NE(lines.find("add concept:X:3:8@a=1; [bb cc]\n - add new:X\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("add concept:X:3:8 [bb cc]\n  - update:X@"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" - ignore:X\n"), std::string::npos) << lines;
}

TEST(ConceptCollector, EnglishPartsOfSpeech)
{
    std::filesystem::path const data = VELMOR_ENGLISH_DATA_DIR;
    VELMOR_REQUIRE_SET_UP_FILE(data / "english.language", "scripts/make-english.sh");
    std::string const options = json{{"root_path", data.string()}, {"zorvik", data.string()}}.dump();
    nox_exception error = velmor_test::no_error();
    // The handles are released in reverse order of their declaration: result, analyzer, then
    // engine. Keep the declarations in this order so that the engine outlives what was made from
    // it.
    velmor_test::Handle engine(nox_api_get_engine(options.c_str(), options.size(), &error));
    ASSERT_NE(engine.get(), nullptr) << velmor_test::message_of(error);
    std::string const language = R"({"language": "english"})";
    velmor_test::Handle analyzer(nox_api_get_analyzer(engine.get(), language.c_str(), language.size(), &error));
    ASSERT_NE(analyzer.get(), nullptr) << velmor_test::message_of(error);
    std::string const text = "The dog barks.";
    velmor_test::Handle result(nox_api_analyze_document(analyzer.get(), text.c_str(), text.size(), "{}", 2, &error));
    ASSERT_NE(result.get(), nullptr) << velmor_test::message_of(error);
    nox::Blackboard& document = *get_blackboard(result.get());
    ASSERT_EQ(document.sentence_index.size(), 1U);
    auto const tokens = velmor_test::tokens_in(*document.sentence_index[0].second.sentence);
    ASSERT_GE(tokens.size(), 3U);

    // "The dog": a determiner and a noun.
    struct Case {
        char const* uri;
        char const* pos;
        bool kept;
    };
    // The span has the tags Det and Nn. E2 passes because its adjective part may occur zero times,
    // E3 fails because it leaves out the determiner, and E4 because the second tag is wrong.
    for (Case const& c : std::vector<Case>{
             {"E1", "Det Nn", true}, {"E2", "/Det(Adj)*Nn/", true}, {"E3", "/Nn/", false}, {"E4", "Det V", false}}) {
        nox::Concept* added =
            (*document.concept_collector)(tokens[0], tokens[2], c.uri, std::string("@pos=") + c.pos, nullptr, "1:1");
        ASSERT_NE(added, nullptr) << c.uri;
        EXPECT_EQ(added->is_deleted(), !c.kept) << c.pos;
    }
}

namespace {

// "key=text" of every entry, in list order.
std::vector<std::string> listed(nox::Attributes const& attributes)
{
    std::vector<std::string> found;
    for (nox::AttributeEntry const& entry : attributes) {
        found.push_back(entry.first + "=" + nox::to_string(entry.second));
    }
    return found;
}

} // namespace

TEST(ConceptAttributeLists, TakingTheEntriesGivesWhatCopyingThemGives)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The lists include repeated keys, repeated pairs, unsorted keys and names with a special
    // meaning elsewhere, such as pos and inherit. These are the inputs where merging by copy and
    // by move could drift apart in order or in dropped duplicates.
    std::vector<Pairs> const lists{
        {},
        {{"a", "1"}},
        {{"a", "1"}, {"b", "2"}, {"c", "3"}},
        {{"kind", "pair"}, {"weight", "2"}, {"source", "bench"}},
        {{"b", "2"}, {"a", "1"}, {"b", "1"}, {"a", "1"}, {"b", "2"}, {"a", "0"}},
        {{"pos", "/Nn.*/"}, {"inherit", "true"}, {"z", "last"}, {"_private", "x"}, {"Z", "upper"}},
        {{"x", ""}, {"x", ""}, {"", "empty key"}, {"x", "y"}},
    };
    for (Pairs const& pairs : lists) {
        nox::Attributes given;
        for (auto const& [key, text] : pairs) {
            // The entries are appended to the container directly, so order and duplicates reach
            // the tested function as written above.
            given.entries.emplace_back(key, text);
        }
        for (bool const with_block : {false, true}) {
            nox::Concept copied("C", 0, 1);
            nox::Concept taken("C", 0, 1);
            if (with_block) {
                copied.attributes.shared = std::make_shared<nox::Attributes>();
                taken.attributes.shared = std::make_shared<nox::Attributes>();
            }
            nox::add_concept_attributes(&copied, given);
            // The list is consumed by the move, so each round works on a copy; given is needed
            // again for the round with a shared block.
            nox::Attributes consumed = given;
            nox::add_concept_attributes(&taken, std::move(consumed));
            EXPECT_EQ(listed(taken.attributes.own), listed(copied.attributes.own)) << pairs.size() << with_block;
            if (with_block) {
                EXPECT_EQ(listed(*taken.attributes.shared), listed(*copied.attributes.shared)) << pairs.size();
            }
        }
    }
}

TEST(ConceptCollector, ARunOfManyConceptsAtOneSpanKeepsItsLayout)
{
    // Past a few dozen concepts at one place the collector finds its way
    // through an index of the run instead of walking it: the outcome is the
    // same for a short run and a long one.
    for (int const names : {3, 40}) {
        // The trace prints the number of names with a failure, which tells whether the short run
        // or the long one broke.
        SCOPED_TRACE(names);
        CollectorDocument d;
        std::vector<nox::Concept*> first;
        for (int i = 0; i < names; ++i) {
            first.push_back(d.add(1, 3, "N" + std::to_string(i)));
        }
        for (int i = 0; i < names; ++i) {
            EXPECT_EQ(d.add(1, 3, "N" + std::to_string(i)), first[i]) << i << ": the same concept again";
        }
        EXPECT_EQ(d.add(1, 2, "N1"), nullptr) << "a longer one of the name stands there";
        d.add(1, 4, "Long");
        nox::Concept* longer = d.add(1, 4, "N1");
        d.add(1, 2, "Short");
        // Long and the later N1 share 3 to 11 and lead the run. The loop counts down because newer
        // concepts of equal span stand in front of older ones. The old N1 is swallowed by its
        // longer namesake but stays listed as deleted, and Short closes the run.
        std::vector<std::string> expected{"Long:3-11", "N1:3-11"};
        for (int i = names - 1; i >= 0; --i) {
            expected.push_back("N" + std::to_string(i) + ":3-8" + (i == 1 ? " deleted" : ""));
        }
        expected.push_back("Short:3-5");
        std::vector<std::string> laid_out;
        for (nox::Concept const* concept_ : d.concepts("")) {
            if (concept_->uri != "Sentence") {
                laid_out.push_back(concept_->uri + ":" + std::to_string(concept_->begin) + "-" +
                                   std::to_string(concept_->end) + (concept_->is_deleted() ? " deleted" : ""));
            }
        }
        EXPECT_EQ(laid_out, expected);
        ASSERT_NE(longer, nullptr);
        EXPECT_FALSE(longer->is_deleted());

        // Intermediate concepts destroyed by the domain's clean-up leave
        // nothing behind for the next insertions at the place.
        for (int i = 0; i < names; ++i) {
            // These go to another place, characters 6 to 8, and make it crowded as well. The
            // clean-up then destroys them, so an index still holding them would lead the following
            // insertions to freed concepts.
            d.add(2, 3, "$I" + std::to_string(i));
        }
        nox::remove_intermediate_and_deleted_concepts(d.document);
        for (int i = 0; i < names; ++i) {
            ASSERT_NE(d.add(2, 3, "$J" + std::to_string(i)), nullptr);
        }
        EXPECT_EQ(d.concepts("$I").size(), 0U);
        EXPECT_EQ(d.concepts("$J").size(), static_cast<std::size_t>(names));
    }

    // The concept whose insertion finds the run long enough to index stands
    // behind the longer ones: it is found again all the same.
    CollectorDocument d;
    // This puts 33 concepts of 3 to 11 in front of Q, which is shorter and so belongs behind them.
    // If the index missed the concept that was being inserted while it was built, the second Q
    // would become a duplicate instead of an update.
    for (int i = 0; i <= 32; ++i) {
        d.add(1, 4, "L" + std::to_string(i));
    }
    nox::Concept* shorter = d.add(1, 3, "Q");
    EXPECT_EQ(d.add(1, 3, "Q"), shorter);
    EXPECT_EQ(d.concepts("Q").size(), 1U);
}
