// Function concepts as the collector makes them: every rule's call at a span
// is a concept of its own that runs once with its own arguments, and no
// function adds a function concept (which would call itself without end).

#include "document/blackboard.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/domain_facade.hpp"
#include "support/collector_document.hpp"
#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <new>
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
