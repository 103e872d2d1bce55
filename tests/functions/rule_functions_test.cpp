// The rule-function dispatcher and the document's queue of delayed calls.

#include "functions/rule_functions.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "functions/memento.hpp"
#include "support/document_fixture.hpp"
#include "support/exception_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using velmor_test::AnalysedDocument;

namespace {

// A document has no queue until something needs one, so a null pointer counts as zero calls.
std::size_t queued(nox::Blackboard const& document)
{
    return document.delayed_functions == nullptr ? 0 : document.delayed_functions->size();
}

// The context keeps the concept's address, not a copy. A concept whose call is queued must
// therefore outlive the run, which is why the tests hold them as locals.
nox::runtime::Context context_for(nox::Blackboard& document, nox::Concept& concept_)
{
    return nox::runtime::Context(&document, nullptr, &concept_, nullptr);
}

// Records the names of the calls it runs.
struct Journal {
    std::vector<std::string> order;

    // The returned function captures this journal by address, so the journal must stay in place
    // for as long as a queued copy of the function can run. The empty result stands for a call
    // that yields no text.
    nox::RuleFunction recorder()
    {
        return [this](nox::runtime::Context const& context) {
            order.push_back(context.name);
            return std::string();
        };
    }
};

} // namespace

TEST(RuleFunctions, FunctionNames)
{
    struct Case {
        char const* name;
        bool function;
    };
    // Only the form of the name counts, not whether such a function exists: "qel::anything" passes
    // although the table lacks it, and "::" passes with nothing after it. One colon is not enough.
    for (Case const& c : std::vector<Case>{{"qel::filter", true},
                                           {"qel::anything", true},
                                           {"::python::module::f", true},
                                           {"::", true},
                                           {"qel:filter", false},
                                           {"Person", false},
                                           {":x", false},
                                           {"", false}}) {
        EXPECT_EQ(nox::is_function(c.name), c.function) << c.name;
    }
}

TEST(RuleFunctions, TableHoldsTheElevenBuiltIns)
{
    using nox::execution_time;
    // The vectors are compared element by element, so this list must follow the table's iteration
    // order, which is by name. A new built-in goes in at its alphabetical place, with its
    // execution time.
    std::vector<std::pair<std::string, execution_time>> const expected{
        {"qel::anaphora", execution_time::delayed},
        {"qel::delete", execution_time::immediate},
        {"qel::filter", execution_time::immediate},
        {"qel::has_memento", execution_time::immediate},
        {"qel::inherit", execution_time::delayed},
        {"qel::push_att", execution_time::delayed},
        {"qel::resolve_date", execution_time::delayed},
        {"qel::rewrite", execution_time::immediate},
        {"qel::set_document_date", execution_time::immediate},
        {"qel::set_memento", execution_time::immediate},
        {"qel::set_metadata", execution_time::delayed},
    };
    std::vector<std::pair<std::string, execution_time>> actual;
    for (auto const& [name, entry] : nox::rule_function_table) {
        actual.emplace_back(name, entry.first);
        // The comparison below sees only names and times, so an entry without a callable has to be
        // caught here.
        EXPECT_TRUE(static_cast<bool>(entry.second)) << name;
    }
    EXPECT_EQ(actual, expected);
}

TEST(RuleFunctions, TheBuiltInsRun)
{
    // Without a function concept they have nothing to act on. (Anaphora
    // resolution comes with the anaphora pass.)
    AnalysedDocument analysed;
    nox::runtime::Context const bare(analysed.document.get());
    for (auto const& [name, entry] : nox::rule_function_table) {
        // The helper returns a fixed text when no nox::Exception was thrown, and the check below
        // looks for that text. The anaphora entry is called too, but its outcome is left open.
        std::string const message = velmor_test::exception_text([&] { entry.second(bare); });
        if (name != "qel::anaphora") {
            EXPECT_EQ(message, "<no nox::Exception>") << name;
        }
    }
}

TEST(RuleFunctions, DelayedAndPluginCallsAreQueuedUnknownOnesIgnored)
{
    AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    nox::Concept push("qel::push_att", 0, 3);
    nox::Concept plugin("::x::m::f", 4, 7);
    nox::Concept unknown("qel::no_such_function", 0, 3);
    nox::Concept concept_("Person", 0, 3);

    // The first name has the form of a function but no table entry; the second does not even have
    // the form. Neither may throw or leave a queue entry.
    nox::apply_function(document, context_for(document, unknown));
    nox::apply_function(document, context_for(document, concept_));
    EXPECT_EQ(queued(document), 0U) << "no effect, no message";

    nox::apply_function(document, context_for(document, push));
    nox::apply_function(document, context_for(document, plugin));
    ASSERT_EQ(queued(document), 2U);
    // Each queue entry pairs a function with its context. Comparing addresses shows that the
    // context still points to the caller's concept.
    EXPECT_EQ(document.delayed_functions->calls()[0].second.concept, &push);
    EXPECT_EQ(document.delayed_functions->calls()[1].second.name, "::x::m::f");
}

TEST(RuleFunctions, ImmediateCallsRunAtOnce)
{
    // A filter call with any suffix reaches the filter handler: alone in its
    // span, the function concept is the one deleted and filtered.
    AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    for (char const* name : {"qel::filter", "qel::filter12345", "qel::delete"}) {
        // A new concept for each name, since the flags set by one call would otherwise hide a
        // later call that does nothing.
        nox::Concept function(name, 0, 3);
        function.add("concept", "X", nox::ConceptAttributeStoreType::own);
        nox::apply_function(document, context_for(document, function));
        // 9 is 1001 in binary: bits 0 and 3 are set, and a further flag would fail the test.
        EXPECT_EQ(function.flags.to_ulong(), 9UL) << name;
        EXPECT_EQ(queued(document), 0U) << name;
    }
    nox::Concept remember("qel::set_memento", 4, 7);
    remember.add("colour", "red", nox::ConceptAttributeStoreType::own);
    nox::apply_function(document, context_for(document, remember));
    ASSERT_NE(document.memento_store, nullptr);
    // 4 is where the function concept starts, so the memento is found at the position of the call
    // that set it.
    EXPECT_TRUE(document.memento_store->has("colour", "red", 4));
    EXPECT_EQ(queued(document), 0U);
}

TEST(RuleFunctions, DelayedCallsRunInPositionOrderAndEmptyTheQueue)
{
    AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    nox::apply_delayed_functions(document); // no queue yet: nothing
    nox::Concept a("A", 3, 20);
    nox::Concept b("B", 5, 12);
    nox::Concept c("C", 5, 9);
    nox::Concept c2("C2", 5, 9);
    Journal journal;
    std::vector<std::string>& order = journal.order;
    nox::RuleFunction const record = journal.recorder();
    document.delayed_functions = std::make_shared<nox::runtime::DelayedFunctions>();
    // Pushed as B, C, A, C2 to differ from the expected order. A starts at 3 and comes first. The
    // others start at 5, so their ends decide: C and C2 end at 9, before B at 12. Between C and C2
    // only a stable sort keeps the pushed order.
    for (nox::Concept* concept_ : {&b, &c, &a, &c2}) {
        document.delayed_functions->push(record, context_for(document, *concept_));
    }
    nox::apply_delayed_functions(document);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "C2", "B"})) << "equal spans keep their queued order";
    EXPECT_EQ(queued(document), 0U);

    // A second run on the emptied queue must do nothing; a call left behind would show up in the
    // cleared journal.
    order.clear();
    nox::apply_delayed_functions(document);
    EXPECT_TRUE(order.empty());
}

TEST(RuleFunctions, CallsQueuedDuringARunRunAfterIt)
{
    // A call queueing calls (as a plug-in adding a concept whose definition
    // calls a function does): they run after the calls queued before them,
    // in position order, and then the calls they queue in turn.
    AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    nox::Concept first("First", 0, 3);
    nox::Concept second("Second", 4, 7);
    nox::Concept early("Early", 1, 2);
    nox::Concept late("Late", 8, 9);
    Journal journal;
    std::vector<std::string>& order = journal.order;
    nox::RuleFunction const record = journal.recorder();
    // Early lies at 1 to 2, before every other concept here. It still runs last, because position
    // order holds only among calls queued for the same round.
    auto queue_early = [&](nox::runtime::Context const& context) {
        order.push_back(context.name);
        document.delayed_functions->push(record, context_for(document, early));
        return std::string();
    };
    // A hundred pushes make a growing container such as a vector move its elements, so a run that
    // kept references into the live queue would be left with dangling ones.
    auto requeue = [&](nox::runtime::Context const& context) {
        order.push_back(context.name);
        // Grows the queue while it runs.
        for (int n = 0; n < 100; ++n) {
            // Only the first of the hundred queues a further call. All of them carry the same
            // concept, so each is journalled as "Late" and their equal spans keep the pushed
            // order.
            document.delayed_functions->push(n == 0 ? nox::RuleFunction(queue_early) : record,
                                             context_for(document, late));
        }
        return std::string();
    };
    document.delayed_functions = std::make_shared<nox::runtime::DelayedFunctions>();
    document.delayed_functions->push(requeue, context_for(document, first));
    document.delayed_functions->push(record, context_for(document, second));
    nox::apply_delayed_functions(document);
    // Round one runs First and Second, round two the hundred Late calls, round three Early.
    // Sorting new calls into the running round would put Early before Second.
    std::vector<std::string> expected{"First", "Second"};
    expected.insert(expected.end(), 100, "Late");
    expected.emplace_back("Early");
    EXPECT_EQ(order, expected);
    EXPECT_EQ(queued(document), 0U);
}

TEST(RuleFunctions, CallsQueueingCallsWithoutEndAreRefused)
{
    AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    nox::Concept self("qel::again", 0, 3);
    std::size_t runs = 0;
    std::size_t const limit = 70;
    // The function captures itself by reference, so it needs a name and must outlive the queued
    // copies. The run that brings the count to 70 queues nothing more, so the test would end even
    // if the depth were not limited.
    nox::RuleFunction again = [&](nox::runtime::Context const& context) {
        if (++runs < limit) {
            document.delayed_functions->push(again, context);
        }
        return std::string();
    };
    document.delayed_functions = std::make_shared<nox::runtime::DelayedFunctions>();
    nox::runtime::Context context = context_for(document, self);
    // The rule id is set by hand so that the error message has a rule to name.
    context.rule_id = "3:4";
    document.delayed_functions->push(again, context);
    std::string const message = velmor_test::exception_text([&] { nox::apply_delayed_functions(document); });
    EXPECT_NE(message.find("64 rounds deep (at 'qel::again')"), std::string::npos) << message;
    EXPECT_NE(message.find("[rule 3:4]"), std::string::npos) << message;
    // Each round holds one call, so 64 rounds make 64 runs. The last of them still queued a
    // successor, which is dropped with the error instead of waiting for the next run.
    EXPECT_EQ(runs, 64U);
    EXPECT_EQ(queued(document), 0U) << "nothing left to repeat";

    // A chain that ends within the limit runs to its end.
    runs = limit - 15; // 15 rounds to go
    // The count starts at 55, so runs 56 to 70 follow and the last one queues nothing. The rounds
    // are counted anew for each run of the queue; otherwise the 64 used above would refuse this
    // one at once.
    document.delayed_functions->push(again, context);
    ASSERT_NO_THROW(nox::apply_delayed_functions(document));
    EXPECT_EQ(runs, limit);
    EXPECT_EQ(queued(document), 0U);
}

TEST(RuleFunctions, AThrowingCallLeavesNothingToRepeat)
{
    AnalysedDocument analysed;
    nox::Blackboard& document = *analysed.document;
    nox::Concept first("First", 0, 3);
    nox::Concept second("Second", 4, 7);
    nox::Concept third("Third", 8, 9);
    Journal journal;
    std::vector<std::string>& order = journal.order;
    nox::RuleFunction const record = journal.recorder();
    // The return type is spelled out because a body that only throws would deduce void, which does
    // not fit a rule function.
    auto fail = [](nox::runtime::Context const&) -> std::string { throw std::runtime_error("broken call"); };
    document.delayed_functions = std::make_shared<nox::runtime::DelayedFunctions>();
    document.delayed_functions->push(record, context_for(document, first));
    document.delayed_functions->push(fail, context_for(document, second));
    document.delayed_functions->push(record, context_for(document, third));
    EXPECT_THROW(nox::apply_delayed_functions(document), std::runtime_error);
    EXPECT_EQ(order, (std::vector<std::string>{"First"}));
    // The third call was never reached, yet it is dropped too: an error discards the rest of the
    // run rather than keeping it for later.
    EXPECT_EQ(queued(document), 0U);
    nox::apply_delayed_functions(document);
    EXPECT_EQ(order, (std::vector<std::string>{"First"})) << "no call runs twice";
}

TEST(RuleFunctions, PositionOrderOfConcepts)
{
    struct Case {
        std::uint32_t lb, le, rb, re;
        bool less;
    };
    // The starts are compared first and the ends only when the starts are equal. Equal spans are
    // not less than each other, as a sort requires. In the last case 0x80000000 read as signed is
    // -2147483648 and so lies before 0; an unsigned comparison would give the opposite answer.
    for (Case const& c : std::vector<Case>{{3, 20, 5, 9, true},
                                           {5, 9, 5, 12, true},
                                           {5, 12, 5, 9, false},
                                           {5, 9, 5, 9, false},
                                           // signed 32-bit comparison
                                           {0x80000000U, 1, 0, 1, true}}) {
        nox::Concept left("L", c.lb, c.le);
        nox::Concept right("R", c.rb, c.re);
        EXPECT_EQ(left < right, c.less) << c.lb << ' ' << c.le << ' ' << c.rb << ' ' << c.re;
    }
}
