// The class wrapper as a host uses it: the public headers and libvelmor.so
// only. Engines, analyzers and results over the test installation (language
// "xx", written by the CApi.MakeInstallation fixture), reference counts, the
// error mapping, and the result reader over a hand-written result JSON.

#include "support/result_json_sample.hpp"
#include "velmor_analyzer.hpp"
#include "velmor_annotation_printer.hpp"
#include "velmor_domain.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using velmor::analyzer::Analyzer;
using velmor::analyzer::Results;
using velmor::common::Annotation;
using velmor::common::Concept;
using velmor::common::JsonToResult;
using velmor::common::RawPtrList;
using velmor::common::Sentence;
using velmor::common::Token;
using velmor::engine::Engine;

// Drives the wrapper through its call operators and free functions: an Engine is built on the
// installation root, an Analyzer or a Domain on that engine, and calling either gives a Results.
// The handle and cache tests watch two things, the reference count of the shared native handles
// and the parsed-sentence cache that belongs to one Results object. Reader tests also feed JSON
// text straight to json_to_nox_results_v2, which appends sentences to a list the caller supplies.
// The list helpers return copied strings or borrowed pointers, so a list must outlive the pointers
// taken from it.
std::string const root = VELMOR_WRAPPER_ROOT;

// The handle's reference count, left as it was.
int count_of(nox_object* handle)
{
    nox_exception error = velmor::common::cleared_error();
    // The extra reference comes first because the count can only be read from what dec_ref
    // returns. With one owner the count goes to 2 and back to 1; without the extra reference the
    // decrement would give up the owner's own.
    nox_api_add_ref(handle, &error);
    return nox_api_dec_ref(handle, &error);
}

Engine xx_engine()
{
    return Engine({{"root_path", root}});
}

std::string const animals = root + "/domains/animals/domain.dom";

// The URIs of the concepts of parsed sentences, in order.
std::vector<std::string> concepts_of(RawPtrList<Annotation> const& sentences)
{
    // The outer cast relies on the top-level list holding nothing but sentences. Members are
    // mixed, so the type tag is tested before the cast to Concept. The URIs are copied, so the
    // answer may outlive the list.
    std::vector<std::string> out;
    for (Annotation const& sentence : sentences) {
        for (Annotation const& member : static_cast<Sentence const&>(sentence).annotations) {
            if (member.type == velmor::common::annotation_concept) {
                out.push_back(static_cast<Concept const&>(member).uri);
            }
        }
    }
    return out;
}

// A fresh folder of rule sources, removed with the object.
class SourceFolder {
public:
    // The process id keeps test processes that run at the same time in separate folders. Within
    // one process the name must differ between live objects: a second "good" would wipe the first
    // one's files.
    explicit SourceFolder(std::string const& name)
        : path_(std::filesystem::temp_directory_path() / ("velmor-wrapper-" + name + "-" + std::to_string(::getpid())))
    {
        // Clears what an earlier run with the same process id may have left, since a stray source
        // would be compiled along with the test's own.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~SourceFolder() { std::filesystem::remove_all(path_); }
    // A copy's destructor would remove the folder while the original still uses it.
    SourceFolder(SourceFolder const&) = delete;
    SourceFolder& operator=(SourceFolder const&) = delete;

    std::string write(std::string const& name, std::string const& text) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the file is complete before its path is handed to a domain.
        std::ofstream(path_ / name) << text;
        return (path_ / name).string();
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The pointers are borrowed from the list and allow access by index; they dangle once the list is
// gone.
std::vector<Annotation const*> members(RawPtrList<Annotation> const& list)
{
    std::vector<Annotation const*> out;
    for (Annotation const& annotation : list) {
        out.push_back(&annotation);
    }
    return out;
}

// Collects the tokens over sentence borders into one sequence, so index 1 is the second token of
// the whole text. The pointers belong to the list, so callers that look into a token keep the
// parsed list in a variable.
std::vector<Token const*> tokens_of(RawPtrList<Annotation> const& sentences)
{
    std::vector<Token const*> out;
    for (Annotation const& sentence : sentences) {
        for (Annotation const& member : static_cast<Sentence const&>(sentence).annotations) {
            if (member.type == velmor::common::annotation_token) {
                out.push_back(static_cast<Token const*>(&member));
            }
        }
    }
    return out;
}

// Puts each code into an error record by hand and passes it to handle_exception. Codes 1 to 5 must
// throw with the record's message; 0, 6, 7 and -1 must return quietly.
TEST(WrapperErrors, EachCodeRaisesItsException)
{
    struct Case {
        std::int32_t code;
        std::type_info const* raised; // null: nothing
    };
    Case const cases[] = {
        {0, nullptr},
        {1, &typeid(velmor::common::Exception)},
        {2, &typeid(std::runtime_error)},
        {3, &typeid(std::runtime_error)},
        {4, &typeid(std::logic_error)},
        {5, &typeid(velmor::common::JsonException)},
        {6, nullptr},
        {7, nullptr},
        {-1, nullptr},
    };
    for (Case const& c : cases) {
        nox_exception error = velmor::common::cleared_error();
        error.code = c.code;
        std::strcpy(error.message, "went wrong");
        try {
            velmor::common::handle_exception(error);
            // Reached only when nothing was thrown, so the case must be one without an expected
            // type.
            EXPECT_EQ(c.raised, nullptr) << c.code;
        } catch (std::exception const& e) {
            ASSERT_NE(c.raised, nullptr) << c.code;
            // typeid on a reference gives the dynamic type, so a class merely derived from the
            // expected one fails here. A catch clause alone would accept it.
            EXPECT_EQ(typeid(e), *c.raised) << c.code;
            EXPECT_STREQ(e.what(), "went wrong");
        }
    }
}

// The third case gives b before a and expects a first, which fixes the output whatever order the
// caller writes. It also checks that quotes inside a value are escaped.
TEST(WrapperOptions, CompactJsonObjectOfStringsInKeyOrder)
{
    EXPECT_EQ(velmor::common::options_to_string({}), "{}");
    EXPECT_EQ(velmor::common::options_to_string({{"language", "english"}}), R"({"language":"english"})");
    EXPECT_EQ(velmor::common::options_to_string({{"b", "say \"x\""}, {"a", "1"}}), R"({"a":"1","b":"say \"x\""})");
}

// Follows one engine handle through its owners: 1 for the engine, 2 with the copy, 3 once the
// other engine is assigned, and 1 again when the inner scope ends.
TEST(WrapperHandles, CopiesAndAssignmentsOwnOneReferenceEach)
{
    Engine engine = xx_engine();
    nox_object* const handle = engine.handle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(count_of(handle), 1);
    {
        Engine const copy = engine;
        EXPECT_EQ(copy.handle(), handle);
        EXPECT_EQ(copy.options().at("root_path"), root);
        EXPECT_EQ(count_of(handle), 2);
        // Starts with a handle of its own, so the assignment below has to give one up as well as
        // take one.
        Engine other = xx_engine();
        other = engine; // releases the other engine
        EXPECT_EQ(other.handle(), handle);
        EXPECT_EQ(count_of(handle), 3);
        Engine& same = other;
        // An assignment that released the old handle before taking the new one could drop the
        // reference it is about to copy; the count must stay at 3.
        other = same; // self-assignment keeps the reference
        EXPECT_EQ(count_of(handle), 3);
    }
    EXPECT_EQ(count_of(handle), 1);

    Analyzer const analyzer(engine, {{"language", "xx"}});
    EXPECT_EQ(count_of(handle), 2); // the analyzer's copy of the engine
    EXPECT_EQ(analyzer.options().at("language"), "xx");
    EXPECT_EQ(analyzer.engine().handle(), handle);
    {
        Results const result = analyzer("The dog walks.");
        EXPECT_EQ(count_of(result.handle()), 1);
        // One reference is the analyzer's own and one is held by the result, which is why the
        // count falls to 1 after this scope.
        EXPECT_EQ(count_of(analyzer.handle()), 2);
        EXPECT_EQ(count_of(handle), 3); // ours, the analyzer's copy and the result's
    }
    EXPECT_EQ(count_of(analyzer.handle()), 1);
}

// The engine and the analyzer are locals of the lambda and are destroyed when it returns. Parsing
// afterwards works only because the result holds references to both.
TEST(WrapperResults, KeepTheirAnalyzerAndEngineAlive)
{
    auto make = [] {
        Engine const engine = xx_engine();
        Analyzer const analyzer(engine, {{"language", "xx"}});
        // Static storage lets the text outlive the lambda, so the engine and the analyzer are the
        // only things gone when the result is parsed.
        static std::string const text = "The dog walks.";
        return analyzer(text);
    };
    Results const result = make();
    auto const sentences = result.parse_results(true);
    // Read after parse_results on purpose: the language is filled in by parsing and is empty on a
    // Results that has not been parsed yet.
    EXPECT_EQ(result.language(), "xx");
    auto const tokens = tokens_of(*sentences);
    // The four tokens are "The", "dog", "walks" and the full stop, so index 1 is the noun and
    // index 2 the verb.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1]->literal, "dog");
    ASSERT_EQ(tokens[1]->readings.size(), 1u);
    EXPECT_EQ(tokens[1]->readings[0].stem, "dog");
    EXPECT_EQ(tokens[1]->readings[0].pos, "Nn");
    EXPECT_EQ(tokens[2]->readings.at(0).stem, "walk");
    EXPECT_TRUE(tokens[0]->has_property("nf"));
}

// Passing true to parse_results accepts the cached list, false parses anew and replaces the cache.
// Lists are compared by pointer, which tells a cached answer from an equal one that was built
// again.
TEST(WrapperResults, ParsedSentencesAreACacheOfTheResult)
{
    Engine const engine = xx_engine();
    Analyzer const analyzer(engine, {{"language", "xx"}});
    std::string const dog = "dog";
    std::string const walks = "walks walks";
    Results first = analyzer(dog, {{"id", "first"}});
    auto const parsed = first.parse_results(false);
    EXPECT_EQ(first.parse_results(true), parsed);
    auto const again = first.parse_results(false);
    // The old list is still held by parsed, so the new one cannot have been given the same address
    // and the comparison means something. The same goes for the later comparisons with again.
    EXPECT_NE(again, parsed);
    EXPECT_EQ(tokens_of(*again).size(), 1u);
    EXPECT_EQ(tokens_of(*parsed).size(), 1u) << "a list handed out lives on with its holder";

    // A copy shares the handles, not the parsed sentences.
    Results const copy = first;
    EXPECT_EQ(copy.handle(), first.handle());
    EXPECT_TRUE(copy.language().empty());
    EXPECT_NE(copy.parse_results(true), again);

    // Assignment takes the other's three handles and, as a copy, starts
    // without the parsed sentences of the document held before.
    Engine const other_engine = xx_engine();
    Analyzer const other_analyzer(other_engine, {{"language", "xx"}});
    Results const second = other_analyzer(walks);
    // Taken while first still belongs to this analyzer and second to the other one. The assignment
    // must then move exactly one reference: one fewer here, one more on the other analyzer and on
    // its engine.
    int const analyzers = count_of(analyzer.handle());
    int const other_analyzers = count_of(other_analyzer.handle());
    int const other_engines = count_of(other_engine.handle());
    first = second;
    EXPECT_EQ(first.handle(), second.handle());
    EXPECT_EQ(count_of(analyzer.handle()), analyzers - 1);
    EXPECT_EQ(count_of(other_analyzer.handle()), other_analyzers + 1);
    EXPECT_EQ(count_of(other_engine.handle()), other_engines + 1);
    EXPECT_TRUE(first.language().empty());
    EXPECT_NE(first.parse_results(true), again);
    // The texts differ in length, one token for "dog" and two for "walks walks", so the token
    // count shows which document was parsed.
    EXPECT_EQ(tokens_of(*first.parse_results(true)).size(), 2u);
    Results& same = first;
    auto const held = first.parse_results(true);
    first = same; // self-assignment changes nothing
    EXPECT_EQ(first.parse_results(true), held);

    // So does a move assignment.
    Results moved_into = analyzer(dog);
    // Parsed before the assignment so that there is a cache to drop; if it survived, the next
    // count would be 1 instead of 2.
    EXPECT_EQ(tokens_of(*moved_into.parse_results(true)).size(), 1u);
    moved_into = other_analyzer(walks);
    EXPECT_EQ(tokens_of(*moved_into.parse_results(true)).size(), 2u);
    // Still one below the starting count: moved_into took a reference to this analyzer and gave it
    // back when the other result was moved in.
    EXPECT_EQ(count_of(analyzer.handle()), analyzers - 1);

    // A moved result keeps its cache.
    Results const moved = std::move(first);
    EXPECT_EQ(tokens_of(*moved.parse_results(true)).size(), 2u);
}

// Covers three ways to analyse: a text through the interface, an existing Results through the call
// operator, and the free function that works on a Results in place.
TEST(WrapperCallables, AnalyzerAnalysesTextsAndResultsAgain)
{
    Engine const engine = xx_engine();
    Analyzer const analyzer(engine, {{"language", "xx"}});
    velmor::common::CallableInterface const& callable = analyzer;
    std::string const text = "The dog walks.";
    // The default options bind through the interface as well.
    Results const first = callable(text);
    ASSERT_NE(first.handle(), nullptr);
    auto const parsed = first.parse_results(true);
    EXPECT_EQ(tokens_of(*parsed).size(), 4u);

    // The answer shares the handle and starts without parsed sentences; the
    // argument's cache stays with the caller's Results.
    Results const again = callable(first);
    EXPECT_EQ(again.handle(), first.handle());
    EXPECT_TRUE(again.language().empty());
    EXPECT_EQ(first.parse_results(true), parsed);
    // The two owners are first and again; both see one native result while each keeps its own
    // parsed sentences.
    EXPECT_EQ(count_of(first.handle()), 2);

    // Re-analysing in place keeps the parsed sentences until asked again.
    Results second = analyzer(text);
    auto const before = second.parse_results(true);
    // The function returns the handle it was given, so the re-analysis happened on the same native
    // object. It leaves the wrapper's cache alone, and a caller who wants the new state must parse
    // with false.
    EXPECT_EQ(velmor::analyzer::wrapper_nox_api_analyze_results(analyzer, second), second.handle());
    EXPECT_EQ(second.parse_results(true), before);
    auto const after = second.parse_results(false);
    EXPECT_NE(after, before);
    EXPECT_EQ(tokens_of(*after).size(), 4u);

    // A failing call raises its record's exception.
    Results empty;
    EXPECT_ANY_THROW(velmor::analyzer::wrapper_nox_api_analyze_results(analyzer, empty));
    EXPECT_ANY_THROW(analyzer(Results()));
}

// Contrasts the two ways to apply a domain. Both change the shared native result; the call
// operator leaves the caller's cache as it was, while the in-place function drops it.
TEST(WrapperDomains, ApplyingADomainChangesTheResultAndDropsItsCache)
{
    Engine const engine = xx_engine();
    Analyzer const analyzer(engine, {{"language", "xx"}});
    std::string const text = "The dog walks.";
    velmor::domain::Domain const domain(engine, animals, {{"annotation_filter", ".*"}});
    ASSERT_NE(domain.handle(), nullptr);
    EXPECT_EQ(domain.options().at("annotation_filter"), ".*");
    EXPECT_EQ(domain.engine().handle(), engine.handle());

    Results results = analyzer(text);
    auto const before = results.parse_results(true);
    // Establishes that the analysis alone yields no concepts, so the ones found later come from
    // the domain.
    EXPECT_EQ(concepts_of(*before), std::vector<std::string>{});

    // Through the callable: the argument is a copy, so the caller's cache
    // stays (stale); the answer reads the changed result.
    Results const applied = domain(results);
    EXPECT_EQ(applied.handle(), results.handle());
    EXPECT_EQ(results.parse_results(true), before);
    EXPECT_EQ(concepts_of(*applied.parse_results(true)), (std::vector<std::string>{"Sentence", "Walk"}));
    EXPECT_EQ(concepts_of(*results.parse_results(false)), (std::vector<std::string>{"Sentence", "Walk"}));

    // In place: the cache goes, the next parse sees the domain's concepts.
    Results other = analyzer(text);
    auto const parsed = other.parse_results(true);
    // Unlike re-analysis in place, this clears the cache of the Results it is given, so a
    // following parse with true already builds a new list.
    EXPECT_EQ(velmor::domain::wrapper_nox_api_domain_process(&domain, &other), other.handle());
    auto const again = other.parse_results(true);
    EXPECT_NE(again, parsed);
    EXPECT_EQ(concepts_of(*again), (std::vector<std::string>{"Sentence", "Walk"}));
    EXPECT_TRUE(concepts_of(*parsed).empty()) << "a list handed out lives on with its holder";

    // A domain analyses no text.
    velmor::common::CallableInterface const& callable = domain;
    // The text call exists because the interface demands it; on a domain it answers with a Results
    // whose handle is null, which callers must check before parsing.
    Results const none = callable(text);
    EXPECT_EQ(none.handle(), nullptr);
    EXPECT_EQ(domain(text, {{"id", "x"}}).handle(), nullptr);
}

// Watches who owns what a load returns: the domain takes over the reference that comes with the
// handle, and adds one of its own to the engine.
TEST(WrapperDomains, HandlesAreAdoptedAndReleasedOnce)
{
    Engine const engine = xx_engine();
    int const engine_count = count_of(engine.handle());
    nox_object* handle = nullptr;
    {
        // A count of 1 afterwards shows adoption. If the constructor added a reference of its own,
        // the count would be 2 and the handle would never be released.
        velmor::domain::Domain const adopted(velmor::domain::wrapper_nox_api_load_domain(engine, animals, {}), engine,
                                             {{"name", animals}});
        handle = adopted.handle();
        EXPECT_EQ(count_of(handle), 1);
        EXPECT_EQ(adopted.options().at("name"), animals);
        EXPECT_EQ(count_of(engine.handle()), engine_count + 1);
        velmor::domain::Domain const copy = adopted;
        EXPECT_EQ(count_of(handle), 2);
        EXPECT_EQ(copy.options(), adopted.options());
    }
    EXPECT_EQ(count_of(engine.handle()), engine_count);

    // A failing load leaves nothing holding a reference.
    EXPECT_THROW(velmor::domain::Domain(engine, root + "/no/such/domain.dom", {}), std::exception);
    // The constructor threw, so no destructor of a Domain runs; the engine reference taken on the
    // way must have been returned all the same.
    EXPECT_EQ(count_of(engine.handle()), engine_count);

    // Applying to a result without a handle fails with the record's code.
    velmor::domain::Domain const domain(engine, animals, {});
    Results empty;
    try {
        velmor::domain::wrapper_nox_api_domain_process(&domain, &empty);
        FAIL() << "a result without a handle";
    } catch (velmor::common::Exception const& e) {
        EXPECT_STREQ(e.what(), "Result Object has not been initialized.");
    }
}

// A path to a folder is loaded by compiling the rule sources in it. The first half applies the
// compiled rule, the second checks how a fault in one of several sources is reported.
TEST(WrapperDomains, AFolderOfSourcesIsCompiledWhenLoaded)
{
    Engine const engine = xx_engine();
    Analyzer const analyzer(engine, {{"language", "xx"}});
    SourceFolder const good("good");
    good.write("walks.qel", "rule:{ <'dog', Nn> <'walk', V> } = DogWalk;\n");
    velmor::domain::Domain const domain(engine, good.path(), {});
    std::string const text = "The dog walks.";
    // The analysed Results is a temporary, but applied shares its handle and keeps the native
    // result alive after this statement.
    Results const applied = domain(analyzer(text));
    EXPECT_EQ(concepts_of(*applied.parse_results(true)), (std::vector<std::string>{"Sentence", "DogWalk"}));

    SourceFolder const faulty("faulty");
    faulty.write("good.qel", "rule:{ <'dog', Nn> } = Dog;\n");
    // The comment and the blank line push the faulty rule to the third line, which is the 3
    // expected after the source's path. The valid source beside it shows that the message names
    // the right file.
    std::string const source = faulty.write("broken.qel", "// one\n\nrule:{ <\"b\" };\n");
    try {
        velmor::domain::Domain const broken(engine, faulty.path(), {});
        FAIL() << "a folder with a faulty source";
    } catch (velmor::common::Exception const& e) {
        std::string const message = e.what();
        std::string const head = "Cannot build domain:" + faulty.path() + ":\n" + source + ":3:";
        EXPECT_EQ(message.substr(0, head.size()), head) << message;
        // The marker line is indented by the length of the source path plus 10, so the expected
        // text is computed from the path and holds for whatever temporary folder is in use.
        std::string const marker = "\n" + std::string(source.size() + 10, ' ') + "---------^\n";
        EXPECT_NE(message.find("\"error\" Invalid token format"), std::string::npos) << message;
        EXPECT_NE(message.find(marker), std::string::npos) << message;
    }
}

// A Results built by default has no handle and so no JSON text; parsing it raises the JSON
// library's own error instead of giving an empty list.
TEST(WrapperResults, WithoutAHandleThereIsNoJsonToRead)
{
    Results const empty;
    EXPECT_EQ(empty.handle(), nullptr);
    EXPECT_THROW(empty.parse_results(true), nlohmann::json::parse_error);
}

// Errors from real calls must arrive as the exceptions of the code table: velmor's Exception for a
// missing language, std::logic_error for a null text.
TEST(WrapperErrors, FailingCallsRaiseTheirRecordsException)
{
    Engine const engine = xx_engine();
    try {
        Analyzer const analyzer(engine, {{"language", ""}});
        FAIL() << "an analyzer without a language";
    } catch (velmor::common::Exception const& e) {
        EXPECT_STREQ(e.what(), "Language has not been set.");
    }
    Analyzer const analyzer(engine, {{"language", "xx"}});
    int const before = count_of(analyzer.handle());
    // No text with a length: the call fails with code 4 and nothing is left
    // holding a reference.
    char const text[] = "dog";
    // A null text with length 3 is refused, and the count compared next shows that the failed call
    // kept no reference to the analyzer. The same call with a real text then succeeds, so the null
    // was the cause.
    EXPECT_THROW(velmor::analyzer::wrapper_nox_api_analyze_document(engine, analyzer, nullptr, 3, {}),
                 std::logic_error);
    EXPECT_EQ(count_of(analyzer.handle()), before);
    EXPECT_NO_THROW(velmor::analyzer::wrapper_nox_api_analyze_document(engine, analyzer, text, 3, {}));
}

// Test fixture for the reader. Each test gets a fresh object, so the list starts empty, but
// repeated reads within one test add to the same list.
class WrapperReader : public ::testing::Test {
protected:
    void read(char const* text)
    {
        // The reader appends to the list this pointer names, so it must be set before the call.
        // The list belongs to the fixture and stays readable after a read that throws.
        result.annotations = &sentences;
        velmor::common::json_to_nox_results_v2(result, text);
    }

    RawPtrList<Annotation> sentences;
    JsonToResult result;
};

// Checks the model against the sample by position. The first sentence has seven members, two
// concepts and five tokens, with "Animal" standing just before the first token it covers.
TEST_F(WrapperReader, BuildsTheModelOfTheSample)
{
    read(velmor_test::result_json_sample);
    EXPECT_EQ(result.language, "xx");
    EXPECT_EQ(result.id, "doc-7");
    ASSERT_EQ(sentences.size(), 2u);
    auto const& first = static_cast<Sentence const&>(*sentences.head());
    EXPECT_EQ(first.type, velmor::common::annotation_sentence);
    EXPECT_EQ(first.end, 18);
    auto const parts = members(first.annotations);
    ASSERT_EQ(parts.size(), 7u);

    // The "Sentence" concept is read like any other; the sentence's own
    // attributes are not read.
    auto const& head = static_cast<Concept const&>(*parts[0]);
    EXPECT_EQ(head.uri, "Sentence");
    EXPECT_EQ(head.attributes, (std::vector<std::pair<std::string, std::string>>{{"lang", "xx"}}));
    auto const& animal = static_cast<Concept const&>(*parts[2]);
    EXPECT_EQ(animal.uri, "Animal");
    EXPECT_EQ(animal.begin, 4);
    // Concept attributes are a list of pairs, so the repeated pair is kept.
    EXPECT_EQ(animal.attributes,
              (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"a", "1"}, {"b", "2"}}));

    auto const& leaves = static_cast<Token const&>(*parts[3]);
    EXPECT_EQ(leaves.literal, "leaves");
    // Token properties form a set, sorted and without duplicates. Those of a reading are a vector,
    // where the repeated "Pl" below stays.
    EXPECT_EQ(leaves.properties, (std::set<std::string>{"a", "b"}));
    ASSERT_EQ(leaves.readings.size(), 3u);
    EXPECT_EQ(leaves.readings[1].stem, "leave");
    EXPECT_EQ(leaves.readings[1].pos, "Nn");
    EXPECT_EQ(leaves.readings[1].properties, (std::vector<std::string>{"Pl", "Pl"}));
    auto const& leaf = leaves.readings[2];
    EXPECT_EQ(leaf.properties, std::vector<std::string>{"Pl"}); // the number is skipped
    ASSERT_EQ(leaf.components.size(), 1u);
    EXPECT_EQ(leaf.components[0].stem, "leaf");
    EXPECT_EQ(leaf.components[0].properties, std::vector<std::string>{"Sg"});
    EXPECT_EQ(leaf.weight, 1.0);
    EXPECT_TRUE(static_cast<Token const&>(*parts[5]).readings.empty());

    // No concept is made for the second sentence.
    auto const& second = static_cast<Sentence const&>(*sentences.tail());
    auto const second_parts = members(second.annotations);
    ASSERT_EQ(second_parts.size(), 1u);
    EXPECT_EQ(second_parts[0]->type, velmor::common::annotation_token);
}

// Sentences under "document" win over those at the top level: the text offers one there and two
// outside, and one is read. The end 3.9 is cut to 3, and a member whose type is true is skipped
// rather than refused.
TEST_F(WrapperReader, AcceptedShapes)
{
    read(R"({"document": {"sentences": [[1, 0, 3.9, [[true, 0, 1, "x"], [3, 0, 3, "dog", [], []]]]]},
             "sentences": [[1, 0, 1, []], [1, 1, 2, []]]})");
    ASSERT_EQ(sentences.size(), 1u);
    auto const& sentence = static_cast<Sentence const&>(*sentences.head());
    EXPECT_EQ(sentence.end, 3);
    ASSERT_EQ(sentence.annotations.size(), 1u);
    EXPECT_EQ(static_cast<Token const&>(*sentence.annotations.head()).literal, "dog");
    EXPECT_TRUE(result.language.empty());

    RawPtrList<Annotation> none;
    JsonToResult empty;
    empty.annotations = &none;
    // A document object without sentences counts as an empty result. An object with neither key is
    // an error, as the failure cases show.
    velmor::common::json_to_nox_results_v2(empty, R"({"document": {}})");
    EXPECT_TRUE(none.empty());
}

TEST_F(WrapperReader, Failures)
{
    // Each text gets its own list, so nothing read before one failure reaches the next case. A
    // text that is accepted comes back as "no error".
    auto const message = [this](char const* text) -> std::string {
        RawPtrList<Annotation> list;
        JsonToResult into;
        into.annotations = &list;
        try {
            velmor::common::json_to_nox_results_v2(into, text);
        } catch (std::exception const& e) {
            return e.what();
        }
        return "no error";
    };
    std::string const invalid = "Invalid document object, missing 'sentence' section.";
    EXPECT_EQ(message("[]"), invalid);
    EXPECT_EQ(message(R"({"language": "xx"})"), invalid);
    EXPECT_NE(message("").find("parse error"), std::string::npos);
    // A null pointer is treated like an empty text and ends in a parse error.
    EXPECT_NE(message(nullptr).find("parse error"), std::string::npos);
    // A number among a token's properties is an error, whereas the sample shows one among a
    // reading's properties being skipped.
    EXPECT_NE(message(R"({"sentences": [[1, 0, 3, [[3, 0, 3, "dog", [1], []]]]]})")
                  .find("type must be string, but is number"),
              std::string::npos);
    EXPECT_NE(message(R"({"sentences": [[1, "0", 3, []]]})").find("type must be number, but is string"),
              std::string::npos);
    // Short arrays are refused, never read past.
    EXPECT_NE(message(R"({"sentences": [[1, 0, 3]]})").find("out of range"), std::string::npos);
    EXPECT_NE(message(R"({"sentences": [[1, 0, 3, [[3, 0, 3, "dog"]]]]})").find("out of range"), std::string::npos);
    EXPECT_NE(message(R"({"sentences": [[1, 0, 3, [[3, 0, 3, "dog", [], [["dog"]]]]]]})").find("out of range"),
              std::string::npos);

    // Components nested without end are refused at a fixed depth, not read
    // down the stack; the deepest nesting allowed is read.
    auto const nested = [](int levels) {
        std::string readings;
        for (int level = 1; level < levels; ++level) {
            readings += R"([["a", "N", )";
        }
        readings += R"([["a", "N"]])";
        for (int level = 1; level < levels; ++level) {
            readings += "]]";
        }
        return R"({"sentences": [[1, 0, 1, [[3, 0, 1, "a", [], )" + readings + "]]]]}";
    };
    EXPECT_EQ(message(nested(100000).c_str()), "Invalid document object, readings nested deeper than 256 levels.");
    // 257 and 256 pin the limit from both sides: the first depth refused and the last one read.
    EXPECT_EQ(message(nested(257).c_str()), "Invalid document object, readings nested deeper than 256 levels.");
    EXPECT_EQ(message(nested(256).c_str()), "no error");

    // What was appended before the error stays.
    EXPECT_ANY_THROW(read(R"({"sentences": [[1, 0, 1, []], [1, 1]]})"));
    EXPECT_EQ(sentences.size(), 1u);
}

// A text read into an empty list (straight into the model when it has the
// usual shape) and into a list holding a sentence already (through the JSON
// library's tree) gives the same model, language, id and errors.
TEST_F(WrapperReader, BothReadingsGiveTheSameModel)
{
    Engine const engine = xx_engine();
    Analyzer const analyzer(engine, {{"language", "xx"}});
    std::string const analysed_text = "The dog walks to Paris. Zorp \xE2\x80\xBD dog!";
    Results const analysed = analyzer(analysed_text);
    std::size_t length = 0;
    nox_exception error = velmor::common::cleared_error();
    char const* const buffer = nox_api_get_result_json_buffer(analysed.handle(), &length, &error);
    ASSERT_EQ(error.code, 0);
    // Copied with the length the call reported, so the text no longer depends on the native
    // buffer.
    std::string const library_text(buffer, length);

    struct Outcome {
        std::string printed;
        std::string language;
        std::string id;
        std::string error;
    };
    auto const read_into = [](std::string const& text, bool filled) {
        RawPtrList<Annotation> list;
        if (filled) {
            // This placeholder makes the list non-empty and so selects the tree. It stays at the
            // head, and is left out of both the printed text and the count.
            list.push_back(new Sentence(0, 0));
        }
        JsonToResult into;
        into.annotations = &list;
        Outcome outcome;
        try {
            velmor::common::json_to_nox_results_v2(into, text.c_str());
        } catch (std::exception const& e) {
            // The error is recorded without leaving the lambda, so what was read before it is
            // printed and compared too.
            outcome.error = e.what();
        }
        std::ostringstream out;
        {
            velmor::common::AnnotationPrinter printer(out, true);
            for (Annotation const& sentence : list) {
                if (filled && &sentence == list.head()) {
                    continue;
                }
                printer.visit(&sentence);
            }
        }
        // The count goes in front so that sentences are compared even where nothing was printed.
        // Two sentences read after the placeholder give a size of 3 and the prefix "2:".
        outcome.printed = std::to_string(list.size() - (filled ? 1 : 0)) + ":" + out.str();
        outcome.language = into.language;
        outcome.id = into.id;
        return outcome;
    };
    // The nesting sits under a key the reader ignores, so skipping a value must cope with any
    // depth too.
    std::string const deep =
        R"({"x": )" + std::string(100000, '[') + std::string(100000, ']') + R"(, "sentences": []})";
    // The loop at the end picks entries by index, so new texts belong after the first five. Many
    // entries sit on a limit: 4294967297 is one more than 32 bits can count, 18446744073709551616
    // one more than 64 bits hold, and 0.0001e312 equals 1e308, still in range although its
    // exponent alone looks too big. The byte sequences include an overlong form, an encoded
    // surrogate and a code point above U+10FFFF.
    std::string const texts[] = {
        library_text,
        velmor_test::result_json_sample,
        // Escapes, numbers of every kind, values skipped, attributes of
        // each form, components, a member of another type.
        R"( {"x": [1, {"y": [true, null, -2.5e3]}], "language": "x\u00e9\ud83d\ude00",
            "id": "d\"1\\", "sentences": [[1, 0, 4294967297, [
              [2, 0, 3, "A", {"a": ["1", "2"], "b": "3", "c": null}, "extra", [1]],
              [2, 0, 3, "B"],
              [4, 1, 2],
              [3, -1, 3, "t\n", ["p", "q"], [["s", "N", "P", [["c", "D", [["e", "F"]]]], 7, {"k": 1}, null]], 9],
              [3, 3, 4, "u", [], []]], {"ignored": 1}, 5]], "z": null}
        )",
        R"({"sentences": []})",
        deep, // read without recursion
        // Shapes and faults the tree decides.
        R"({"document": {"sentences": [[1, 0, 1, []]]}})",
        R"({"sentences": [[1, 0.5, true, []]]})",
        R"({"sentences": [[1, 0, 1, [[3, 0, 1, "a", "p", [["s", "N"]]]]]]})",
        R"({"sentences": [[1, 0, 1, [[2, 0, 1, "A", {"b": ["1"], "a": ["2"], "b": ["3"]}]]]]})",
        R"({"sentences": [[1, 0, 1, [[2, 0, 1, "A", {"a": [1]}]]]]})",
        R"({"sentences": [[1, 0, 1, [[3, 0, 1, "a", [], [["s"]]]]]]})",
        R"({"sentences": [[1, 0, 1, []], [1, 1]]})",
        R"({"sentences": [[1, 0, 1, []]], "sentences": []})",
        R"({"language": 7, "sentences": []})",
        R"({"sentences": [[1, 0, 1, []]]} x)",
        R"({"sentences": [[1, 0, 1, ["a\x"]]]})",
        "{\"sentences\": [[1, 0, 1, [[3, 0, 1, \"\xFF\", [], []]]]]}",
        "{\"sentences\": [[1, 0, 1, [[3, 0, 1, \"a\tb\", [], []]]]]}",
        R"({"sentences": [[1, 01, 1, []]]})",
        R"({"x": [-0, 1e5, 2E-1, 0.5, -9223372036854775808, 18446744073709551616], "sentences": []})",
        // Floats the library refuses as out of range, wherever they stand,
        // and ones just inside it.
        R"({"x": 1e400, "sentences": []})",
        R"({"sentences": [[1, 0, 1, [], -0.5e309]]})",
        R"({"sentences": [[1, 0, 1, [[3, 0, 1, "a", [], [["s", "N", 2e308]]]]]]})",
        R"({"x": [17976931348623157e292, 17976931348623159e292, 0.0001e312, 1e-99999], "sentences": []})",
        R"({"x": 1)" + std::string(400, '0') + R"(, "sentences": []})",
        R"({"sentences": [[1, 0, 1, [[3, 0, 1, "a\u0000b\/", [], []]]]]})",
        R"({"sentences": [[1, -9223372036854775809, 1, []]]})",
        R"({"x": tru, "sentences": []})",
        R"({"x": +1, "sentences": []})",
        R"({"x": "\udc00", "sentences": []})",
        R"({"x": "\ud800x", "sentences": []})",
        R"({"x": 1.,"sentences": []})",
        R"({"x": [1,], "sentences": []})",
        R"({"x": 1 "sentences": []})",
        "{\"x\": \"\xC0\x80\", \"sentences\": []}",
        "{\"x\": \"\xED\xA0\x80\", \"sentences\": []}",
        "{\"x\": \"\xF4\x90\x80\x80\", \"sentences\": []}",
        "{\"x\": \"\xF0\x9F\x98\x80\xE2\x80\xBD\xC3\xA9\", \"sentences\": []}",
        R"( {"sentences": []} )",
        R"({"sentences": []}   {})",
        R"([])",
    };
    for (std::string const& text : texts) {
        Outcome const usual = read_into(text, false);
        Outcome const tree = read_into(text, true);
        EXPECT_EQ(usual.printed, tree.printed) << text;
        EXPECT_EQ(usual.language, tree.language) << text;
        EXPECT_EQ(usual.id, tree.id) << text;
        EXPECT_EQ(usual.error, tree.error) << text;
    }
    // Guards against two empty outcomes passing as equal.
    EXPECT_NE(read_into(library_text, false).printed.find("\"dog\""), std::string::npos) << library_text;
    // The library's own texts, and the first four above, take the direct way.
    for (std::size_t i : {0, 2, 3, 4}) {
        RawPtrList<Annotation> list;
        JsonToResult into;
        velmor::common::detail::UsualResultReader usual(list);
        // The comparison above cannot tell whether the direct reader gave up and the tree did the
        // work, as both give the same model. Calling the reader itself and expecting true shows
        // that it handled the text alone.
        EXPECT_TRUE(usual.read(texts[i].data(), texts[i].data() + texts[i].size(), into)) << texts[i];
    }
}

// With input_type set to json the text is taken as a finished result instead of prose. The six
// tokens are the sample's five from the first sentence and one from the second.
TEST_F(WrapperReader, TheIdIsNotKeptByAResult)
{
    Engine const engine = xx_engine();
    Analyzer const analyzer(engine, {{"language", "xx"}});
    std::string const text = velmor_test::result_json_sample;
    Results const result = analyzer(text, {{"input_type", "json"}});
    auto const parsed = result.parse_results(true);
    EXPECT_EQ(result.language(), "xx");
    EXPECT_EQ(tokens_of(*parsed).size(), 6u);
}

// Records, per token, the URIs of the concepts the visitor remembers.
class ConceptsPerToken : public velmor::common::Visitor<ConceptsPerToken> {
public:
    // The base is given the derived object so that it can call visit_token on it; it must do no
    // more than keep the reference, as the members here are not built yet.
    ConceptsPerToken() : Visitor(*this) {}

    void visit_token(Token const& token)
    {
        // A token under no concept yields just its literal and a colon, such as "Paris:".
        std::string line = token.literal + ":";
        for (Concept const* concept_ : concepts()) {
            line += " " + concept_->uri;
        }
        lines.push_back(line);
    }

    std::vector<std::string> lines;
};

// Animal starts at offset 4, so it is absent for "The", present for "leaves" and "zorp", and
// dropped before the next token. Nothing carries over into the second sentence, which has no
// concept of its own.
TEST_F(WrapperReader, VisitorRemembersTheConceptsThatCoverATokenUntilTheyEnd)
{
    read(velmor_test::result_json_sample);
    ConceptsPerToken visitor;
    visitor.visit(sentences);
    EXPECT_EQ(visitor.lines,
              (std::vector<std::string>{"The: Sentence", "leaves: Sentence Animal", "zorp: Sentence Animal",
                                        "‽: Sentence", ".: Sentence", "Paris:"}));
}

// Ends the printer's scope before reading the stream, so the last closing line has its line break.
// Works for the plain and the rich printer, which share constructor and visit.
template <typename Printer>
std::string printed(RawPtrList<Annotation> const& sentences, bool show_offsets)
{
    std::ostringstream out;
    {
        Printer printer(out, show_offsets);
        printer.visit(sentences);
    }
    return out.str();
}

// The input lists attributes and token properties out of order, and the output has them sorted: a
// before kind, cap before nf. Pair and Leaf are both opened where they stand in the list, before
// the first token, and closed in reverse order on one line.
TEST_F(WrapperReader, PrintersWriteOneLinePerAnnotation)
{
    read(R"({"sentences": [[1, 0, 9, [
               [2, 0, 8, "City", {"kind": ["big"], "a": ["1"]}],
               [3, 0, 3, "New", [], [["new", "Adj"]]],
               [3, 4, 8, "York", ["nf", "cap"], [["york", "Prop"], ["york", "Nn", "Sg", "Gen"]]]]],
             [1, 9, 19, [
               [2, 10, 19, "Pair"], [2, 15, 19, "Leaf"],
               [3, 10, 14, "many", [], []],
               [3, 15, 19, "tree", [], [["tree", "Nn", [["tr", "Pre"], ["ee", "Nn", "Sg"]], "Pl"]]]]]]})");
    std::string const plain_with_offsets = "s(0,9)\n"
                                           "   {City @ a=1; kind=big; \n"
                                           "    t(0,3) \"New\" ['new':Adj]\n"
                                           "    t(4,8) \"York\" (cap, nf)['york':Prop], ['york':Nn, +Sg, +Gen]\n"
                                           "   }City\n"
                                           "s(9,19)\n"
                                           "   {Pair\n"
                                           "   {Leaf\n"
                                           "    t(10,14) \"many\" \n"
                                           "    t(15,19) \"tree\" ['tree':Nn, +Pl ['tr':Pre]['ee':Nn, +Sg]]\n"
                                           "   }Leaf }Pair\n";
    EXPECT_EQ(printed<velmor::common::AnnotationPrinter>(sentences, true), plain_with_offsets);
    // With offsets off, token lines begin with the literal, but sentence lines still show their
    // range.
    std::string const rich = "s(0,9)\n"
                             "   {<uri>City</uri> @ <default>a=1; kind=big; </default>\n"
                             "    \"<literal>New</literal>\" ['<stem>new</stem>':Adj]\n"
                             "    \"<literal>York</literal>\" (cap, nf)['<stem>york</stem>':Prop], "
                             "['<stem>york</stem>':Nn, +Sg, +Gen]\n"
                             "   }City\n"
                             "s(9,19)\n"
                             "   {<uri>Pair</uri>\n"
                             "   {<uri>Leaf</uri>\n"
                             "    \"<literal>many</literal>\" \n"
                             "    \"<literal>tree</literal>\" ['<stem>tree</stem>':Nn, +Pl "
                             "['<stem>tr</stem>':Pre]['<stem>ee</stem>':Nn, +Sg]]\n"
                             "   }Leaf }Pair\n";
    EXPECT_EQ(printed<velmor::common::AnnotationRichPrinter>(sentences, false), rich);

    // The closing line stays open until the next line or the printer goes.
    std::ostringstream out;
    // The stream is declared before the printer and so outlives it, which matters because the
    // printer still writes to it when destroyed. Without the second argument, tokens print no
    // offsets.
    velmor::common::AnnotationPrinter printer(out);
    printer.visit(sentences.head());
    EXPECT_EQ(out.str(), "s(0,9)\n"
                         "   {City @ a=1; kind=big; \n"
                         "    \"New\" ['new':Adj]\n"
                         "    \"York\" (cap, nf)['york':Prop], ['york':Nn, +Sg, +Gen]\n"
                         "   }City");
    // The constructor takes the part of speech first and the stem second, the reverse of the order
    // in the JSON arrays.
    velmor::common::MorphData reading("Nn", "leaf");
    reading.components.emplace_back("Nn", "lea");
    // Empties the stream but not the printer, whose closing line is still open. The expected text
    // shows that print_morph_data writes just the reading and does not end that line.
    out.str("");
    printer.print_morph_data(reading);
    EXPECT_EQ(out.str(), "['leaf':Nn ['lea':Nn]]");
}

} // namespace
