/*
 * Exercises four calls of the C interface as a caller would: checking a version text, expanding a
 * pipeline, compiling a domain and compiling tokenizer rules. Every call reports through an error
 * record, which starts as no_error(); code 0 means success and code 4 a null text given with a
 * length. The returned value shows failure differently per call: the version check answers false,
 * pipeline expansion an empty text, domain compilation a null pointer. Input files are written to
 * temporary folders, so the tests share no files.
 */
#include "support/c_api_fixture.hpp"
#include "support/temp_dir.hpp"

#include "nox_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using velmor_test::message_of;
using velmor_test::no_error;
using velmor_test::TempDir;

namespace fs = std::filesystem;

namespace {

// A malformed version is an answer, not a failure: the result is false and the code stays 0. A
// fourth number, a trailing dot, a leading "v", an empty text and a capital letter are each
// refused.
TEST(UtilityCalls, VersionTexts)
{
    struct Case {
        char const* text;
        bool valid;
    };
    Case const cases[] = {
        {"latest", true},   {"dev", true},   {"1", true}, {"1.2", true}, {"1.2.3", true},
        {"1.2.3.4", false}, {"v1.2", false}, {"", false}, {"1.", false}, {"Latest", false},
    };
    for (Case const& c : cases) {
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_is_valid_version_format(c.text, std::strlen(c.text), &error), c.valid) << c.text;
        EXPECT_EQ(error.code, 0) << c.text;
    }
    // Read within the length: no NUL needed, bytes past it ignored.
    nox_exception error = no_error();
    EXPECT_TRUE(nox_api_is_valid_version_format("1.2.3.4", 5, &error));
    EXPECT_FALSE(nox_api_is_valid_version_format(nullptr, 3, &error));
    // The result is false for a bad version too, so only the code tells the two apart.
    EXPECT_EQ(error.code, 4);
}

struct Pipelines : testing::Test {
    TempDir dir;
    // Must stay declared after dir: members are initialized in declaration order, and canonical()
    // fails on a folder that does not exist. It also resolves symbolic links, so the expected
    // paths are in their resolved form.
    fs::path root = fs::canonical(dir.path());

    void SetUp() override
    {
        dir.write("a/english.language", "");
        dir.write("b/german.language", "");
        dir.write("b/entities.dom", "");
    }

    // The answer, or "<null>"; `error` receives the record.
    static std::string expand(std::string const& pipeline, std::string const& folders, nox_exception& error,
                              char const* language = "")
    {
        char const* const text =
            nox_api_expand_pipeline(pipeline.data(), pipeline.size(), folders.data(), folders.size(), false, false,
                                    language, std::strlen(language), &error);
        // Constructing a std::string from a null pointer is undefined, so null gets a text of its
        // own. That also lets a test tell null from an empty answer.
        return text == nullptr ? "<null>" : text;
    }
};

TEST_F(Pipelines, FoldersAreSearchedInOrderWithoutEmptyPieces)
{
    std::string const a = (root / "a").string();
    std::string const b = (root / "b").string();
    nox_exception error = no_error();
    // The leading, doubled and trailing colons all produce empty pieces between the two real
    // folders.
    std::string const answer = expand("english,entities", "::" + a + "::" + b + ":", error);
    ASSERT_EQ(error.code, 0) << message_of(error);
    auto const entries = nlohmann::json::parse(answer);
    ASSERT_EQ(entries.size(), 2U) << answer;
    EXPECT_EQ(entries[0]["filename"], (root / "a/english.language").string());
    EXPECT_EQ(entries[1]["filename"], (root / "b/entities.dom").string());
    // An earlier folder wins.
    dir.write("a/entities.dom", "");
    // Both folders now hold entities.dom. With b listed before a, the copy in b is the one found.
    EXPECT_EQ(nlohmann::json::parse(expand("entities", b + ":" + a, error))[0]["filename"],
              (root / "b/entities.dom").string());
}

TEST_F(Pipelines, FailuresAnswerAnEmptyText)
{
    nox_exception error = no_error();
    // The same folder first gives a non-empty text, so the empty one that follows is due to the
    // malformed component.
    EXPECT_FALSE(expand("english", (root / "a").string(), error).empty());
    // A pipeline error: code 5 with the error JSON, and an empty text. A
    // malformed description is one.
    EXPECT_EQ(expand("english,(((", (root / "a").string(), error), "");
    EXPECT_EQ(error.code, 5);
    auto const message = nlohmann::json::parse(message_of(error));
    EXPECT_EQ(message["exception_type"], "pipeline_error");
    // The record names the failing component alone, not the whole pipeline text.
    EXPECT_EQ(message["name"], "(((");
    // A component not found is no failure: its entry says so, and the
    // components after it are still expanded.
    error = no_error();
    auto const entries = nlohmann::json::parse(expand("klingon,english", (root / "a").string(), error));
    EXPECT_EQ(error.code, 0) << message_of(error);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0]["exception_type"], "not_found");
    EXPECT_EQ(entries[1]["filename"], (root / "a/english.language").string());
    // A null text with a length.
    error = no_error();
    // Called directly because expand() takes strings and cannot pass a null pointer with a length.
    char const* const text = nox_api_expand_pipeline("english", 7, nullptr, 4, false, false, "", 0, &error);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(error.code, 4);
}

TEST(UtilityCalls, CompileDomainAnswersSourceErrorsInItsAnswer)
{
    TempDir sources;
    TempDir out;
    sources.write("rules.qel", "rule:{ <\"john\"> <\"smith\"> } = Person;\n");
    std::string const options = nlohmann::json{
        {"domains", sources.path().string()},
        {"output_file", (out.path() / "domain.dom").string()},
        {"force", "true"}}.dump();
    // Read with its length: a text that runs on past it.
    std::string const padded = options + "garbage";
    nox_exception error = no_error();
    // Reading past options.size() would reach "garbage" and make the JSON invalid, so success
    // shows that the length is respected.
    char const* answer = nox_api_compile_domain(padded.data(), options.size(), &error);
    ASSERT_NE(answer, nullptr) << message_of(error);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(nlohmann::json::parse(answer)["return"], true) << answer;
    EXPECT_TRUE(fs::exists(out.path() / "domain.dom"));

    // The token in this rule is never closed. The call still answers with JSON and code 0, and
    // only "return" turns false, so callers must check both.
    sources.write("broken.qel", "rule:{ <\"b\" };\n");
    answer = nox_api_compile_domain(options.data(), options.size(), &error);
    ASSERT_NE(answer, nullptr) << message_of(error);
    EXPECT_EQ(error.code, 0) << "source errors are no failure";
    EXPECT_EQ(nlohmann::json::parse(answer)["return"], false) << answer;

    // Options that are no JSON, and a null text with a length, fail.
    EXPECT_EQ(nox_api_compile_domain("{", 1, &error), nullptr);
    EXPECT_NE(error.code, 0);
    // Reset so that the 4 expected below cannot be left over from the call before.
    error = no_error();
    EXPECT_EQ(nox_api_compile_domain(nullptr, 2, &error), nullptr);
    EXPECT_EQ(error.code, 4);
}

TEST(UtilityCalls, CompileTokenizerFileAlwaysCompiles)
{
    TempDir dir;
    fs::path const rules = dir.write("xx.rules", "!!chain;\n[\\p{L}]+ {200};\n[\\p{N}]+ {100};\n");
    // The cache lies beside its rules file, with "_cache" added to the file name.
    fs::path const cache = dir.path() / "xx.rules_cache";
    nox_exception error = no_error();
    nox_api_compile_tokenizer_file(rules.c_str(), &error);
    ASSERT_EQ(error.code, 0) << message_of(error);
    ASSERT_TRUE(fs::exists(cache));

    // A cache that matches its rules is written again all the same.
    auto const earlier = fs::last_write_time(cache) - std::chrono::hours(1);
    fs::last_write_time(cache, earlier);
    nox_api_compile_tokenizer_file(rules.c_str(), &error);
    EXPECT_EQ(error.code, 0) << message_of(error);
    EXPECT_NE(fs::last_write_time(cache), earlier);

    // Rules with an error are reported, whatever cache lies there.
    std::ofstream(rules) << "!!chain;\n[\\p{L}+ {200};\n";
    nox_api_compile_tokenizer_file(rules.c_str(), &error);
    EXPECT_EQ(error.code, 1);
    EXPECT_NE(message_of(error).find("Loading regex parser"), std::string::npos) << message_of(error);

    struct Case {
        char const* file;
        char const* what;
    };
    for (Case const& c : {Case{nullptr, "null"}, Case{"/nonexistent/xx.rules", "missing"}}) {
        error = no_error();
        nox_api_compile_tokenizer_file(c.file, &error);
        EXPECT_NE(error.code, 0) << c.what;
    }
}

} // namespace
