// A whole compilation with lexicons: the entry passes, the statements and the
// lexicon build reach the domain file.

#include "compiler/driver/compile_driver.hpp"
#include "core-afst/src/afst.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "lookup/word_lookup.hpp"

#include "compiler/builder/lexicon_fixture.hpp"
#include "compiler/driver/fake_parser.hpp"
#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using namespace velmor_test::lexicons;
using nlohmann::json;

namespace {

class LexiconCompileTest : public ::testing::TestWithParam<char const*> {
protected:
    velmor_test::TempDir dir;
    velmor_test::TempDir tmp;
    velmor_test::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    velmor_test::FakeParser parser;
};

TEST_P(LexiconCompileTest, NormalisedEntriesReachTheirNetworkAndLexiconInfo)
{
    auto normalised = lexicon({"New - York", "Café"}, "City", {{"input", "normalized_literal"}});
    auto stems = lexicon({"walk"}, "Verb", {{"input", "stem"}});
    parser.add("LEX\n", velmor_test::tree::root_of({normalised, stems}));
    dir.write("a.qel", "LEX\n");
    auto const dom = dir.path() / "domain.dom";
    auto const answer = json::parse(nox::compiler::build_domain(
        json{{"domains", dir.path().string()}, {"output_file", dom.string()}, {"threads", GetParam()}}.dump()));
    ASSERT_EQ(answer["return"], true) << answer.dump();
    auto const source = fs::canonical(dir.path() / "a.qel").string();
    // The lexicon-change pass parses the sources again, so the warning comes
    // once per parse; nothing else is reported.
    ASSERT_FALSE(answer["sink"][source].empty()) << answer.dump();
    for (auto const& entry : answer["sink"][source]) {
        EXPECT_EQ(entry["msg"], "lexicon entry 'New - York' has been normalized to 'new york'");
        EXPECT_EQ(entry["code"], 128);
    }

    auto const db = ser::open_file(dom);
    auto const info = ser::get_binary_data(db.get(), "lexicon_info");
    EXPECT_EQ(std::string(info.second.begin(), info.second.end()), R"({"entries":3,"normalized_literal":2,"stem":1})");
    auto const [attributes, network] = ser::get_fsm_attr(db, "entities_normalized_literal");
    ASSERT_TRUE(network);
    EXPECT_EQ(attributes, "input=normalized_literal");
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::AFst>(network), nullptr);
    std::string const text = "new york";
    EXPECT_EQ(lookup.up(text.data(), text.data() + text.size(), nox::afst::WordLookup::end_on_space{}),
              (nox::afst::WordLookup::RangeResults{{8, "City"}}));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

INSTANTIATE_TEST_SUITE_P(Threads, LexiconCompileTest, ::testing::Values("1", "3"));

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
