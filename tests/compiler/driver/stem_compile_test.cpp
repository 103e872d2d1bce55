// Lexicon stem checks in whole compilations: exact verdicts on the test
// language, then real ones on the English data (skipped while
// scripts/make-english.sh has not made them in the build tree).

#include "compiler/driver/compile_driver.hpp"
#include "core-afst/src/files_store.hpp"

#include "stem_language.hpp"
#include "support/set_up_data.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using nlohmann::json;

using Sources = std::map<std::string, std::string>;
using Options = std::map<std::string, std::string>;

// Fixture that writes sources into a temporary folder, builds them as one domain and turns the
// JSON answer into plain strings to compare. Every compile() call overwrites `answer`, so a test
// has to check it before it compiles again.
class StemCompile : public ::testing::Test {
protected:
    // Compiles the sources with the options; the answer's diagnostics of each
    // source as "line code type: message" (code 0 for errors).
    std::map<std::string, std::vector<std::string>> compile(Sources const& sources, Options const& options)
    {
        // The folder lives as long as the test, so a second call finds the files of the first one
        // still there. Tests that compile several times reuse the same file names, which replaces
        // the old text.
        for (auto const& [name, text] : sources) {
            dir.write(name, text);
        }
        // The map becomes a JSON object whose values are all strings, which is why options are
        // written as "true" and not as a boolean.
        json request = options;
        request["domains"] = dir.path().string();
        request["output_file"] = (out.path() / "domain.dom").string();
        // Forced unless the test says otherwise, so that a second compile into the same output
        // folder does not depend on what the first one left there.
        if (!request.contains("force")) {
            request["force"] = "true";
        }
        answer = json::parse(nox::compiler::build_domain(request.dump()));
        std::map<std::string, std::vector<std::string>> found;
        for (auto const& [name, text] : sources) {
            // The sink is keyed by the canonical path, which can differ from the path of the
            // temporary folder when that goes through a symbolic link. canonical() needs an
            // existing file, so the sources must be written first.
            auto const key = fs::canonical(dir.path() / name).string();
            // Creates the entry even when the source has no diagnostics, so found.at(name) gives
            // an empty list instead of throwing.
            auto& lines = found[name];
            if (!answer["sink"].contains(key)) {
                continue;
            }
            for (auto const& entry : answer["sink"][key]) {
                // A missing line shows as -1 and a missing code as 0, while "type" and "msg" have
                // to be present: get() throws on a null value.
                lines.push_back(std::to_string(entry.value("line", -1)) + " " + std::to_string(entry.value("code", 0)) +
                                " " + entry["type"].get<std::string>() + ": " + entry["msg"].get<std::string>());
                // These diagnostics belong to a whole line, so a column other than 0 fails the
                // test that compiled the source.
                EXPECT_EQ(entry.value("column", 0), 0) << entry.dump();
            }
        }
        return found;
    }

    // Takes the options by value and sets the language and its folder on the copy, so a test
    // passes only what it wants to add, such as {{"strict", "true"}}.
    Options xx(Options options = {})
    {
        options["language"] = "xx";
        options["zorvik"] = language.string();
        return options;
    }

    // Made (once per program) before TMPDIR points into this test's folder.
    std::filesystem::path const language = velmor_test::stem_language_folder();
    // Members are initialised in the order written and destroyed in reverse. `tmpdir` therefore
    // comes last of the folders: it needs the path of `tmp`, and it goes away before the folder it
    // points to is removed.
    velmor_test::TempDir dir;
    velmor_test::TempDir out;
    velmor_test::TempDir tmp;
    velmor_test::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    json answer;
};

using Found = std::vector<std::string>;

std::string const stem_sources = "lexicon:(input=\"stem\"){\n"
                                 "dog,\n"
                                 "walks,\n"
                                 "leaves,\n"
                                 "zorp,\n"
                                 "wal.k,\n"
                                 "x,\n"
                                 "dog walks\n"
                                 "} = Animal;\n"
                                 "lexicon:(input=\"literal\"){\n"
                                 "walks\n"
                                 "} = Thing;\n"
                                 "rule:{ <'walks'> <\"walks\"> { <'dog'> } } = Walk;\n"
                                 "@stem: off\n"
                                 "lexicon:(input=\"stem\"){ zorp } = Off;\n"
                                 "rule:{ <'zorp'> } = Off;\n"
                                 "@stem: On\n"
                                 "rule:{ <'zorp'> } = Off;\n"
                                 "@stem: on\n"
                                 "namespace ns { chain [ rule:{ (<'leaves'> | <'cats'>) } = Ns; ] }\n";

TEST_F(StemCompile, StemLexiconsAndRuleTokens)
{
    // b.qel holds nothing but the directive, so a setting that leaked out of its source could
    // leave c.qel without its warning.
    auto const found =
        compile({{"a.qel", stem_sources}, {"b.qel", "@stem: off\n"}, {"c.qel", "rule:{ <'zorp'> } = Cc;\n"}}, xx());
    // Without strict parsing the stem findings are warnings and the build still succeeds.
    EXPECT_EQ(answer["return"], true) << answer.dump();
    EXPECT_EQ(found.at("a.qel"),
              (Found{
                  "3 1 warning: The stem of the lexicon entry 'walks' stems to -> walk ,",
                  "4 1 warning: The stem of the lexicon entry 'leaves' stems to -> leaf leave ,",
                  "5 1 warning: The stem has not been found 'zorp'",
                  // A rule token's stem is named as such, with the
                  // stems to write instead.
                  "13 1 warning: The stem 'walks' of a token test is not a stem of the language: "
                  "the word stems to 'walk'; write the stem (<'walk'>) or the literal (<\"walks\">).",
                  "20 1 warning: The stem 'leaves' of a token test is not a stem of the language: "
                  "the word stems to 'leaf' or 'leave'; write the stem (<'leaf'>) or the literal "
                  "(<\"leaves\">).",
                  "20 1 warning: The stem has not been found 'cats'",
              }));
    // Every source starts with the checks on.
    EXPECT_EQ(found.at("c.qel"), (Found{"1 1 warning: The stem has not been found 'zorp'"}));
}

TEST_F(StemCompile, StrictParsingMakesStemsThatDifferErrors)
{
    // Strict parsing raises only a word that has another stem, in a stem lexicon or a token test:
    // those become errors with code 0 and fail the build. The unknown 'zorp' stays a warning of
    // code 1, and the normalized mismatch stays a warning of code 32.
    auto const found = compile({{"a.qel", "lexicon:(input=\"stem\"){ walks, zorp } = Aa;\n"
                                          "lexicon:(input=\"normalized_stem\"){ walks } = Bb;\n"
                                          "rule:{ <'leaves'> } = Cc;\n"}},
                               xx({{"strict", "true"}}));
    EXPECT_EQ(answer["return"], false);
    EXPECT_EQ(found.at("a.qel"), (Found{
                                     "1 0 error: The stem of the lexicon entry 'walks' stems to -> walk ,",
                                     "1 1 warning: The stem has not been found 'zorp'",
                                     "2 32 warning: Lexicon entry has a wrong normalized stem: walks:walks -> walk ,",
                                     "3 0 error: The stem 'leaves' of a token test is not a stem of the language: the "
                                     "word stems to 'leaf' or 'leave'; write the stem (<'leaf'>) or the literal "
                                     "(<\"leaves\">).",
                                 }));
}

TEST_F(StemCompile, NormalizedStemLexicons)
{
    // A build that is not forced (the first into an empty folder) checks the
    // entries as written too.
    for (char const* force : {"true", "false"}) {
        SCOPED_TRACE(std::string("force ") + force);
        // Both rounds share one output folder, so the files of the forced round must go before the
        // unforced one, or it would not start from an empty folder. In the first round there is
        // nothing to remove, and fs::remove then just returns false.
        fs::remove(out.path() / "domain.dom");
        fs::remove(out.path() / "domain.dom_inc");
        auto const found = compile({{"a.qel", "lexicon:(input=\"normalized_lemma\"){\n"
                                              "dog,\n"
                                              "Paris,\n"
                                              "walks,\n"
                                              "Cafés,\n"
                                              "zorp,\n"
                                              "\"\"\"walks\"\"\",\n"
                                              "D\n"
                                              "} = Nn;\n"}},
                                   xx({{"force", force}}));
        EXPECT_EQ(answer["return"], true) << answer.dump();
        // Paris is a valid stem as written, whatever "paris" would be. Cafés
        // stems to Café, its normalised text "cafes" is unknown, and the variant
        // made from the words as written ("Cafés") still stems to Café. A raw
        // entry has no normalised text: it is checked as written.
        EXPECT_EQ(found.at("a.qel"),
                  (Found{
                      "4 32 warning: Lexicon entry has a wrong normalized stem: walks:walks -> walk ,",
                      "5 32 warning: Lexicon entry has a wrong normalized stem: Caf\xC3\xA9s:cafes -> Caf\xC3\xA9 ,",
                      "6 1 warning: The stem has not been found 'zorp'",
                      "7 1 warning: The stem has not been found '\"\"\"walks\"\"\"'",
                  }));
    }
}

TEST_F(StemCompile, IgnoredCodesAndNoLanguage)
{
    Sources const sources{{"a.qel", "lexicon:(input=\"stem\"){ walks, zorp } = Aa;\n"
                                    "lexicon:(input=\"normalized_stem\"){ walks } = Bb;\n"}};
    EXPECT_EQ(compile(sources, xx({{"ignore_codes", "33"}})).at("a.qel"), Found{});
    EXPECT_EQ(compile(sources, xx({{"ignore_codes", "1"}})).at("a.qel"),
              (Found{"2 32 warning: Lexicon entry has a wrong normalized stem: walks:walks -> walk ,"}));
    // The strict error is never masked.
    EXPECT_EQ(compile(sources, xx({{"ignore_codes", "33"}, {"strict", "true"}})).at("a.qel"),
              (Found{"1 0 error: The stem of the lexicon entry 'walks' stems to -> walk ,"}));
    // Without a language there is nothing to look the stems up in, so the same source gives no
    // diagnostics and builds.
    EXPECT_EQ(compile(sources, {}).at("a.qel"), Found{});
    EXPECT_EQ(answer["return"], true);
}

TEST_F(StemCompile, ChecksChangeNothingThatIsBuilt)
{
    Sources const sources{{"a.qel", "lexicon:(input=\"normalized_stem\"){ Cafés, walks } = Bb;\n"
                                    "rule:{ <'walks'> } = Cc;\n"}};
    // Opens the output anew on each call, so it returns the stored data of the latest build. The
    // "|" after each item keeps bytes that move from one item to the next from going unnoticed.
    auto const built = [this] {
        auto const db = ser::open_file(out.path() / "domain.dom");
        std::string rows;
        for (char const* name : {"lexicon_info", "entities_normalized_stem", "uniq_token_map"}) {
            auto const data = ser::get_binary_data(db.get(), name).second;
            rows += std::string(data.begin(), data.end()) + "|";
        }
        return rows;
    };
    // Diagnostics must be present here and absent in the second build; otherwise the comparison
    // would not set a checked build against an unchecked one. The stored data is read in between,
    // because the second compile writes to the same output file.
    EXPECT_FALSE(compile(sources, xx()).at("a.qel").empty());
    std::string const with_checks = built();
    EXPECT_TRUE(compile(sources, {}).at("a.qel").empty());
    EXPECT_EQ(built(), with_checks);
}

// Real checks: the English data made at set-up.
fs::path const english_folder = VELMOR_ENGLISH_DATA_DIR;

TEST_F(StemCompile, EnglishStemsAndNormalizedStems)
{
    VELMOR_REQUIRE_SET_UP_FILE(english_folder / "english.language", "scripts/make-english.sh");
    Sources const sources{{"a.qel", "lexicon:(input=\"stem\"){\n"
                                    "walk,\n"
                                    "walked,\n"
                                    "blorptastic\n"
                                    "} = Verb;\n"
                                    "lexicon:(input=\"normalized_stem\"){\n"
                                    "apples\n"
                                    "} = Fruit;\n"
                                    "rule:{ <'dogs'> } = Dogs;\n"
                                    "rule:{ <'leaves'> } = Leaves;\n"}};
    Options const english{{"language", "english"}, {"zorvik", english_folder.string()}};
    EXPECT_EQ(compile(sources, english).at("a.qel"),
              (Found{
                  "3 1 warning: The stem of the lexicon entry 'walked' stems to -> walk ,",
                  "4 1 warning: The stem has not been found 'blorptastic'",
                  "7 32 warning: Lexicon entry has a wrong normalized stem: apples:apples -> apple ,",
                  // A token test's stem is no lexicon entry: the message names
                  // the stems to write instead.
                  "9 1 warning: The stem 'dogs' of a token test is not a stem of the language: the word stems to "
                  "'dog'; write the stem (<'dog'>) or the literal (<\"dogs\">).",
                  "10 1 warning: The stem 'leaves' of a token test is not a stem of the language: the word stems to "
                  "'leaf' or 'leave'; write the stem (<'leaf'>) or the literal (<\"leaves\">).",
              }));
    EXPECT_EQ(answer["return"], true);

    Options strict = english;
    strict["strict"] = "true";
    auto const found = compile(sources, strict).at("a.qel");
    EXPECT_EQ(answer["return"], false);
    // An ASSERT, not an EXPECT: the test must stop here if the list is shorter, as the indexing
    // below would read past its end.
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], "3 0 error: The stem of the lexicon entry 'walked' stems to -> walk ,");
    EXPECT_EQ(found[3], "9 0 error: The stem 'dogs' of a token test is not a stem of the language: the word stems "
                        "to 'dog'; write the stem (<'dog'>) or the literal (<\"dogs\">).");
}

} // namespace
