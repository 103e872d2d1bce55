// Where the compiler's syntax messages point: the line and column of the
// offending text in its source, counted from the start of the line also when
// the rule that reports starts later on it (a token, a target, an entry).

#include "compiler/driver/compile_driver.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;

// The source's errors as "line:column message".
std::vector<std::string> errors_of(std::string const& source)
{
    velmor_test::TempDir dir;
    dir.write("a.qel", source);
    json const request = {{"domains", dir.path().string()}, {"force", "true"}};
    json const answer = json::parse(nox::compiler::build_domain(request.dump()));
    std::vector<std::string> errors;
    auto const key = std::filesystem::canonical(dir.path() / "a.qel").string();
    for (json const& entry : answer["sink"].value(key, json::array())) {
        if (entry.value("type", "") == "error") {
            errors.push_back(std::to_string(entry.value("line", -1)) + ":" + std::to_string(entry.value("column", -1)) +
                             " " + entry.value("msg", ""));
        }
    }
    return errors;
}

struct Case {
    std::string source;
    std::vector<std::string> errors;
};

TEST(MessagePositions, ColumnsCountFromTheStartOfTheLine)
{
    std::vector<Case> const cases = {
        // A one-letter target: right after the name, after the rule body.
        {"rule:{ <\"dog\"> } = A;", {"1:21 Invalid group name should be", "1:19 Invalid rule syntax"}},
        // A bare word in a token: at the name.
        {"rule:{ <dog> } = Animal;",
         {"1:9 Invalid POS : [dog]", "1:9 Invalid token format", "1:7 Invalid rule syntax"}},
        // On a later line, indented: at the "+", then at the literal.
        {"rule:{ <\"cat\"> } = Cat;\n   rule:{ <\"a+\"> } = Plus;",
         {"2:14 Invalid character in token literal", "2:12 Invalid token format", "2:10 Invalid rule syntax"}},
        // An unescaped character in a lexicon entry, then the entries.
        {"lexicon:{ GPL - 2 + } = Licence;",
         {"1:19 Invalid regular expression character", "1:11 Missing closing bracket '}'"}},
        // An attribute value that is not quoted.
        {"rule:{ <\"dog\"> } = Animal@(kind=dog);", {"1:33 Invalid attribute value."}},
        // A repetition right after a concept name: at the "+"'s end, named
        // as what it is rather than as a property in strict mode.
        {"rule:{ { Suite+ } = Suites };",
         {"1:16 A repeated concept needs brackets: write '(Suite)+', not 'Suite+'", "1:15 Missing closing bracket '}'",
          "1:7 Invalid rule syntax"}},
        // A "+" that starts no property name.
        {"rule:{ <\"a\"> + } = Plus;",
         {"1:15 '+' is followed by no property name", "1:14 Missing closing bracket '}'"}},
    };
    for (Case const& c : cases) {
        std::vector<std::string> const errors = errors_of(c.source);
        ASSERT_EQ(errors.size(), c.errors.size()) << c.source;
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_EQ(errors[i].substr(0, c.errors[i].size()), c.errors[i]) << c.source;
        }
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
