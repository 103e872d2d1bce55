// The examples of the rule-language guide (docs/rule-language.md) as the
// compiler and the runtime take them. Every "qel" block of the guide is a
// rule source with its expectations written as comments of the language:
//   // text: SENTENCE        the text the compiled block is applied to ("\n"
//                            in it stands for a line break)
//   // gives: NAME "TEXT"    a concept over TEXT (with its attributes as the
//                            result JSON writes them, when it has some); the
//                            concepts found, less "Sentence", are exactly
//                            those listed ("// gives: nothing" for none)
//   // message: L:C TYPE MSG a compiler message (error or warning) at line L,
//                            column C, starting with MSG; the block's
//                            messages are exactly those listed
// A block with rule tests (a line starting with "@test:") is compiled with
// them run: its messages are then the test report too, notes included
// ("app note TestResult: ..." for the summary), a failed test's analysed
// document as its first line (an empty text). A block that expects an error
// gives no text. The English data that set-up
// makes must be in the build tree; without them the test is skipped.

#include "nox_api.h"
#include "support/set_up_data.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Example {
    int line = 0; // of the opening fence in the guide
    std::string source;
    std::string text;
    bool has_text = false;
    bool has_tests = false;
    std::vector<std::string> gives;
    std::vector<std::string> messages;
};

bool starts_with(std::string const& text, std::string const& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<Example> read_examples(std::string const& file)
{
    std::ifstream in(file);
    std::vector<Example> examples;
    std::string line;
    int number = 0;
    bool inside = false;
    while (std::getline(in, line)) {
        ++number;
        if (!inside) {
            if (line == "```qel") {
                inside = true;
                examples.emplace_back();
                examples.back().line = number;
            }
            continue;
        }
        if (starts_with(line, "```")) {
            inside = false;
            continue;
        }
        Example& example = examples.back();
        example.source += line + "\n";
        if (starts_with(line, "// text: ")) {
            example.text = line.substr(9);
            for (std::size_t at = example.text.find("\\n"); at != std::string::npos;
                 at = example.text.find("\\n", at + 1)) {
                example.text.replace(at, 2, "\n");
            }
            example.has_text = true;
        } else if (starts_with(line, "// gives: ")) {
            if (line != "// gives: nothing") {
                example.gives.push_back(line.substr(10));
            }
        } else if (starts_with(line, "// message: ")) {
            example.messages.push_back(line.substr(12));
        } else if (starts_with(line, "@test:")) {
            example.has_tests = true;
        }
    }
    return examples;
}

class Guide : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = VELMOR_ENGLISH_DATA_DIR;
        VELMOR_REQUIRE_SET_UP_FILE(fs::path(data) / "english.language", "scripts/make-english.sh");
        std::memset(&error, 0, sizeof error);
        std::string const options = json{{"root_path", data}, {"zorvik", data}}.dump();
        engine = nox_api_get_engine(options.data(), options.size(), &error);
        ASSERT_NE(engine, nullptr) << error.message;
        std::string const language = R"({"language": "english"})";
        analyzer = nox_api_get_analyzer(engine, language.data(), language.size(), &error);
        ASSERT_NE(analyzer, nullptr) << error.message;
        folder = fs::temp_directory_path() / ("velmor-guide-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }

    void TearDown() override
    {
        for (nox_object* handle : {analyzer, engine}) {
            if (handle != nullptr) {
                nox_api_dec_ref(handle, &error);
            }
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Compiles the block as the only source of a folder of its own; the
    // compiler's messages of that source as "L:C TYPE MSG".
    std::vector<std::string> compile(Example const& example, fs::path const& dir, bool& built)
    {
        fs::create_directories(dir);
        std::ofstream(dir / "example.qel") << example.source;
        json request = json{{"domains", dir.string()},
                            {"output_file", (dir / "domain.dom").string()},
                            {"language", "english"},
                            {"zorvik", data}};
        if (example.has_tests) {
            request["unit_test"] = "true";
        }
        std::string const options = request.dump();
        char const* answer = nox_api_compile_domain(options.data(), options.size(), &error);
        EXPECT_NE(answer, nullptr) << error.message;
        std::vector<std::string> messages;
        if (answer == nullptr) {
            built = false;
            return messages;
        }
        json const parsed = json::parse(answer);
        built = parsed.value("return", false);
        for (auto const& [file, list] : parsed["sink"].items()) {
            for (json const& message : list) {
                std::string const type = message.value("type", "");
                if (type != "error" && type != "warning" && !(example.has_tests && type == "note")) {
                    continue;
                }
                // Its first line: a failed test's document starts on the next.
                std::string const text = message.value("msg", "");
                std::string const first_line = text.substr(0, text.find('\n'));
                if (file == "app") {
                    messages.push_back("app " + type + " " + first_line);
                    continue;
                }
                messages.push_back(std::to_string(message.value("line", -1)) + ":" +
                                   std::to_string(message.value("column", -1)) + " " + type + " " + first_line);
            }
        }
        return messages;
    }

    // The concepts the domain adds to the analysed text, as "NAME "TEXT"
    // [ATTRIBUTES]", sorted.
    std::vector<std::string> concepts(Example const& example, fs::path const& dom)
    {
        std::vector<std::string> found;
        nox_object* result =
            nox_api_analyze_document(analyzer, example.text.data(), example.text.size(), nullptr, 0, &error);
        EXPECT_NE(result, nullptr) << error.message;
        if (result == nullptr) {
            return found;
        }
        nox_object* domain = nox_api_load_domain(engine, dom.string().c_str(), nullptr, 0, &error);
        EXPECT_NE(domain, nullptr) << error.message;
        if (domain != nullptr && nox_api_domain_process(domain, result, &error) != nullptr) {
            size_t length = 0;
            char const* text = nox_api_get_result_json_buffer(result, &length, &error);
            json const parsed = json::parse(std::string(text, length));
            for (json const& sentence : parsed["sentences"]) {
                for (json const& annotation : sentence[3]) {
                    if (annotation[0] != 2 || annotation[3] == "Sentence") {
                        continue;
                    }
                    int const begin = annotation[1];
                    int const end = annotation[2];
                    std::string item =
                        annotation[3].get<std::string>() + " \"" + example.text.substr(begin, end - begin) + "\"";
                    if (!annotation[4].empty()) {
                        item += " " + annotation[4].dump();
                    }
                    found.push_back(item);
                }
            }
        } else {
            ADD_FAILURE() << error.message;
        }
        if (domain != nullptr) {
            nox_api_dec_ref(domain, &error);
        }
        nox_api_dec_ref(result, &error);
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string data;
    nox_exception error{};
    nox_object* engine = nullptr;
    nox_object* analyzer = nullptr;
    fs::path folder;
};

std::string joined(std::vector<std::string> const& lines)
{
    std::string text;
    for (auto const& line : lines) {
        text += "\n    " + line;
    }
    return text.empty() ? "\n    (none)" : text;
}

TEST_F(Guide, EveryExampleGivesWhatItShows)
{
    std::vector<Example> const examples = read_examples(VELMOR_GUIDE_FILE);
    ASSERT_FALSE(examples.empty()) << "no qel blocks in " << VELMOR_GUIDE_FILE;
    int index = 0;
    for (Example const& example : examples) {
        SCOPED_TRACE("the example at line " + std::to_string(example.line) + " of docs/rule-language.md");
        ASSERT_TRUE(example.has_text || !example.messages.empty())
            << "an example names a text to analyse or the messages it gives";
        fs::path const dir = folder / std::to_string(index++);
        bool built = false;
        std::vector<std::string> const messages = compile(example, dir, built);
        // Each message listed matches one message given, in order.
        bool same = messages.size() == example.messages.size();
        for (std::size_t i = 0; same && i < messages.size(); ++i) {
            same = starts_with(messages[i], example.messages[i]);
        }
        EXPECT_TRUE(same) << "messages given:" << joined(messages) << "\nlisted:" << joined(example.messages);
        if (!example.has_text) {
            continue;
        }
        ASSERT_TRUE(built) << "the example does not compile:" << joined(messages);
        std::vector<std::string> listed = example.gives;
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(concepts(example, dir / "domain.dom"), listed)
            << "concepts found:" << joined(concepts(example, dir / "domain.dom")) << "\nlisted:" << joined(listed);
    }
}

} // namespace
