// Function concepts as the collector makes them: every rule's call at a span
// is a concept of its own that runs once with its own arguments, a concept a
// function adds runs its definition's calls as any other, and a call made
// again at its span while it runs is the one already made (so that a cycle of
// calls through the concepts at a span ends).

#include "document/blackboard.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/domain_facade.hpp"
#include "support/applied_domain.hpp"
#include "support/collector_document.hpp"
#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;
using velmor_test::CollectorDocument;

// A concept over tokens [first, last] (inclusive), placed by hand.
nox::Concept* place(CollectorDocument& d, int first, int last, std::string const& uri)
{
    return velmor_test::mark_concept(*d.sentence, d.tokens[first], d.tokens[last], uri);
}

// The concepts named `uri` that are not deleted.
std::size_t alive(CollectorDocument const& d, std::string const& uri)
{
    std::size_t count = 0;
    for (nox::Concept const* concept_ : d.concepts(uri)) {
        count += concept_->uri == uri && !concept_->is_deleted() ? 1 : 0;
    }
    return count;
}

// The concepts named `uri` of an applied domain's sentences, deleted ones
// included.
std::vector<nox::Concept const*> named(velmor_test::AppliedDomain const& d, std::string const& uri)
{
    std::vector<nox::Concept const*> found;
    for (nox::Sentence const* sentence : d.sentences()) {
        for (nox::Annotation const* at = sentence->annotations.head; at != nullptr; at = at->next) {
            if (at->type == nox::annotation_concept && static_cast<nox::Concept const*>(at)->uri == uri) {
                found.push_back(static_cast<nox::Concept const*>(at));
            }
        }
    }
    return found;
}

// One call of a function at a span, made by `rule`.
struct Call {
    int first, last;
    char const* uri;
    char const* attributes;
    char const* rule;
};

TEST(FunctionCalls, CallsOfOneFunctionAtOneSpanStayApart)
{
    struct Case {
        char const* name;
        std::vector<char const*> placed; // concepts over tokens 0..1 before the calls
        std::vector<Call> calls;
        std::vector<std::pair<char const*, std::size_t>> alive_after;
        json metadata;
    };
    std::vector<Case> const cases{
        {"two deletes: each its own concept",
         {"City", "Town"},
         {{0, 2, "qel::delete", "@concept=City", "1:1"}, {0, 2, "qel::delete", "@concept=Town", "2:1"}},
         {{"City", 0}, {"Town", 0}},
         json()},
        {"two memento tests: each adds its concept",
         {},
         {{0, 1, "qel::set_memento", "@colour=red;size=big", "1:1"},
          {1, 2, "qel::has_memento", "@concept=Red;colour=red", "2:1"},
          {1, 2, "qel::has_memento", "@concept=Big;size=big", "3:1"}},
         {{"Red", 1}, {"Big", 1}},
         json()},
        {"two push_att calls: both push",
         {"Person", "Employee", "Manager"},
         {{0, 2, "qel::push_att", "@from=Person;to=Employee", "1:1"},
          {0, 2, "qel::push_att", "@from=Person;to=Manager", "2:1"}},
         {},
         json()},
        {"two set_metadata calls: each publishes its own arguments once",
         {},
         {{0, 2, "qel::set_metadata", "@a=1", "1:1"}, {0, 2, "qel::set_metadata", "@b=2", "2:1"}},
         {},
         json{{"a", {"1"}}, {"b", {"2"}}}},
        {"the same rule's call again at the span runs once",
         {},
         {{0, 2, "qel::set_metadata", "@a=1", "1:1"}, {0, 2, "qel::set_metadata", "@a=1", "1:1"}},
         {},
         json{{"a", {"1"}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CollectorDocument d;
        for (char const* uri : c.placed) {
            nox::Concept* made = place(d, 0, 1, uri);
            if (std::string(uri) == "Person") {
                made->add("gender", "f", nox::ConceptAttributeStoreType::own);
            }
        }
        std::vector<nox::Concept*> made;
        for (Call const& call : c.calls) {
            made.push_back(d.add(call.first, call.last, call.uri, call.attributes, nullptr, call.rule));
            ASSERT_NE(made.back(), nullptr);
        }
        nox::apply_delayed_functions(d.document);
        for (auto const& [uri, count] : c.alive_after) {
            EXPECT_EQ(alive(d, uri), count) << uri;
        }
        if (c.calls.front().uri == std::string("qel::push_att")) {
            for (char const* receiver : {"Employee", "Manager"}) {
                ASSERT_EQ(d.concepts(receiver).size(), 1U);
                EXPECT_EQ(d.concepts(receiver).front()->get_attribute("gender"), "f") << receiver;
            }
        }
        if (!c.metadata.is_null()) {
            ASSERT_NE(d.document.metadata, nullptr);
            EXPECT_EQ(*d.document.metadata, c.metadata);
        }
        bool const repeated = c.calls.size() == 2 && std::string(c.calls[0].rule) == c.calls[1].rule &&
                              std::string(c.calls[0].attributes) == c.calls[1].attributes;
        EXPECT_EQ(made.front() == made.back(), repeated) << "a concept per call, the same for the same call";
    }
}

// An 8-byte text whose std::hash is `target`, for the standard library
// whose string hash is 64-bit MurmurHash2 with its seed (each step of an
// 8-byte input's hash can be undone); empty when the library hashes
// otherwise.
std::string text_hashed_to(std::size_t target)
{
    if (sizeof(std::size_t) != 8) {
        return {};
    }
    std::uint64_t const mul = (std::uint64_t{0xc6a4a793U} << 32U) + 0x5bd1e995U;
    std::uint64_t inverse = mul; // Newton's steps: mul * inverse == 1 (mod 2^64)
    for (int step = 0; step < 6; ++step) {
        inverse *= 2 - mul * inverse;
    }
    auto const shift_mix = [](std::uint64_t v) { return v ^ (v >> 47U); }; // its own inverse
    std::uint64_t const start = std::uint64_t{0xc70f6907U} ^ (8 * mul);
    std::uint64_t const mixed = shift_mix(shift_mix(target) * inverse);
    std::uint64_t const data = (mixed * inverse) ^ start;
    std::uint64_t const word = shift_mix(data * inverse) * inverse;
    std::string text(8, '\0');
    std::memcpy(text.data(), &word, 8);
    return std::hash<std::string>()(text) == target ? text : std::string();
}

TEST(FunctionCalls, CallsWhoseKeysShareAHashStayApart)
{
    // Two rules whose ids hash alike make the same call at one span: each
    // runs, as calls of rules whose ids hash apart do.
    std::string const rule = "1:1";
    std::string const twin = text_hashed_to(std::hash<std::string>()(rule));
    if (twin.empty()) {
        GTEST_SKIP() << "the standard library's string hash is not the one this test undoes";
    }
    ASSERT_NE(twin, rule);
    CollectorDocument d;
    d.domain("/a/first.dom");
    nox::Concept* const first = d.add(0, 2, "qel::set_metadata", "@a=1", nullptr, rule);
    nox::Concept* const second = d.add(0, 2, "qel::set_metadata", "@a=1", nullptr, twin);
    nox::apply_delayed_functions(d.document);
    EXPECT_NE(first, second);
    ASSERT_NE(d.document.metadata, nullptr);
    EXPECT_EQ(*d.document.metadata, json({{"a", {"1", "1"}}}));
    d.document.current_domain.reset();
}

TEST(FunctionCalls, AFailedCallLeavesALaterDomainsCallAlone)
{
    CollectorDocument d;
    d.domain("/a/first.dom");
    EXPECT_ANY_THROW(d.add(0, 2, "qel::rewrite", "@_tokens=\"not json\"", nullptr, "1:1"));
    d.domain("/a/second.dom");
    nox::Concept* second = nullptr;
    EXPECT_NO_THROW(second = d.add(0, 2, "qel::rewrite", "@_tokens=\"[]\"", nullptr, "1:1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->get_attribute("_tokens"), "[]") << "its own arguments, not the failed call's";
}

// Storage handed to every allocation of OneSlot, whatever its type: a domain
// made after another was freed stands at the freed one's address, as the heap
// may place it.
struct Slot {
    alignas(64) static inline unsigned char storage[4096];
    static inline bool in_use = false;
};

template <typename T>
struct OneSlot {
    using value_type = T;
    OneSlot() = default;
    template <typename U>
    OneSlot(OneSlot<U> const&)
    {}
    T* allocate(std::size_t n)
    {
        if (Slot::in_use || n * sizeof(T) > sizeof(Slot::storage) || alignof(T) > 64) {
            throw std::bad_alloc();
        }
        Slot::in_use = true;
        return reinterpret_cast<T*>(Slot::storage);
    }
    void deallocate(T*, std::size_t) { Slot::in_use = false; }
    template <typename U>
    bool operator==(OneSlot<U> const&) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(OneSlot<U> const&) const
    {
        return false;
    }
};

TEST(FunctionCalls, ADomainMadeWhereAFreedOneStoodCallsItsOwnFunctions)
{
    CollectorDocument d;
    d.document.current_domain = std::allocate_shared<nox::DomainFacade>(OneSlot<nox::DomainFacade>(), "/a/first.dom");
    nox::Concept* const first = d.add(0, 2, "qel::set_metadata", "@a=1", nullptr, "1:1");
    nox::apply_delayed_functions(d.document);
    // Another domain's concept: the collector lets go of the first domain.
    d.domain("/a/second.dom");
    d.add(0, 1, "City");
    ASSERT_FALSE(Slot::in_use) << "the first domain is still held";
    d.document.current_domain = std::allocate_shared<nox::DomainFacade>(OneSlot<nox::DomainFacade>(), "/a/third.dom");
    nox::Concept* const third = d.add(0, 2, "qel::set_metadata", "@a=1", nullptr, "1:1");
    nox::apply_delayed_functions(d.document);
    EXPECT_NE(third, first) << "the third domain's call is not the first domain's";
    ASSERT_NE(d.document.metadata, nullptr);
    EXPECT_EQ(*d.document.metadata, json({{"a", {"1", "1"}}}));
    d.document.current_domain.reset();
}

TEST(FunctionCalls, TheConceptAFunctionAddsRunsItsDefinitionsCalls)
{
    // RedThing is added by qel::has_memento, while that function runs.
    std::string const rules = "rule:{ <\"red\"> } = qel::set_memento@(colour=\"red\");\n"
                              "rule:{ <\"car\"> } = Vehicle@(kind=\"car\");\n"
                              "rule:{ <\"car\"> } = qel::has_memento@(concept=\"RedThing\", colour=\"red\");\n";
    struct Case {
        char const* trigger;
        char const* function;              // the function concept the definition makes
        std::vector<std::string> concepts; // the others left, after the queued calls
        char const* kind;                  // the kinds Vehicle keeps
        json metadata;
    };
    std::vector<Case> const cases{
        // With an attribute, the filter removes the attribute's values.
        {"qel::filter@(concept=\"Vehicle\", kind=\"car\")", "qel::filter", {"RedThing:car", "Vehicle:car"}, "", json()},
        {"qel::delete@(concept=\"Vehicle\")", "qel::delete", {"RedThing:car"}, nullptr, json()},
        {"qel::set_metadata@(colour=\"red\")",
         "qel::set_metadata",
         {"RedThing:car", "Vehicle:car"},
         "car",
         json{{"colour", {"red"}}}},
        // A plug-in call is queued (no plug-in answers it here).
        {"::x::m::f", "::x::m::f", {"RedThing:car", "Vehicle:car"}, "car", json()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.trigger);
        velmor_test::AppliedDomain d(rules + "on RedThing :{ triggers=" + c.trigger + " };\n");
        d.lay_out({"The red car stopped ."});
        ASSERT_NO_THROW(d.run());
        nox::apply_delayed_functions(d.document());
        EXPECT_NE(d.find(c.function), nullptr) << "the definition's call was made";
        std::vector<std::string> found;
        for (std::string const& made : d.concepts()) {
            if (made.rfind("qel::", 0) != 0 && made.rfind("::", 0) != 0) {
                found.push_back(made);
            }
        }
        EXPECT_EQ(found, c.concepts);
        if (c.kind != nullptr) {
            ASSERT_NE(d.find("Vehicle"), nullptr);
            EXPECT_EQ(d.find("Vehicle")->get_attribute("kind"), c.kind);
        }
        if (!c.metadata.is_null()) {
            ASSERT_NE(d.document().metadata, nullptr);
            EXPECT_EQ(*d.document().metadata, c.metadata);
        }
    }
}

TEST(FunctionCalls, ACycleOfCallsThroughConceptsAtTheSpanEnds)
{
    // A definition's call adds, at its own span, a concept that is already
    // there (or the call that is adding it runs again): the concept is
    // updated without running its definitions, and the call already made
    // there is not made a second time, so the cycle ends. The calls with
    // other arguments each run once.
    struct Case {
        char const* name;
        char const* definitions;
        std::vector<std::string> concepts; // all but the function concepts
    };
    std::string const rules = "rule:{ <\"red\"> } = qel::set_memento@(colour=\"red\");\n"
                              "rule:{ <\"car\"> } = Aa;\n"
                              "on Aa :{ triggers=qel::has_memento@(concept=\"Bb\", colour=\"red\") };\n";
    std::vector<Case> const cases{
        {"a cycle through another concept back to the call adding Bb",
         "on Bb :{ triggers=qel::has_memento@(concept=\"Cc\", colour=\"red\") };\n"
         "on Cc :{ triggers=qel::has_memento@(concept=\"Bb\", colour=\"red\") };\n",
         {"Cc:car", "Bb:car", "Aa:car"}},
        {"the inner call with one argument more",
         "on Bb :{ triggers=qel::has_memento@(concept=\"Cc\", colour=\"red\") };\n"
         "on Cc :{ triggers=qel::has_memento@(concept=\"Bb\", colour=\"red\", extra=\"1\") };\n",
         {"Cc:car", "Bb:car", "Aa:car"}},
        {"the concept's own definition making the call adding it",
         "on Bb :{ triggers=[qel::has_memento@(concept=\"Cc\", colour=\"red\"), "
         "qel::has_memento@(concept=\"Bb\", colour=\"red\")] };\n",
         {"Cc:car", "Bb:car", "Aa:car"}},
        {"two concepts each adding the other",
         "on Bb :{ triggers=qel::has_memento@(concept=\"Aa\", colour=\"red\") };\n",
         {"Bb:car", "Aa:car"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        velmor_test::AppliedDomain d(rules + c.definitions);
        d.lay_out({"The red car stopped ."});
        ASSERT_NO_THROW(d.run());
        std::vector<std::string> found;
        std::size_t calls = 0;
        for (std::string const& made : d.concepts()) {
            if (made.rfind("qel::has_memento:", 0) == 0) {
                ++calls;
            } else if (made.rfind("qel::", 0) != 0) {
                found.push_back(made);
            }
        }
        EXPECT_EQ(found, c.concepts);
        std::set<std::string> distinct;
        for (nox::Concept const* concept_ : named(d, "qel::has_memento")) {
            std::string const key = concept_->get_attribute("concept") + "/" + concept_->get_attribute("extra");
            EXPECT_TRUE(distinct.insert(key).second) << "one call made twice: " << key;
        }
        EXPECT_EQ(distinct.size(), calls);
    }
}

TEST(FunctionCalls, AFunctionNeverAddsAFunctionConcept)
{
    // has_memento adding its own name over its own span called itself until
    // the stack ran out.
    for (char const* uri : {"qel::has_memento", "qel::set_memento", "::plugin::module::function"}) {
        SCOPED_TRACE(uri);
        CollectorDocument d;
        d.add(0, 1, "qel::set_memento", "@colour=red", nullptr, "1:1");
        std::string const message = velmor_test::exception_text([&] {
            d.add(1, 2, "qel::has_memento", std::string("@colour=red;concept=\"") + uri + "\"", nullptr, "7:3");
        });
        EXPECT_NE(message.find(uri), std::string::npos) << message;
        EXPECT_NE(message.find("[rule 7:3]"), std::string::npos) << message;
    }
}

} // namespace VELMOR_TEST_FILE_ID
