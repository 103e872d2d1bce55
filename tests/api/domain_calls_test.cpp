// The domain calls of the C interface: loading a domain into a handle, its
// information, applying it to a result, and the error records of each.

#include "support/c_api_fixture.hpp"
#include "support/domain_sources.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include "api/handles.hpp"
#include "nox_api.h"
#include "runtime/domain.hpp"
#include "runtime/domain_facade.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using nlohmann::json;
using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// A small domain compiled once per test program.
velmor_test::DomainSources const& domain_sources()
{
    // Built on the first call and kept until the program ends, so the tests that call this share
    // one folder and one compiled file. The reference returned is const: a test that needs other
    // rules makes its own DomainSources instead of adding to this one.
    static velmor_test::DomainSources sources;
    // The compiled file's presence marks the work as done. Without this check every call would add
    // the source and compile it again while other handles may be using the file.
    if (!std::filesystem::exists(sources.dom())) {
        sources.add("domain.qel", "rule:{ <\"dog\"> } = Dog;\nlexicon:(input=\"stem\"){ walk } = Motion;\n").compile();
    }
    return sources;
}

// Loads the shared domain and hands back the raw handle, null on failure. The caller owns it,
// which is why the tests wrap the call in a Handle at once.
nox_object* load(nox_object* engine, char const* options, nox_exception* error)
{
    std::string const name = domain_sources().dom().string();
    // strlen of a null pointer is undefined, so null options go with length 0.
    return nox_api_load_domain(engine, name.c_str(), options, options == nullptr ? 0 : std::strlen(options), error);
}

} // namespace

TEST(DomainCalls, LoadAndDescribe)
{
    Handle const engine(velmor_test::make_engine());
    nox_exception error = no_error();
    Handle const domain(load(engine.get(), nullptr, &error));
    // An ASSERT, since it ends the test here: the lines below read through the handle and the
    // pointer taken from it.
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    nox::Domain* const loaded = get_domain(domain.get());
    ASSERT_NE(loaded, nullptr);
    // get_domain also tells kinds of handle apart: a live engine handle gives null just as a null
    // handle does, so a caller must test what it returns.
    EXPECT_EQ(get_domain(engine.get()), nullptr);
    EXPECT_EQ(get_domain(nullptr), nullptr);

    char const* const info = nox_api_domain_info(domain.get(), &error);
    ASSERT_NE(info, nullptr);
    // The text is copied into a JSON value before the information is asked for again, so the
    // checks below do not rely on the first pointer staying valid after the second call.
    json const answer = json::parse(info);
    // This domain names no dependencies, so the run order is a list of one: its own database file,
    // under the name the facade gives.
    EXPECT_EQ(answer["dom"]["run_order"], json::array({loaded->facade->get_sqlite_filename()}));
    // Compares text, not values: dump() writes compact JSON with the keys sorted, so a change of
    // spacing or key order in the library's answer fails here. It also shows that a second call
    // gives the same answer as the first.
    EXPECT_EQ(std::string(nox_api_domain_info(domain.get(), &error)), std::string(answer.dump()));
    EXPECT_EQ(error.code, 0) << message_of(error);
}

// The handle keeps its domain files, not the engine.
TEST(DomainCalls, DomainOutlivesItsEngineHandle)
{
    // Not const, unlike the handles in the other tests, because it is emptied half way through.
    Handle engine(velmor_test::make_engine());
    nox_exception error = no_error();
    Handle const domain(load(engine.get(), R"({"cache": "false"})", &error));
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    // Lets go of the engine handle while the domain is still held; the information must then be
    // read through the domain handle alone.
    engine.reset(nullptr);
    EXPECT_NE(std::string(nox_api_domain_info(domain.get(), &error)), "");
    EXPECT_EQ(error.code, 0) << message_of(error);
}

// Runs a table of bad calls, each with an error record of its own, and expects from each a null
// handle and a filled record. EXPECT is used throughout, so one failing case does not hide those
// after it.
TEST(DomainCalls, LoadingFailuresMakeNoHandle)
{
    Handle const engine(velmor_test::make_engine());
    struct Case {
        char const* name;
        // Borrowed from the Handle above, which outlives the table; the table releases nothing.
        nox_object* engine;
        char const* domain;
        char const* options;
        // The exact code expected, or 0 where any code other than 0 will do.
        int code;
        char const* message; // a part of it; null: any
    };
    // Kept in a variable declared before the table, because the cases store its c_str() pointer
    // and would dangle if the string were a temporary.
    std::string const dom = domain_sources().dom().string();
    // The bracket cases show that a filter is checked name by name: for "Dog|Ca[ab" the message
    // quotes only "Ca[ab", the part after the bar, while "Dog[]" has no bar and is quoted whole.
    Case const cases[] = {
        {"null engine", nullptr, dom.c_str(), nullptr, 1, "Engine has not been initialized."},
        {"null name", engine.get(), nullptr, nullptr, 4, "domain name"},
        {"missing domain", engine.get(), "/nonexistent/none.dom", nullptr, 1, "/nonexistent/none"},
        // A filter expression that does not compile is refused, naming the option.
        {"bad filter expression", engine.get(), dom.c_str(), R"({"annotation_filter": "Dog("})", 1,
         R"(The option "annotation_filter" holds the expression "Dog(", which does not compile: )"},
        {"unclosed bracket", engine.get(), dom.c_str(), R"({"annotation_filter": "["})", 1,
         R"(The option "annotation_filter" holds the expression "[", which does not compile: a '[' without its ']')"},
        {"unclosed bracket among names", engine.get(), dom.c_str(), R"({"annotation_filter": "Dog|Ca[ab"})", 1,
         R"(holds the expression "Ca[ab")"},
        {"empty bracket", engine.get(), dom.c_str(), R"({"annotation_filter": "Dog[]"})", 1,
         R"(holds the expression "Dog[]")"},
        {"options not JSON", engine.get(), dom.c_str(), "{cache", 0, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        nox_exception error = no_error();
        // Calls the interface directly, since load() always passes the shared domain's name and
        // here the name is one of the things that vary.
        nox_object* const domain = nox_api_load_domain(c.engine, c.domain, c.options,
                                                       c.options == nullptr ? 0 : std::strlen(c.options), &error);
        EXPECT_EQ(domain, nullptr);
        if (c.code != 0) {
            EXPECT_EQ(error.code, c.code) << message_of(error);
        } else {
            EXPECT_NE(error.code, 0);
        }
        // Building a matcher from a null pointer would be undefined, so cases without a message
        // skip the check.
        if (c.message != nullptr) {
            EXPECT_THAT(message_of(error), testing::HasSubstr(c.message));
        }
        // The handle is a raw pointer here, so one made against expectation is released by hand
        // and a failing case does not leak.
        if (domain != nullptr) {
            nox_api_dec_ref(domain, &error);
        }
    }
}

TEST(DomainCalls, NullHandles)
{
    Handle const engine(velmor_test::make_engine());
    nox_exception error = no_error();
    Handle const domain(load(engine.get(), nullptr, &error));
    Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    // 13 is the length of "The dog walks": 3 + 1 + 3 + 1 + 5. Null options with length 0 ask for
    // the defaults.
    Handle const result(nox_api_analyze_document(analyzer.get(), "The dog walks", 13, nullptr, 0, &error));
    ASSERT_NE(result.get(), nullptr) << message_of(error);

    // A second record, cleared before each call below, so that a code left by one refusal cannot
    // satisfy the check of the next.
    nox_exception failed = no_error();
    // A null domain is expected to give the same code and text as a null result, so the message
    // alone does not tell a caller which of the two was null.
    EXPECT_EQ(nox_api_domain_process(nullptr, result.get(), &failed), nullptr);
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(message_of(failed), "Result Object has not been initialized.");
    failed = no_error();
    EXPECT_EQ(nox_api_domain_process(domain.get(), nullptr, &failed), nullptr);
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(message_of(failed), "Result Object has not been initialized.");
    failed = no_error();
    // On failure this call returns an empty string, where loading and processing return null. A
    // caller has to look at the error code to notice the failure.
    char const* const info = nox_api_domain_info(nullptr, &failed);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, "");
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(message_of(failed), "Domain has not been initialized.");
}

// A folder name is bytes: one that is not UTF-8 loads, compiled from its
// sources (and again, when nothing changed), and its information reads with
// U+FFFD in place of the bad byte.
TEST(DomainCalls, FoldersWhoseNamesAreNotUtf8)
{
    velmor_test::TempDir const dir;
    std::string const folder = (dir.path() / "rules\xFF").string();
    std::filesystem::create_directories(folder);
    // The slash ends the \xFF escape. A hex digit right after it, such as the "a" of "animals",
    // would be read as part of the escape.
    dir.write("rules\xFF/animals.qel", "rule:{ <\"dog\"> } = Dog;\n");
    Handle const engine(velmor_test::make_engine());
    Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    // The handles are declared inside the loop, so the first round's domain is released before the
    // folder is loaded again.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load == 0 ? "compiled at load" : "unchanged since");
        nox_exception error = no_error();
        Handle const domain(nox_api_load_domain(engine.get(), folder.c_str(), R"({"cache": "false"})", 16, &error));
        ASSERT_NE(domain.get(), nullptr) << message_of(error);
        json const info = json::parse(nox_api_domain_info(domain.get(), &error));
        ASSERT_EQ(error.code, 0) << message_of(error);
        // EF BF BD is U+FFFD in UTF-8, so the single byte FF becomes three. The database is named
        // domain.dom although the folder's only source is animals.qel.
        EXPECT_EQ(info["dom"]["dom_filename"], (dir.path() / "rules\xEF\xBF\xBD/domain.dom").string());
        Handle const result(nox_api_analyze_document(analyzer.get(), "The dog", 7, nullptr, 0, &error));
        ASSERT_NE(nox_api_domain_process(domain.get(), result.get(), &error), nullptr) << message_of(error);
        std::size_t length = 0;
        char const* const text = nox_api_get_result_json_buffer(result.get(), &length, &error);
        ASSERT_NE(text, nullptr) << message_of(error);
        // The quotes are part of the search, so a longer name that merely contains Dog does not
        // match.
        EXPECT_THAT(std::string(text, length), testing::HasSubstr(R"("Dog")"));
    }
}

// One domain file loaded under several spellings is applied to a result once:
// its rules (here one setting metadata) run once. So is a source folder
// (compiled into a file of its own) under several spellings.
TEST(DomainCalls, OneFileUnderSeveralSpellingsAppliedOnce)
{
    velmor_test::DomainSources sources;
    sources.add("domain.qel", "rule:{ <\"dog\"> } = qel::set_metadata@(animal=\"dog\");\n").compile();
    namespace fs = std::filesystem;
    fs::path const dom = sources.dom();
    fs::path const folder = sources.folder();
    // Two groups of three spellings: the path as it is, the same with a "." step inside or at its
    // end, and one relative to the current directory. Joining paths with "/" does not normalise
    // them, so the "." really reaches the library.
    std::vector<std::string> const spelled[] = {
        {dom.string(), (dom.parent_path() / "." / dom.filename()).string(), fs::relative(dom).string()},
        {folder.string(), (folder / ".").string(), fs::relative(folder).string()}};
    Handle const engine(velmor_test::make_engine());
    Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    for (auto const& spellings : spelled) {
        nox_exception error = no_error();
        // Each group gets a fresh result, because the compiled file and the folder are different
        // databases and only spellings within a group count as one.
        Handle const result(nox_api_analyze_document(analyzer.get(), "The dog walks", 13, nullptr, 0, &error));
        ASSERT_NE(result.get(), nullptr) << message_of(error);
        for (std::string const& name : spellings) {
            SCOPED_TRACE(name);
            // Released at the end of each pass, so recognising the next spelling as the same file
            // cannot depend on the earlier domain handle still being held.
            Handle const domain(nox_api_load_domain(engine.get(), name.c_str(), nullptr, 0, &error));
            ASSERT_NE(domain.get(), nullptr) << message_of(error);
            // Success returns the very handle passed in, not a new one, so it is compared and not
            // wrapped in a second Handle.
            ASSERT_EQ(nox_api_domain_process(domain.get(), result.get(), &error), result.get()) << message_of(error);
        }
        size_t length = 0;
        char const* const metadata = nox_api_get_result_json_metadata_buffer(result.get(), &length, &error);
        ASSERT_NE(metadata, nullptr) << message_of(error);
        // Three loads and three calls must leave a single "dog" in the list. Both sides are
        // parsed, so spacing does not matter.
        EXPECT_EQ(json::parse(std::string(metadata, length)), json::parse(R"({"animal":["dog"]})")) << spellings[0];
    }
}

// Flags given as JSON booleans, as the texts are: the analyzer's, the
// domain's and the document's.
TEST(DomainCalls, FlagsAsJsonBooleans)
{
    Handle const engine(velmor_test::make_engine());
    // The inner pair of braces, a string and a value, makes this the object {"allow_plugins":
    // false} and not an array.
    Handle const analyzer(velmor_test::make_analyzer(engine.get(), json{{"allow_plugins", false}}));
    ASSERT_NE(analyzer.get(), nullptr);
    nox_exception error = no_error();
    Handle const domain(load(engine.get(), R"({"cache": false})", &error));
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    // An array and not a pointer, so that sizeof gives its size: 20 with the closing null, hence
    // the 19 characters passed as sizeof options - 1.
    char const options[] = R"({"anaphora": false})";
    Handle const result(
        nox_api_analyze_document(analyzer.get(), "The dog walks", 13, options, sizeof options - 1, &error));
    ASSERT_NE(result.get(), nullptr) << message_of(error);
    ASSERT_EQ(nox_api_domain_process(domain.get(), result.get(), &error), result.get()) << message_of(error);
    EXPECT_THAT(velmor_test::reported_concepts(result.get()), testing::Contains("Dog"));
}

// A flag value that is none the library reads as a flag is refused naming
// the option (read as false, "TRUE" turned anaphora off unseen).
TEST(DomainCalls, FlagsOfOtherValuesAreRefused)
{
    Handle const engine(velmor_test::make_engine());
    Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    nox_exception error = no_error();
    Handle const domain(load(engine.get(), nullptr, &error));
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    for (std::string const options : {R"({"anaphora": "TRUE"})", R"({"anaphora": 2})"}) {
        SCOPED_TRACE(options);
        // The first pass leaves code 4 in the record; without clearing it, the second pass could
        // meet its check with the old code.
        error = no_error();
        Handle const result(
            nox_api_analyze_document(analyzer.get(), "The dog walks", 13, options.c_str(), options.size(), &error));
        // The analysis itself succeeds with the bad flag. The refusal comes from the domain call
        // below, so a host must check for errors there too.
        ASSERT_NE(result.get(), nullptr) << message_of(error);
        EXPECT_EQ(nox_api_domain_process(domain.get(), result.get(), &error), nullptr);
        EXPECT_EQ(error.code, 4);
        EXPECT_NE(message_of(error).find("\"anaphora\""), std::string::npos) << message_of(error);
    }
}

// A result JSON whose sentence ends after its last token: a match ending at
// that token is found as on the analysed text.
TEST(DomainCalls, ResultJsonSentenceEndingAfterItsLastToken)
{
    velmor_test::DomainSources sources;
    sources.add("domain.qel", "rule:{ <\"dog\"> <\"barked\"> } = Bark;\n").compile();
    Handle const engine(velmor_test::make_engine());
    Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    nox_exception error = no_error();
    std::string const name = sources.dom().string();
    Handle const domain(nox_api_load_domain(engine.get(), name.c_str(), nullptr, 0, &error));
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    // Offsets count from 0 and ends are exclusive: "dog" is [4,7], "barked" [8,14] and the full
    // stop [14,15]. The JSON below has no token for the full stop, so the match ends at 14 and the
    // sentence at 15.
    std::string const text = "The dog barked.";
    // The sentence [0,15] ends past its last token, "barked" [8,14].
    std::string const given =
        R"({"language": "xx", "sentences": [[1, 0, 15, [[3, 0, 3, "The", [], []], [3, 4, 7, "dog", [], []],
                                                            [3, 8, 14, "barked", [], []]]]]})";
    char const options[] = R"({"input_type": "json"})";
    // The plain text goes first as the reference, then the JSON; both use the same domain handle
    // and must report the same concept.
    for (bool const as_json : {false, true}) {
        SCOPED_TRACE(as_json ? "result JSON" : "text");
        std::string const& input = as_json ? given : text;
        Handle const result(nox_api_analyze_document(analyzer.get(), input.data(), input.size(),
                                                     as_json ? options : nullptr, as_json ? sizeof options - 1 : 0,
                                                     &error));
        ASSERT_NE(result.get(), nullptr) << message_of(error);
        ASSERT_EQ(nox_api_domain_process(domain.get(), result.get(), &error), result.get()) << message_of(error);
        EXPECT_THAT(velmor_test::reported_concepts(result.get()), testing::Contains("Bark"));
    }
}

// A dependency named as a source folder relative to the domain naming it is
// found as its database file is.
TEST(DomainCalls, DependencyNamedAsASourceFolder)
{
    velmor_test::TempDir const root;
    root.write("base/domain.qel", "lexicon:{ dog } = Animal;\n");
    // Walking needs an Animal before "walks", and only the base domain's lexicon makes "dog" an
    // Animal. Walking is therefore reported only if the dependency was found and applied.
    root.write("top/domain.qel", "rule:{ Animal <\"walks\"> } = Walking;\n");
    // The path is taken from the folder of the domain naming it: top/../base is base beside top,
    // whatever the current directory.
    root.write("top/domain.dom_info", R"({"dependencies": ["../base"]})");
    Handle const engine(velmor_test::make_engine());
    Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    nox_exception error = no_error();
    std::string const name = (root.path() / "top").string();
    Handle const domain(nox_api_load_domain(engine.get(), name.c_str(), nullptr, 0, &error));
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    Handle const result(nox_api_analyze_document(analyzer.get(), "The dog walks", 13, nullptr, 0, &error));
    ASSERT_NE(result.get(), nullptr) << message_of(error);
    ASSERT_EQ(nox_api_domain_process(domain.get(), result.get(), &error), result.get()) << message_of(error);
    EXPECT_THAT(velmor_test::reported_concepts(result.get()), testing::Contains("Walking"));
}

// A rule with more matches in a sentence than the result limit (100 by
// default) marks that many, whichever matcher it gets, and the host's logger
// hears of it once.
TEST(DomainCalls, ResultLimitWarnsOncePerRule)
{
    // The variable would change the limit, and the counts below are written for 100.
    if (std::getenv("VELMOR_MAX_RESULTS") != nullptr) {
        GTEST_SKIP() << "runs with the default limit";
    }
    velmor_test::DomainSources sources;
    sources.add("domain.qel", "rule:{ <\"a\"> } = Found;\n").compile();
    Handle const engine(velmor_test::make_engine());
    Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    nox_exception error = no_error();
    std::string const name = sources.dom().string();
    Handle const domain(nox_api_load_domain(engine.get(), name.c_str(), nullptr, 0, &error));
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    // One "a" here and 139 from the loop make 140 matches, 40 over the limit. There is no
    // punctuation between them, as the limit counts within a sentence.
    std::string text = "a";
    for (int n = 1; n < 140; ++n) {
        text += " a";
    }
    // Set up after the domain is loaded, so that only warnings from analysing and processing are
    // counted.
    velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::warning);
    // Both rounds use one domain handle and both pass the limit, so the single warning expected
    // below must hold across results and not just within one.
    for (int round = 0; round < 2; ++round) {
        Handle const result(nox_api_analyze_document(analyzer.get(), text.data(), text.size(), nullptr, 0, &error));
        ASSERT_NE(result.get(), nullptr) << message_of(error);
        ASSERT_EQ(nox_api_domain_process(domain.get(), result.get(), &error), result.get()) << message_of(error);
        auto const reported = velmor_test::reported_concepts(result.get());
        EXPECT_EQ(std::count(reported.begin(), reported.end(), "Found"), 100);
    }
    auto const warnings = log.texts(nox::wlog::warning);
    // Stops the test if there is no warning, since front() of an empty list is undefined.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings.front(), testing::HasSubstr("reached the limit of 100 matches"));
}

// A concept that a function adds (qel::has_memento here) runs the calls of
// its definition, as one a rule adds does.
TEST(DomainCalls, DefinitionCallsRunForAConceptAFunctionAdds)
{
    // In "The red car stopped.", "red" sets the memento colour="red" and "car" becomes a Vehicle
    // of kind "car". The third rule then finds the memento and adds RedThing, whose definition
    // calls a filter naming that same Vehicle and kind.
    velmor_test::DomainSources sources;
    sources
        .add("domain.qel", "rule:{ <\"red\"> } = qel::set_memento@(colour=\"red\");\n"
                           "rule:{ <\"car\"> } = Vehicle@(kind=\"car\");\n"
                           "rule:{ <\"car\"> } = qel::has_memento@(concept=\"RedThing\", colour=\"red\");\n"
                           "on RedThing :{ triggers=qel::filter@(concept=\"Vehicle\", kind=\"car\") };\n")
        .compile();
    Handle const engine(velmor_test::make_engine());
    Handle const analyzer(velmor_test::make_analyzer(engine.get()));
    nox_exception error = no_error();
    std::string const name = sources.dom().string();
    Handle const domain(nox_api_load_domain(engine.get(), name.c_str(), nullptr, 0, &error));
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    std::string const text = "The red car stopped.";
    Handle const result(nox_api_analyze_document(analyzer.get(), text.data(), text.size(), nullptr, 0, &error));
    ASSERT_NE(result.get(), nullptr) << message_of(error);
    ASSERT_EQ(nox_api_domain_process(domain.get(), result.get(), &error), result.get()) << message_of(error);
    EXPECT_EQ(error.code, 0);
    EXPECT_THAT(velmor_test::reported_concepts(result.get()), testing::Contains("RedThing"));
}
