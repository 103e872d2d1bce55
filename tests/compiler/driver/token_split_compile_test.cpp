// Lexicon entries and token literals that the language's tokenizer cuts into
// several tokens are warned about at their line, with the form that matches;
// the test language "xx" makes a token of each run of letters, of digits and
// of each other character.

#include "compiler/driver/compile_driver.hpp"

#include "stem_language.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;

// Fixture that compiles one source and keeps only the warnings about split tokens. Each warnings()
// call also sets `built`, so check it before the next call.
class TokenSplit : public ::testing::Test {
protected:
    // The warnings of code 4096 as "line:column message", and whether the
    // source compiled.
    std::vector<std::string> warnings(std::string const& source, bool with_language = true)
    {
        dir.write("a.qel", source);
        json request = {{"domains", dir.path().string()}, {"force", "true"}};
        // Language and folder are left out together, which gives a build that has no tokenizer to
        // ask.
        if (with_language) {
            request["language"] = "xx";
            request["zorvik"] = language.string();
        }
        json const answer = json::parse(nox::compiler::build_domain(request.dump()));
        built = answer.value("return", false);
        std::vector<std::string> found;
        auto const key = std::filesystem::canonical(dir.path() / "a.qel").string();
        // A source without diagnostics may have no key in the sink, and the default then gives an
        // empty list. `answer` is const, so "sink" itself must exist.
        for (json const& entry : answer["sink"].value(key, json::array())) {
            // Findings with other codes are dropped, so a stem warning from the same source cannot
            // disturb the comparison.
            if (entry.value("code", 0) == 4096) {
                found.push_back(std::to_string(entry.value("line", -1)) + ":" +
                                std::to_string(entry.value("column", -1)) + " " + entry.value("msg", ""));
            }
        }
        return found;
    }

    std::filesystem::path const language = velmor_test::stem_language_folder();
    velmor_test::TempDir dir;
    bool built = false;
};

// Builds the expected text for a lexicon entry. `form` is the entry with a space between its
// tokens, as in "walks - out", and the column is 0.
std::string entry_warning(int line, std::string const& entry, std::string const& form)
{
    return std::to_string(line) + ":0 Lexicon entry '" + entry +
           "' is cut by the tokenizer into several tokens and never matches as written; the tokens are '" + form + "'";
}

TEST_F(TokenSplit, EntriesAndLiteralsCutIntoSeveralTokens)
{
    std::vector<std::string> const found = warnings("lexicon:{ dog,\n"
                                                    "  walks-out,\n"
                                                    "  dog - walks, Paris 2-0 dog,\n"
                                                    "  GPL-2\\+,\n"
                                                    "  (a|b)-c, x-<>, \"\"\"raw-entry\"\"\",\n"
                                                    "  wal.k, wal\\.k\n"
                                                    "} = Words;\n"
                                                    "rule:{ <\"dog\"> <\"dog-walks\"> <'walk'> } = Rule;\n");
    EXPECT_TRUE(built);
    // The suggested form keeps the escapes of the entry: "GPL-2\+" becomes the four tokens "GPL -
    // 2 \+", which can be pasted back into a lexicon.
    EXPECT_EQ(found, (std::vector<std::string>{
                         entry_warning(2, "walks-out", "walks - out"),
                         entry_warning(3, "Paris 2-0 dog", "Paris 2 - 0 dog"),
                         entry_warning(4, "GPL-2\\+", "GPL - 2 \\+"),
                         entry_warning(6, "wal\\.k", "wal \\. k"),
                         "8:0 Token literal 'dog-walks' is cut by the tokenizer into several tokens and never matches "
                         "as written; write a token test per token: 'dog - walks'",
                     }));
}

TEST_F(TokenSplit, WithoutALanguageNothingIsChecked)
{
    EXPECT_EQ(warnings("lexicon:{ walks-out } = Words;\n", false), std::vector<std::string>{});
    EXPECT_TRUE(built);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
