// Domains and filters together through the C calls: the file name of a
// loaded domain, and a filter applied between two domain runs.

#include "support/c_api_fixture.hpp"
#include "support/domain_sources.hpp"

#include "nox_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// "dog walks Paris" in the test language and a domain that marks "dog" and
// "Paris".
struct DomainRun : testing::Test {
    // Members are destroyed in reverse order: the result and the domain go before the analyzer and
    // the engine they were made with, and the compiled sources go last.
    velmor_test::DomainSources sources;
    Handle engine{velmor_test::make_engine()};
    Handle analyzer{velmor_test::make_analyzer(engine.get())};
    Handle domain;
    Handle result;

    // The order is fixed: the domain must be compiled before it can be loaded. A failed ASSERT
    // here keeps the test body from running, so the tests may use both handles without checking
    // them.
    void SetUp() override
    {
        sources.add("rules.qel", "rule:{ <\"dog\"> } = Animal;\nrule:{ <\"Paris\"> } = Place;\n").compile();
        nox_exception error = no_error();
        std::string const name = sources.dom().string();
        domain.reset(nox_api_load_domain(engine.get(), name.c_str(), nullptr, 0, &error));
        ASSERT_NE(domain.get(), nullptr) << message_of(error);
        std::string const text = "dog walks Paris";
        result.reset(nox_api_analyze_document(analyzer.get(), text.data(), text.size(), nullptr, 0, &error));
        ASSERT_NE(result.get(), nullptr) << message_of(error);
    }

    // The call answers the very handle it was given. The marks land in the fixture's result, where
    // reported() reads them.
    void process() const
    {
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_domain_process(domain.get(), result.get(), &error), result.get()) << message_of(error);
    }

    std::vector<std::string> reported() const { return velmor_test::reported_concepts(result.get()); }
};

TEST_F(DomainRun, AFilteredConceptComesBackAfterALaterRun)
{
    process();
    // Neither rule defines Sentence, so it does not come from the domain's own concepts.
    EXPECT_EQ(reported(), (std::vector<std::string>{"Sentence", "Animal", "Place"}));
    nox_exception error = no_error();
    // The 5 is the length of "Place", the one concept that remains reported after the filter.
    Handle filter(nox_api_create_filter("Place", 5, &error));
    ASSERT_NE(filter.get(), nullptr) << message_of(error);
    EXPECT_EQ(nox_api_filter_process(filter.get(), result.get(), &error), result.get()) << message_of(error);
    EXPECT_EQ(reported(), (std::vector<std::string>{"Place"}));
    // The same result is processed again without a new analysis. All three concepts return,
    // Sentence included, so filtering does not remove them for good.
    process();
    EXPECT_EQ(reported(), (std::vector<std::string>{"Sentence", "Animal", "Place"}))
        << "the domain marks its concepts again";
}

TEST_F(DomainRun, FileNameInTheSizeForm)
{
    std::string const expected = sources.dom().string();
    struct Case {
        char const* what;
        std::size_t capacity;
        int answer;
        std::string buffer; // what the buffer holds up to its NUL
    };
    // The capacity does not count the NUL: a length equal to the name's succeeds, and the
    // terminator lands one byte behind it. A caller's buffer therefore needs the name's length
    // plus one.
    Case const cases[] = {
        {"room to spare", expected.size() + 5, 1, expected},
        {"exactly the name", expected.size(), 1, expected},
        {"one byte short", expected.size() - 1, 0, "untouched"},
        {"none", 0, 0, "untouched"},
    };
    for (Case const& c : cases) {
        // The eight spare bytes hold that terminator and leave room for the placeholder text.
        std::vector<char> buffer(expected.size() + 8, '\0');
        std::strcpy(buffer.data(), "untouched");
        size_t length = c.capacity;
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_domain_filename(domain.get(), buffer.data(), &length, &error), c.answer) << c.what;
        EXPECT_EQ(error.code, 0) << c.what << ": " << message_of(error);
        // The full length is set in every row, granted or refused, so a caller can size its buffer
        // after one failed try.
        EXPECT_EQ(length, expected.size()) << c.what;
        EXPECT_EQ(std::string(buffer.data()), c.buffer) << c.what;
    }
    // The result handle is a live object of another kind and gets the same code and message as a
    // null handle. A missing length has its own code, 4, and its message is not compared.
    struct Refused {
        char const* what;
        nox_object* domain;
        size_t* length;
        int code;
    };
    size_t length = 64;
    char buffer[64];
    for (Refused const& r :
         {Refused{"result handle", result.get(), &length, 1}, Refused{"no handle", nullptr, &length, 1},
          Refused{"no length", domain.get(), nullptr, 4}}) {
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_domain_filename(r.domain, buffer, r.length, &error), 0) << r.what;
        EXPECT_EQ(error.code, r.code) << r.what;
        if (r.code == 1) {
            EXPECT_EQ(message_of(error), "Domain has not been initialized.") << r.what;
        }
    }
}

} // namespace
