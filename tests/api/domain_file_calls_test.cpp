/*
 * Tests the two C calls that list a compiled domain's concepts through an int length, one as
 * comma-separated text and one as a JSON array. DeclaredDomain compiles a small source and writes
 * an information file beside the result, and ask turns one call into a result, length and text
 * that can be compared. With these the tests go through capacities, empty lists, escaping and a
 * comma in the file name. Damaged and missing domains are called directly, because ask expects
 * that no error is recorded.
 */
#include "support/c_api_fixture.hpp"
#include "support/domain_sources.hpp"
#include "support/temp_dir.hpp"

#include "nox_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using velmor_test::message_of;
using velmor_test::no_error;

namespace fs = std::filesystem;

namespace {

using ConceptCall = int (*)(char const*, char*, int*, nox_exception*);

// The length is what the call left in its in-out parameter: the text's length without the NUL
// after a success, the capacity to ask with next after a refusal for lack of room.
struct ListAnswer {
    int result;
    int length;
    std::string text; // what the buffer holds up to its first NUL; "<untouched>" when unchanged
};

// Precondition: the capacity is at most 64. It is only what the call is told, and a larger one
// would let the call write past the buffer.
ListAnswer ask(ConceptCall call, std::string const& domain, int capacity)
{
    std::vector<char> buffer(64, '#');
    // The last byte ends the fill, so a buffer nobody wrote to reads as 63 '#' characters, the
    // text compared with below.
    buffer.back() = '\0';
    int length = capacity;
    nox_exception error = no_error();
    int const result = call(domain.c_str(), buffer.data(), &length, &error);
    // Holds for refusals too: too little room gives result 0 but records no error.
    EXPECT_EQ(error.code, 0) << message_of(error);
    std::string text(buffer.data());
    return {result, length, text == std::string(63, '#') ? "<untouched>" : text};
}

// A compiled domain whose information file declares the concepts.
struct DeclaredDomain {
    velmor_test::DomainSources sources;
    fs::path dom;

    explicit DeclaredDomain(nlohmann::json const& concepts,
                            std::string const& rules = "rule:{ <\"john\"> <\"smith\"> } = Person;\n")
    {
        dom = sources.add("rules.qel", rules).compile();
        // The extension is replaced on a copy because replace_extension changes the path it is
        // called on. The temporary stream closes at the end of this statement, so the file is
        // complete before a call reads it.
        std::ofstream(fs::path(dom).replace_extension(".dom_info")) << nlohmann::json{{"concepts", concepts}}.dump();
    }
};

TEST(DomainFileCalls, IntFormCountsAndCapacities)
{
    // Declared out of order, yet the answers are sorted. The rule's own Person does not show up in
    // them, so the declared list decides.
    DeclaredDomain const domain(nlohmann::json::array({"bb", "a"}));
    std::string const name = domain.dom.string();
    struct Case {
        char const* what;
        ConceptCall call;
        int capacity;
        ListAnswer expected;
    };
    // "a,bb" is 4 characters, 5 with the NUL, and the smallest capacity that works is 6, which is
    // also the length a refused call sets. The array has 10 characters and needs 12 in the same
    // way. Zero and negative capacities are refused like any that is too small.
    Case const cases[] = {
        // Needed count 5 for the list: the capacity must exceed it.
        {"list fits", nox_api_get_domain_concept_list, 6, {1, 4, "a,bb"}},
        {"list one short", nox_api_get_domain_concept_list, 5, {0, 6, "<untouched>"}},
        {"list no room", nox_api_get_domain_concept_list, 0, {0, 6, "<untouched>"}},
        {"list negative", nox_api_get_domain_concept_list, -3, {0, 6, "<untouched>"}},
        // Needed count 11 for the array.
        {"array fits", nox_api_get_domain_concepts, 12, {1, 10, "[\"a\",\"bb\"]"}},
        {"array one short", nox_api_get_domain_concepts, 11, {0, 12, "<untouched>"}},
    };
    for (Case const& c : cases) {
        ListAnswer const answer = ask(c.call, name, c.capacity);
        EXPECT_EQ(answer.result, c.expected.result) << c.what;
        EXPECT_EQ(answer.length, c.expected.length) << c.what;
        EXPECT_EQ(answer.text, c.expected.text) << c.what;
    }
    // The length a failing call sets suffices for the next one.
    for (ConceptCall call : {ConceptCall{nox_api_get_domain_concept_list}, ConceptCall{nox_api_get_domain_concepts}}) {
        ListAnswer const first = ask(call, name, 1);
        EXPECT_EQ(ask(call, name, first.length).result, 1);
    }
    // The name without ".dom" is found too.
    std::string const stem = fs::path(name).replace_extension().string();
    EXPECT_EQ(ask(nox_api_get_domain_concept_list, stem, 20).text, "a,bb");
}

TEST(DomainFileCalls, EmptyListsDifferBetweenTheCalls)
{
    // No declared concepts and sources without any.
    DeclaredDomain const domain(nlohmann::json::array(), "");
    std::string const name = domain.dom.string();
    // Room for the NUL alone is enough here, while a filled list needs two bytes more than its
    // text.
    ListAnswer const listed = ask(nox_api_get_domain_concept_list, name, 1);
    EXPECT_EQ(listed.result, 1);
    EXPECT_EQ(listed.length, 0);
    EXPECT_EQ(listed.text, "");
    EXPECT_EQ(ask(nox_api_get_domain_concept_list, name, 0).length, 1);
    // The empty array is 2 characters long and fits into 3, again one less than the rule for
    // filled arrays would ask; with 2 the call is refused and sets 3.
    ListAnswer const array = ask(nox_api_get_domain_concepts, name, 3);
    EXPECT_EQ(array.result, 1);
    EXPECT_EQ(array.text, "[]");
    EXPECT_EQ(array.length, 2);
    EXPECT_EQ(ask(nox_api_get_domain_concepts, name, 2).length, 3);
}

TEST(DomainFileCalls, NamesAreEscapedInTheArray)
{
    DeclaredDomain const domain(nlohmann::json::array({"say \"hi\"", "back\\slash", "plain"}));
    std::string const name = domain.dom.string();
    ListAnswer const array = ask(nox_api_get_domain_concepts, name, 64);
    ASSERT_EQ(array.result, 1);
    auto const parsed = nlohmann::json::parse(array.text);
    EXPECT_EQ(parsed, (nlohmann::json{"back\\slash", "plain", "say \"hi\""}));
    // With its escapes the array is 36 characters long, so the capacity of 37 tried next is
    // refused; 38 would be the first to fit.
    EXPECT_EQ(array.length, static_cast<int>(array.text.size()));
    // The count is over the escaped text: one byte short fails.
    EXPECT_EQ(ask(nox_api_get_domain_concepts, name, array.length + 1).result, 0);
    // The comma-separated form carries the names as they are, without escapes.
    EXPECT_EQ(ask(nox_api_get_domain_concept_list, name, 64).text, "back\\slash,plain,say \"hi\"");
}

TEST(DomainFileCalls, AFileNameWithACommaIsOneName)
{
    DeclaredDomain const domain(nlohmann::json::array({"Person"}));
    velmor_test::TempDir dir;
    fs::path const odd = dir.path() / "a,b.dom";
    fs::copy_file(domain.dom, odd);
    // The information file is copied under the same stem, so the pair stays together. A call that
    // split the name at the comma would look for "a" and "b.dom" and find neither.
    fs::copy_file(fs::path(domain.dom).replace_extension(".dom_info"), dir.path() / "a,b.dom_info");
    EXPECT_EQ(ask(nox_api_get_domain_concept_list, odd.string(), 20).text, "Person");
}

TEST(DomainFileCalls, BadInput)
{
    velmor_test::TempDir dir;
    fs::path const damaged = dir.write("damaged.dom", std::string(4096, 'x'));
    struct Case {
        char const* what;
        std::string domain;
        char const* expected; // part of the message
    };
    // The missing domain is named without its extension, but the message must contain
    // "missing.dom": the error speaks of the file that was looked for.
    Case const cases[] = {
        {"damaged", damaged.string(), "damaged.dom"},
        {"missing", (dir.path() / "missing").string(), "missing.dom"},
    };
    for (Case const& c : cases) {
        for (ConceptCall call :
             {ConceptCall{nox_api_get_domain_concept_list}, ConceptCall{nox_api_get_domain_concepts}}) {
            char buffer[8] = "keep";
            int length = 8;
            nox_exception error = no_error();
            EXPECT_EQ(call(c.domain.c_str(), buffer, &length, &error), 0) << c.what;
            EXPECT_NE(error.code, 0) << c.what;
            EXPECT_NE(message_of(error).find(c.expected), std::string::npos) << c.what << ": " << message_of(error);
            // An error leaves the length as it was, unlike a refusal for lack of room, which
            // overwrites it with the capacity needed.
            EXPECT_EQ(length, 8) << c.what;
            EXPECT_STREQ(buffer, "keep") << c.what;
        }
    }
    // A null length: 0 and nothing recorded; a null name: code 4.
    nox_exception error = no_error();
    EXPECT_EQ(nox_api_get_domain_concept_list(damaged.c_str(), nullptr, nullptr, &error), 0);
    EXPECT_EQ(error.code, 0);
    int length = 8;
    // The record still holds 0 from the call before, so the 4 can only come from this one.
    EXPECT_EQ(nox_api_get_domain_concepts(nullptr, nullptr, &length, &error), 0);
    EXPECT_EQ(error.code, 4);
}

} // namespace
