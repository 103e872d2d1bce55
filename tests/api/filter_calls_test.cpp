/*
 * Tests concept filters through the C calls: a list of names or expressions becomes a filter
 * handle, and applying it to a result narrows the concepts that result reports. The fixture builds
 * results from hand-written result JSON, so each test decides exactly which concept URIs exist.
 * Tests then compare the reported concepts with the ones still held inside the document, and watch
 * the kept result text, which a filter must empty because it would show the old selection. The
 * remaining tests cover refused input, a match that fails halfway, and the shared regex cache.
 */
#include "support/c_api_fixture.hpp"

#include "api/handles.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/regex_cache.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// One sentence "dog walks Paris" with concepts over it, read back from
// result JSON: every concept but "Sentence" comes back marked for import.
std::string result_json(std::vector<std::string> const& uris)
{
    // Each entry starts with a kind number, here 1 for the sentence, 2 for a concept and 3 for a
    // word, followed by begin and exclusive end. "dog" is 0-3, "walks" 4-9 and "Paris" 10-15, so
    // the sentence spans 0-15 and the requested concepts at 0-9 cover "dog walks".
    nlohmann::json sentence = nlohmann::json::array({1, 0, 15});
    nlohmann::json annotations = nlohmann::json::array();
    annotations.push_back(nlohmann::json::array({2, 0, 15, "Sentence", nlohmann::json::object()}));
    for (std::string const& uri : uris) {
        annotations.push_back(nlohmann::json::array({2, 0, 9, uri, nlohmann::json::object()}));
    }
    annotations.push_back(nlohmann::json::array({3, 0, 3, "dog", nlohmann::json::array(), nlohmann::json::array()}));
    annotations.push_back(nlohmann::json::array({3, 4, 9, "walks", nlohmann::json::array(), nlohmann::json::array()}));
    annotations.push_back(
        nlohmann::json::array({3, 10, 15, "Paris", nlohmann::json::array(), nlohmann::json::array()}));
    sentence.push_back(annotations);
    // The inner braces wrap the one sentence in an array, since the document holds a list of
    // sentences.
    return nlohmann::json{{"id", "f"}, {"language", "xx"}, {"sentences", {sentence}}}.dump();
}

struct FilterCalls : testing::Test {
    // The engine must stay declared before the analyzer: members are initialised in this order,
    // and the analyzer is made from the engine.
    Handle engine{velmor_test::make_engine()};
    Handle analyzer{velmor_test::make_analyzer(engine.get())};

    // The input_type option makes the analyzer take the text as a finished result instead of
    // prose. The caller has to put the returned handle into a Handle, which owns it.
    nox_object* read(std::vector<std::string> const& uris)
    {
        std::string const text = result_json(uris);
        std::string const options = R"({"input_type": "json"})";
        nox_exception error = no_error();
        nox_object* const result =
            nox_api_analyze_document(analyzer.get(), text.data(), text.size(), options.c_str(), options.size(), &error);
        EXPECT_EQ(error.code, 0) << message_of(error);
        return result;
    }

    static nox_object* make_filter(std::string const& names)
    {
        nox_exception error = no_error();
        nox_object* const filter = nox_api_create_filter(names.data(), names.size(), &error);
        EXPECT_EQ(error.code, 0) << names << ": " << message_of(error);
        return filter;
    }

    static std::string info(nox_object* filter)
    {
        nox_exception error = no_error();
        // Starting at 99 shows whether the call really stores a length: a filter without names
        // must bring it down to 0 to be read as "".
        size_t length = 99;
        char const* const text = nox_api_filter_info(filter, &length, &error);
        EXPECT_EQ(error.code, 0) << message_of(error);
        // A std::string must not be built from a null pointer, so a null answer becomes a visible
        // marker that fails the comparison.
        return text == nullptr ? "<null>" : std::string(text, length);
    }

    // The call answers the same handle it was given, so a filter works on the result in place. A
    // null filter may be passed too.
    static void apply(nox_object* filter, nox_object* result)
    {
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_filter_process(filter, result, &error), result);
        EXPECT_EQ(error.code, 0) << message_of(error);
    }

    static std::vector<std::string> reported(nox_object* result) { return velmor_test::reported_concepts(result); }

    // The concept URIs the internal result lists (every concept).
    static std::size_t internal_concepts(nox_object* result)
    {
        nox_exception error = no_error();
        size_t length = 0;
        char const* const text = nox_api_get_internal_result_json_buffer(result, &length, &error);
        EXPECT_NE(text, nullptr) << message_of(error);
        std::string const internal(text, length);
        std::size_t count = 0;
        // Concepts are counted by the text their entries start with. The number serves for
        // comparing the same document before and after a filter.
        for (std::size_t at = internal.find("[2,"); at != std::string::npos; at = internal.find("[2,", at + 1)) {
            ++count;
        }
        return count;
    }

    // Looks only in the first sentence, which is enough for the single-sentence documents made
    // here. The reference points into the live result, so it must not outlive the handle. An
    // unknown URI throws, which fails the test.
    static nox::Concept& concept_of(nox_object* result, char const* uri)
    {
        auto* const sentence = static_cast<nox::Sentence*>(get_blackboard(result)->annotations->head);
        for (auto* annotation : sentence->annotations) {
            if (annotation->type == nox::annotation_concept && static_cast<nox::Concept*>(annotation)->uri == uri) {
                return static_cast<nox::Concept&>(*annotation);
            }
        }
        throw std::out_of_range(uri);
    }
};

TEST_F(FilterCalls, NamesAreSplitAtBarOrElseAtComma)
{
    struct Case {
        char const* names;
        char const* info;
    };
    // Names come back in byte order, whatever order they were given in. A blank sorts before a
    // letter, so "a, b" yields the names "a" and " b" and is listed as " b|a".
    Case const cases[] = {
        {"b|a|b", "a|b"},   // ascending, no duplicates
        {"b,a,b", "a|b"},   // a comma list gives the same filter
        {"a,b|c", "a,b|c"}, // with a bar the commas stay inside names
        {"a, b", " b|a"},   // blanks stay part of the name
        {"", ""},           // no names
        {"/Ani.*/|Place", "/Ani.*/|Place"},
    };
    for (Case const& c : cases) {
        Handle filter(make_filter(c.names));
        ASSERT_NE(filter.get(), nullptr) << c.names;
        EXPECT_EQ(info(filter.get()), c.info) << c.names;
    }
}

TEST_F(FilterCalls, OnlyAcceptedConceptsAreReported)
{
    Handle result(read({"Animal", "AnimalKind", "Place", "$hidden"}));
    ASSERT_NE(result.get(), nullptr);
    EXPECT_EQ(reported(result.get()), (std::vector<std::string>{"Animal", "AnimalKind", "Place"}));
    // Counted before any filter is applied, to show later that filtering hides concepts without
    // removing them.
    std::size_t const every = internal_concepts(result.get());

    nox_exception error = no_error();
    size_t length = 0;
    // Asking for the JSON makes the result keep its text; without a kept text the check for
    // emptiness below would prove nothing.
    nox_api_get_result_json_buffer(result.get(), &length, &error);
    Handle filter(make_filter("Animal,Place"));
    apply(filter.get(), result.get());
    EXPECT_TRUE(get_blackboard(result.get())->result_text.empty()) << "the kept result text is emptied";
    // A URI that merely begins with an accepted name is left out.
    EXPECT_EQ(reported(result.get()), (std::vector<std::string>{"Animal", "Place"}));
    EXPECT_EQ(internal_concepts(result.get()), every) << "the concepts stay in the document";

    // Applying it again changes nothing; another filter narrows further.
    apply(filter.get(), result.get());
    EXPECT_EQ(reported(result.get()), (std::vector<std::string>{"Animal", "Place"}));
    // AnimalKind matches "A.*" too, yet it does not come back, because the first filter has
    // already dropped it. Filters applied in turn can only narrow the selection.
    Handle other(make_filter("A.*|Sentence"));
    apply(other.get(), result.get());
    EXPECT_EQ(reported(result.get()), (std::vector<std::string>{"Animal"}));
}

TEST_F(FilterCalls, ExpressionsAndEmptyFilters)
{
    Handle result(read({"Animal", "AnimalKind", "Place"}));
    // Here the name is an expression, and the trailing ".*" is what lets AnimalKind through; a
    // plain "Animal" would accept only that exact URI.
    Handle regex(make_filter("[A-B]nimal.*"));
    apply(regex.get(), result.get());
    EXPECT_EQ(reported(result.get()), (std::vector<std::string>{"Animal", "AnimalKind"}));

    // No names: nothing changes, yet the kept text is emptied.
    Handle again(read({"Animal", "Place"}));
    nox_exception error = no_error();
    size_t length = 0;
    nox_api_get_result_json_buffer(again.get(), &length, &error);
    Handle empty(make_filter(""));
    apply(empty.get(), again.get());
    EXPECT_TRUE(get_blackboard(again.get())->result_text.empty());
    // Reading the concepts also brings the kept text back, which the null filter below must then
    // leave in place.
    EXPECT_EQ(reported(again.get()), (std::vector<std::string>{"Animal", "Place"}));
    // A null filter changes nothing at all.
    apply(nullptr, again.get());
    EXPECT_FALSE(get_blackboard(again.get())->result_text.empty());
    EXPECT_EQ(reported(again.get()), (std::vector<std::string>{"Animal", "Place"}));
}

TEST_F(FilterCalls, DeletedConceptsKeepTheirMark)
{
    Handle result(read({"Animal", "Place"}));
    nox::Concept& place = concept_of(result.get(), "Place");
    // The mark is set before filtering, on a concept the filter does not accept. The filter must
    // skip it, so its import flag survives, and it is still not reported because it is deleted.
    place.flags.set(nox::concept_deleted);
    Handle filter(make_filter("Animal"));
    apply(filter.get(), result.get());
    EXPECT_TRUE(place.flags.test(nox::concept_import)) << "a deleted concept is left alone";
    EXPECT_FALSE(concept_of(result.get(), "Animal").flags.test(nox::concept_deleted));
    EXPECT_EQ(reported(result.get()), (std::vector<std::string>{"Animal"}));
}

TEST_F(FilterCalls, BadInputIsRefused)
{
    struct Case {
        char const* names;
        int code;
    };
    Case const cases[] = {
        {"Ani(mal", 3}, // no valid expression
        {"a]b", 3},     // a bracket the range conversion refuses
    };
    for (Case const& c : cases) {
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_create_filter(c.names, std::strlen(c.names), &error), nullptr) << c.names;
        EXPECT_EQ(error.code, c.code) << c.names << ": " << message_of(error);
    }
    nox_exception error = no_error();
    // A null pointer with a length of 3 is refused as a bad argument with code 4, unlike the
    // malformed expressions above, which give 3.
    EXPECT_EQ(nox_api_create_filter(nullptr, 3, &error), nullptr);
    EXPECT_EQ(error.code, 4);

    // Handles of another kind, or none where one is needed.
    Handle result(read({"Animal"}));
    Handle filter(make_filter("Animal"));
    size_t length = 0;
    struct HandleCase {
        char const* name;
        nox_object* filter;
        nox_object* result;
        char const* message;
    };
    // Where the filter is the wrong kind the result is a valid one, and the other way round, so
    // each message can come only from the handle under test.
    HandleCase const handles[] = {
        {"result as filter", result.get(), result.get(), "Filter has not been initialized."},
        {"engine as filter", engine.get(), result.get(), "Filter has not been initialized."},
        {"filter as result", filter.get(), filter.get(), "Result has not been initialized."},
        {"no result", filter.get(), nullptr, "Result has not been initialized."},
    };
    for (HandleCase const& c : handles) {
        // The record is renewed for each call, since a code left by the previous one could make a
        // missing error look present.
        error = no_error();
        EXPECT_EQ(nox_api_filter_process(c.filter, c.result, &error), nullptr) << c.name;
        EXPECT_EQ(error.code, 1) << c.name;
        EXPECT_EQ(message_of(error), c.message) << c.name;
    }
    error = no_error();
    EXPECT_EQ(nox_api_filter_info(result.get(), &length, &error), nullptr);
    EXPECT_EQ(message_of(error), "Filter has not been initialized.");
    error = no_error();
    EXPECT_EQ(nox_api_filter_info(nullptr, &length, &error), nullptr);
    EXPECT_EQ(error.code, 1);
    error = no_error();
    // The handle is valid here and only the place for the length is missing, so the code is 4 and
    // not the 1 of a wrong handle.
    EXPECT_EQ(nox_api_filter_info(filter.get(), nullptr, &error), nullptr);
    EXPECT_EQ(error.code, 4);
}

TEST_F(FilterCalls, TooComplexAMatchFailsAndChangesNothing)
{
    // Sixty 'x' and no 'y': the nested repeats can split the run in exponentially many ways, and a
    // backtracking matcher would try them all before giving up.
    std::string const long_uri(60, 'x');
    Handle result(read({"Animal", long_uri}));
    nox_exception error = no_error();
    size_t length = 0;
    nox_api_get_result_json_buffer(result.get(), &length, &error);
    Handle filter(make_filter("(x+x+)+y"));
    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(nox_api_filter_process(filter.get(), result.get(), &error), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(error.code, 3) << message_of(error);
    EXPECT_FALSE(get_blackboard(result.get())->result_text.empty()) << "the kept text stays";
    // Animal does not match the expression and stands before the long URI in the document. It is
    // still reported, so no concept may be dropped until all of them have been matched.
    EXPECT_EQ(reported(result.get()), (std::vector<std::string>{"Animal", long_uri}));
}

TEST_F(FilterCalls, HostFiltersStayOutOfTheSharedRegexCache)
{
    // The cache is shared by the whole process, so its size is read under its mutex. It may not
    // exist yet, which counts as empty.
    auto const cached = [] {
        std::shared_lock<std::shared_mutex> const lock(nox::regex_factory_mutex);
        return nox::gfactory == nullptr ? std::size_t{0} : nox::gfactory->size();
    };
    // Other work in this process may already have filled the cache, so the test compares with this
    // size and not with zero.
    std::size_t const before = cached();
    // Twenty different names would add up to twenty entries if filters used the cache. Only the
    // round with i = 3 accepts the concept, so both outcomes of a match are covered.
    for (int i = 0; i < 20; ++i) {
        Handle filter(make_filter("Host" + std::to_string(i) + "|Other"));
        Handle result(read({"Host3"}));
        apply(filter.get(), result.get());
    }
    EXPECT_EQ(cached(), before);
}

} // namespace
