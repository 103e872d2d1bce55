// Rule functions and the discourse steps (instance linking, anaphora, the
// conjecture lexicon) applied to English text end to end: small rule
// domains, one per function or step, compiled from sources when loaded and
// applied through nox_api_domain_process; the result and metadata JSON show
// each effect. Through the exported C API only.

#include "english_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace english_host;

// The concepts of a result but "Sentence" and the function concepts kept
// in it, "<uri>[<begin>,<end>)" with
// "@<attributes JSON>" when they have attributes, and its tokens,
// "<literal>[<begin>,<end>)<properties JSON><readings JSON>", in document
// order.
void read_annotations(json const& tree, std::vector<std::string>& concepts, std::vector<std::string>& tokens)
{
    for (json const& sentence : tree.at("sentences")) {
        for (json const& annotation : sentence.at(3)) {
            std::string const span = "[" + annotation.at(1).dump() + "," + annotation.at(2).dump() + ")";
            std::string const name = annotation.at(3).get<std::string>();
            if (annotation.at(0).get<int>() == 3) {
                tokens.push_back(name + span + annotation.at(4).dump() + annotation.at(5).dump());
            } else if (name != "Sentence" && name.rfind("qel::", 0) != 0) {
                concepts.push_back(name + span + (annotation.at(4).empty() ? "" : "@" + annotation.at(4).dump()));
            }
        }
    }
}

// The concepts of `result`'s JSON as read_annotations gives them; none,
// with a failure, when the JSON can't be had.
std::vector<std::string> result_concepts(nox_object* result)
{
    nox_exception error = no_error();
    std::size_t length = 0;
    char const* written = nox_api_get_result_json_buffer(result, &length, &error);
    EXPECT_NE(written, nullptr) << message_of(error);
    std::vector<std::string> concepts;
    std::vector<std::string> tokens;
    if (written != nullptr) {
        read_annotations(json::parse(std::string(written, length)), concepts, tokens);
    }
    return concepts;
}

// `text` analysed (with the document options `options`) and given the
// domain of `source` or of a folder of `sources` (with the ".dom_info"
// `dom_info` unless null): its result and metadata JSON, or the failure.
struct DomainRun {
    DomainRun(English const& english, std::string const& source, std::string const& text,
              json const& dom_info = nullptr, std::string const& options = "")
        : DomainRun(english, SourceFiles{{"domain.qel", source}}, text, dom_info, options)
    {}
    DomainRun(English const& english, SourceFiles const& sources, std::string const& text,
              json const& dom_info = nullptr, std::string const& options = "")
    {
        SourceFolder const folder(sources);
        if (!dom_info.is_null()) {
            std::ofstream(folder.path / "domain.dom_info") << dom_info.dump();
        }
        run(english, folder.path, text, options);
    }
    // The domain of a folder the caller keeps.
    DomainRun(English const& english, SourceFolder const& folder, std::string const& text)
    {
        run(english, folder.path, text, "");
    }

    void run(English const& english, fs::path const& folder, std::string const& text, std::string const& options)
    {
        nox_exception error = no_error();
        nox_object* const domain = nox_api_load_domain(english.engine, folder.string().c_str(), nullptr, 0, &error);
        if (domain == nullptr) {
            failure = "load: " + message_of(error);
            return;
        }
        nox_object* const result = nox_api_analyze_document(english.analyzer, text.data(), text.size(), options.c_str(),
                                                            options.size(), &error);
        if (result == nullptr) {
            failure = "analyse: " + message_of(error);
        } else if (nox_api_domain_process(domain, result, &error) != result) {
            failure = "process: " + message_of(error);
            code = error.code;
        } else {
            read(result);
        }
        if (result != nullptr && nox_api_dec_ref(result, &error) != 0) {
            failure += " the result's count did not reach 0";
        }
        if (nox_api_dec_ref(domain, &error) != 0) {
            failure += " the domain's count did not reach 0";
        }
    }

    void read(nox_object* result)
    {
        nox_exception error = no_error();
        std::size_t length = 0;
        char const* written = nox_api_get_result_json_buffer(result, &length, &error);
        if (written == nullptr) {
            failure = "result: " + message_of(error);
            return;
        }
        read_annotations(json::parse(std::string(written, length)), concepts, tokens);
        written = nox_api_get_result_json_metadata_buffer(result, &length, &error);
        if (written == nullptr) {
            failure = "metadata: " + message_of(error);
            return;
        }
        metadata = length == 0 ? json() : json::parse(std::string(written, length));
    }

    std::string failure;
    int code = 0; // the error code of a failed process call
    std::vector<std::string> concepts;
    std::vector<std::string> tokens;
    json metadata;
};

struct FunctionCase {
    char const* name;
    char const* source;
    char const* text;
    std::vector<std::string> concepts;
    std::vector<std::string> tokens; // the tokens checked, in order; empty: none
    json metadata;
};

std::vector<FunctionCase> const function_cases{
    {"filter: the named concepts inside the span are deleted",
     R"(rule:{ <"John"> } = Person;
rule:{ <"Mary"> } = Person;
rule:{ <"Paris"> } = City;
rule:{ <"met"> <"Mary"> } = qel::filter@(concept="Person");
)",
     "John met Mary in Paris.",
     {"Person[0,4)", "City[17,22)"},
     {},
     json::object()},
    {"filter with further attributes: only those values are removed",
     R"(rule:{ <"John"> } = Person@(role="chef", name="John");
rule:{ <"John"> } = qel::filter@(concept="Person", role="chef");
)",
     "John met Mary in Paris.",
     {R"(Person[0,4)@{"name":["John"]})"},
     {},
     json::object()},
    {"delete",
     R"(rule:{ <"Paris"> } = City;
rule:{ <"in"> <"Paris"> } = qel::delete@(concept="City");
)",
     "John met Mary in Paris.",
     {},
     {},
     json::object()},
    {"push_att: the concept at the span takes the attributes",
     R"(rule:{ <"Paris"> } = Place@(country="France");
rule:{ <"Paris"> } = City;
rule:{ <"Paris"> } = qel::push_att@(from="Place", to="City");
)",
     "John met Mary in Paris.",
     {R"(City[17,22)@{"country":["France"]})", R"(Place[17,22)@{"country":["France"]})"},
     {},
     json::object()},
    {"inherit: from a concept inside to one around",
     R"(rule:{ <"John"> <"Smith"> } = Name;
rule:{ <"John"> } = Given@(first="John", kind="given");
rule:{ <"John"> <"Smith"> } = qel::inherit@(from="Given", to="Name", attributes="first");
)",
     "John Smith met Mary in Paris.",
     {R"(Name[0,10)@{"first":["John"]})", R"(Given[0,4)@{"first":["John"],"kind":["given"]})"},
     {},
     json::object()},
    {"rewrite: literal, reading and properties of the token",
     R"(rule:{ <"Paris"> } = qel::rewrite@(_tokens="""[{"literal": "PARIS", "morphology": {"pos": "Nn-Std", "stem": "paris"}, "properties": ["city"]}]""");
)",
     "John met Mary in Paris.",
     {},
     {R"(John[0,4)["init-cap","init-token"][["John","Prop-Std","fam","giv"]])", R"(met[5,8)[][["meet","V-Past"]])",
      R"(Mary[9,13)["init-cap"][["Mary","Prop-Std","giv"]])", R"(in[14,16)[][["in","Prep-Std"]])",
      R"(PARIS[17,22)["city"][["paris","Nn-Std"]])", R"(.[22,23)[][[".","Punct-Sent"]])"},
     json::object()},
    {"set_metadata",
     R"(rule:{ <"in"> } = qel::set_metadata@(place="in", kind="x");
rule:{ <"met"> } = qel::set_metadata@(kind="y");
)",
     "John met Mary in Paris.",
     {},
     {},
     json{{"kind", {"x", "y"}}, {"place", {"in"}}}},
    {"set_memento, then has_memento in a later rule",
     R"(rule:{ <"John"> } = qel::set_memento@(topic="people");
rule:{ <"Paris"> } = qel::has_memento@(concept="Seen", topic="people");
rule:{ <"John"> } = qel::has_memento@(concept="AtOnce", topic="people");
rule:{ <"Mary"> } = qel::has_memento@(concept="Before", topic="people");
rule:{ <"in"> } = qel::has_memento@(concept="Other", topic="places");
)",
     "Mary met John in Paris.",
     {"AtOnce[9,13)", "Seen[17,22)"},
     {},
     json::object()},
};

TEST(EnglishRuleFunctions, EachFunctionChangesTheResult)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    for (FunctionCase const& c : function_cases) {
        DomainRun const run(english, c.source, c.text);
        ASSERT_EQ(run.failure, "") << c.name;
        EXPECT_EQ(run.concepts, c.concepts) << c.name;
        if (!c.tokens.empty()) {
            EXPECT_EQ(run.tokens, c.tokens) << c.name;
        }
        EXPECT_EQ(run.metadata, c.metadata) << c.name;
    }
}

// A folder of 17 sources runs them in the order of their names, though the
// 17th source's index ("10") comes before the third's ("2") as text: a delete
// in the third source acts on what the sources before it made, and not on
// what the last one makes.
TEST(EnglishRuleFunctions, ADeleteInTheThirdOfSeventeenSources)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    struct Case {
        std::vector<std::string> deleted; // by the third source, "f02.qel"
        std::vector<std::string> gone;
    };
    Case const cases[] = {
        {{"Pet16"}, {}},
        {{"Pet01", "Pet16"}, {"Pet01"}},
    };
    for (Case const& c : cases) {
        SourceFiles sources;
        std::vector<std::string> expected;
        for (int i = 0; i < 17; ++i) {
            std::string const name = "Pet" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            sources.emplace_back("f" + name.substr(3) + ".qel", "rule:{ <\"dog\"> } = " + name + ";\n");
            if (std::find(c.gone.begin(), c.gone.end(), name) == c.gone.end()) {
                expected.push_back(name + "[4,7)");
            }
        }
        for (std::string const& name : c.deleted) {
            sources[2].second += "rule:{ <\"dog\"> } = qel::delete@(concept=\"" + name + "\");\n";
        }
        SCOPED_TRACE(sources[2].second);
        DomainRun const run(english, sources, "The dog ran.");
        ASSERT_EQ(run.failure, "");
        std::vector<std::string> concepts = run.concepts;
        std::sort(concepts.begin(), concepts.end());
        EXPECT_EQ(concepts, expected);
    }
}

// A folder edited between two loads: a source removed, and one added after
// the rest whose rule deletes what an earlier source made. The second load's
// build keeps the rules of the sources left, and runs all in the order of a
// full build of the same sources: it gives that build's results.
TEST(EnglishRuleFunctions, AFolderEditedBetweenLoadsRunsAsBuiltInFull)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    SourceFiles sources;
    for (int i = 0; i < 6; ++i) {
        sources.emplace_back("s" + std::to_string(i) + ".qel", "rule:{ <\"dog\"> } = P" + std::to_string(i) + ";\n");
    }
    SourceFolder const folder(sources);
    DomainRun const first(english, folder, "The dog ran.");
    ASSERT_EQ(first.failure, "");
    EXPECT_EQ(first.concepts.size(), 6U);

    fs::remove(folder.path / "s1.qel");
    sources.erase(sources.begin() + 1);
    sources.emplace_back("s9.qel", "rule:{ <\"dog\"> } = qel::delete@(concept=\"P3\");\n");
    std::ofstream(folder.path / sources.back().first) << sources.back().second;
    DomainRun const edited(english, folder, "The dog ran.");
    DomainRun const full(english, sources, "The dog ran.");
    ASSERT_EQ(edited.failure, "");
    ASSERT_EQ(full.failure, "");
    std::vector<std::string> made = edited.concepts;
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"P0[4,7)", "P2[4,7)", "P4[4,7)", "P5[4,7)"}));
    std::vector<std::string> made_in_full = full.concepts;
    std::sort(made_in_full.begin(), made_in_full.end());
    EXPECT_EQ(made, made_in_full);
}

struct DiscourseCase {
    char const* name;
    char const* source;
    json dom_info; // null: none
    char const* options;
    char const* text;
    std::vector<std::string> concepts;
};

// Person rules in a cluster before "instances" and "anaphora".
char const* const person_source = R"(namespace entities {
rule:{ { <"John"> } = PersonGiv { <"Smith"> } = PersonFam } = Person;
rule:{ { { <"Smith"> } = PersonFam } = Person <"said"> };
}
)";

char const* const anaphora_source = R"(namespace entities { rule:{ <"John"> } = Person@(gender="male"); }
namespace anaphora {
rule:{ { <"he"> } = qel::anaphora@(scope="-1:0", concept="Person", relevancy="gender:male:1") };
}
)";

std::vector<DiscourseCase> const discourse_cases{
    {"instances: the mentions of one person share its attributes",
     person_source,
     json{{"instances", true}},
     "",
     "John Smith came to Paris. Smith said nothing. Then Smith said yes.",
     {R"(Person[0,10)@{"canonical":["John Smith"],"family":["Smith"],"given":["John"]})", "PersonGiv[0,4)",
      "PersonFam[5,10)", R"(Person[26,31)@{"canonical":["John Smith"],"family":["Smith"],"given":["John"]})",
      "PersonFam[26,31)", R"(Person[51,56)@{"canonical":["John Smith"],"family":["Smith"],"given":["John"]})",
      "PersonFam[51,56)"}},
    {"instances: nothing is linked without the domain's flag",
     person_source,
     nullptr,
     "",
     "John Smith came to Paris. Smith said nothing. Then Smith said yes.",
     {"Person[0,10)", "PersonGiv[0,4)", "PersonFam[5,10)", "Person[26,31)", "PersonFam[26,31)", "Person[51,56)",
      "PersonFam[51,56)"}},
    {"anaphora: the pronoun becomes the person it refers to",
     anaphora_source,
     json{{"anaphora", true}},
     "",
     "John came to Paris. Then he left.",
     {R"(Person[0,4)@{"gender":["male"]})", R"(Person[25,27)@{"canonical":["John"],"gender":["male"]})"}},
    {"anaphora: the document's option switches it off",
     anaphora_source,
     json{{"anaphora", true}},
     R"({"anaphora": "false"})",
     "John came to Paris. Then he left.",
     {R"(Person[0,4)@{"gender":["male"]})"}},
    {"conjecture: a name learnt in one place is found in the others, with its ending",
     R"(namespace conjecture {
rule:{ <"Mrs"> { <"Doe"> } = Person@(_ending="s") };
}
)",
     nullptr,
     "",
     "Mrs Doe came home. The Does left early. Doe stayed, but not Doerr.",
     {"Person[4,7)", "Person[23,27)", "Person[40,43)"}},
};

TEST(EnglishRuleFunctions, DiscourseStepsChangeTheResult)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    for (DiscourseCase const& c : discourse_cases) {
        DomainRun const run(english, c.source, c.text, c.dom_info, c.options);
        ASSERT_EQ(run.failure, "") << c.name;
        EXPECT_EQ(run.concepts, c.concepts) << c.name;
    }
}

TEST(EnglishRuleFunctions, AFaultyCallFailsItsDomainNamingTheRule)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    struct Case {
        std::string tokens;
        char const* message; // the start of the failure's text
        int code;
    };
    // 100,000 nested arrays (200 KB): refused before anything prints them.
    std::string const deep = std::string(100000, '[') + std::string(100000, ']');
    std::vector<Case> const cases{
        {deep, "process: qel::rewrite: _tokens nests arrays and objects deeper than 64 levels. [rule ", 1},
        {"not json", "process: [json.exception.parse_error.101] parse error at line 1, column 2: ", 2},
    };
    for (Case const& c : cases) {
        std::string const source = R"(rule:{ <"Paris"> } = qel::rewrite@(_tokens=""")" + c.tokens + R"(""");
)";
        DomainRun const run(english, source, "John met Mary in Paris.");
        EXPECT_EQ(run.failure.rfind(c.message, 0), 0U) << run.failure.substr(0, 200);
        EXPECT_NE(run.failure.find(" [rule "), std::string::npos) << run.failure.substr(0, 200);
        EXPECT_EQ(run.code, c.code) << run.failure.substr(0, 200);
    }
}

// A property one domain's rewrite writes is seen by a domain applied after
// it: compiled strict, the later domain is warned (the compiler does not see
// the other domains of a run), not refused, and the run finds its concept.
TEST(EnglishRuleFunctions, ARewrittenPropertyServesALaterDomainCompiledStrict)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    SourceFolder const first(R"(rule:{ <"dog"> } = qel::rewrite@(_tokens="""[{"properties": ["animal"]}]""");)");
    SourceFolder const second("rule:{ <+animal> } = Pet;\n");
    json const request = {{"domains", second.path.string()},
                          {"language", "english"},
                          {"zorvik", data_folder.string()},
                          {"strict", "true"},
                          {"force", "true"}};
    std::string const options = request.dump();
    nox_exception error = no_error();
    char const* const answer = nox_api_compile_domain(options.c_str(), options.size(), &error);
    ASSERT_NE(answer, nullptr) << message_of(error);
    json const compiled = json::parse(answer);
    EXPECT_TRUE(compiled.value("return", false)) << compiled.dump();
    std::vector<std::string> warnings;
    for (auto const& [file, list] : compiled.at("sink").items()) {
        for (json const& message : list) {
            EXPECT_NE(message.value("type", ""), "error") << message.dump();
            if (message.value("type", "") == "warning") {
                warnings.push_back(message.value("msg", "").substr(0, 27));
            }
        }
    }
    EXPECT_EQ(warnings, std::vector<std::string>{"Unknown property '+animal':"});

    std::string const text = "The dog barked.";
    nox_object* const result = nox_api_analyze_document(english.analyzer, text.data(), text.size(), nullptr, 0, &error);
    ASSERT_NE(result, nullptr) << message_of(error);
    for (fs::path const& folder : {first.path, second.path / "domain.dom"}) {
        nox_object* const domain = nox_api_load_domain(english.engine, folder.string().c_str(), nullptr, 0, &error);
        ASSERT_NE(domain, nullptr) << message_of(error);
        EXPECT_EQ(nox_api_domain_process(domain, result, &error), result) << message_of(error);
        EXPECT_EQ(nox_api_dec_ref(domain, &error), 0);
    }
    EXPECT_EQ(result_concepts(result), std::vector<std::string>{"Pet[4,7)"});
    EXPECT_EQ(nox_api_dec_ref(result, &error), 0);
}

// Many domains given one document in turn, each crowding one span with more
// names than a run keeps unindexed, with intermediates the pass after each
// domain destroys and deletions, filters and attribute pushes at the shared
// spans: every domain's process call succeeds and the result holds what the
// last one left (under the address sanitizer: without touching a destroyed
// concept).
TEST(EnglishRuleFunctions, ManyDomainsOverSharedSpansOfOneDocument)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    constexpr int domains = 8;
    constexpr int names = 40;
    std::vector<std::unique_ptr<SourceFolder>> folders;
    for (int d = 0; d < domains; ++d) {
        std::string source;
        for (int n = 0; n < names; ++n) {
            std::string const shared = "C" + std::to_string(n);
            std::string const own = "D" + std::to_string(d) + "_" + std::to_string(n);
            source += "rule:{ <\"the\"> <\"cat\"> } = " + (n % 2 == 0 ? shared : own) + "@(at=\"" + std::to_string(d) +
                      "\");\n";
            source += "rule:{ <\"cat\"> } = " + own + ";\n";
        }
        // The unnamed group is an intermediate concept.
        source += "rule:{ { <\"the\"> <\"cat\"> } <\"sat\"> } = Sitting;\n";
        source += "rule:{ <\"the\"> <\"cat\"> } = qel::delete@(concept=\"C" + std::to_string(2 * d) + "\");\n";
        source += "rule:{ <\"the\"> <\"cat\"> } = qel::filter@(concept=\"C" + std::to_string(2 * d + 2) + "\", at=\"" +
                  std::to_string(d) + "\");\n";
        source += "rule:{ <\"cat\"> } = qel::delete@(concept=\"D" + std::to_string(d) + "_2\");\n";
        source += "rule:{ <\"the\"> <\"cat\"> } = qel::delete@(concept=\"D" + std::to_string(d) + "_1\");\n";
        source += "rule:{ <\"the\"> <\"cat\"> } = qel::push_att@(from=\"C30\", to=\"C32\");\n";
        folders.push_back(std::make_unique<SourceFolder>(source));
    }
    std::string text;
    for (int s = 0; s < 6; ++s) {
        text += "Then the cat sat on the cat and the cat ran. ";
    }
    nox_exception error = no_error();
    nox_object* const result = nox_api_analyze_document(english.analyzer, text.data(), text.size(), nullptr, 0, &error);
    ASSERT_NE(result, nullptr) << message_of(error);
    for (int d = 0; d < domains; ++d) {
        nox_object* const domain =
            nox_api_load_domain(english.engine, folders[d]->path.string().c_str(), nullptr, 0, &error);
        ASSERT_NE(domain, nullptr) << d << ": " << message_of(error);
        EXPECT_EQ(nox_api_domain_process(domain, result, &error), result) << d << ": " << message_of(error);
        std::vector<std::string> const concepts = result_concepts(result);
        auto const count = [&](std::string const& prefix) {
            return std::count_if(concepts.begin(), concepts.end(),
                                 [&](std::string const& c) { return c.rfind(prefix + "[", 0) == 0; });
        };
        // Three "the cat" per sentence: the odd names over each, the even
        // ones over its "cat", but those deleted there.
        std::string const own = "D" + std::to_string(d) + "_";
        EXPECT_EQ(count(own + "3"), 18) << d;
        EXPECT_EQ(count(own + "4"), 18) << d;
        EXPECT_EQ(count(own + "1"), 0) << d;
        EXPECT_EQ(count(own + "2"), 0) << d;
        EXPECT_EQ(count("C" + std::to_string(2 * d)), 0) << d;
        EXPECT_EQ(count("Sitting"), 6) << d;
        EXPECT_EQ(nox_api_dec_ref(domain, &error), 0);
    }
    EXPECT_EQ(nox_api_dec_ref(result, &error), 0);
}

} // namespace
