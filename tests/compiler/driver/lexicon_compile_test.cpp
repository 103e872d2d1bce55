// A whole compilation with lexicons: the entry passes, the statements and the
// lexicon build reach the domain file.

#include "compiler/driver/compile_driver.hpp"
#include "core-afst/src/afst.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "lookup/word_lookup.hpp"

#include "compiler/builder/lexicon_fixture.hpp"
#include "compiler/driver/fake_parser.hpp"
#include "support/compiled_domain.hpp"
#include "support/domain_sources.hpp"
#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using namespace velmor_test::lexicons;
using nlohmann::json;

namespace {

// The parameter is the thread count as text, so each value runs the whole compilation once with
// fresh directories.
class LexiconCompileTest : public ::testing::TestWithParam<char const*> {
protected:
    velmor_test::TempDir dir;
    velmor_test::TempDir tmp;
    // Initialised after `tmp`, whose path it needs, and alive before the test body runs, so
    // temporary files that follow TMPDIR land in a directory the test can inspect at the end.
    velmor_test::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    velmor_test::FakeParser parser;
};

TEST_P(LexiconCompileTest, NormalisedEntriesReachTheirNetworkAndLexiconInfo)
{
    auto normalised = lexicon({"New - York", "Café"}, "City", {{"input", "normalized_literal"}});
    auto stems = lexicon({"walk"}, "Verb", {{"input", "stem"}});
    // The tree is registered under exactly the text the source file gets, so the two literals have
    // to stay equal.
    parser.add("LEX\n", velmor_test::tree::root_of({normalised, stems}));
    dir.write("a.qel", "LEX\n");
    auto const dom = dir.path() / "domain.dom";
    auto const answer = json::parse(nox::compiler::build_domain(
        json{{"domains", dir.path().string()}, {"output_file", dom.string()}, {"threads", GetParam()}}.dump()));
    ASSERT_EQ(answer["return"], true) << answer.dump();
    // The sink is keyed by the canonical path, which differs from `dir.path()` when the temporary
    // directory is reached through a symbolic link.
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
    // The total covers both streams: two normalised entries and one stem give 3.
    EXPECT_EQ(std::string(info.second.begin(), info.second.end()), R"({"entries":3,"normalized_literal":2,"stem":1})");
    auto const [attributes, network] = ser::get_fsm_attr(db, "entities_normalized_literal");
    ASSERT_TRUE(network);
    EXPECT_EQ(attributes, "input=normalized_literal");
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::AFst>(network), nullptr);
    std::string const text = "new york";
    // The lookup uses the normalised spelling, not 'New - York'. The 8 is the end offset of the
    // match, the full length of "new york".
    EXPECT_EQ(lookup.up(text.data(), text.data() + text.size(), nox::afst::WordLookup::end_on_space{}),
              (nox::afst::WordLookup::RangeResults{{8, "City"}}));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

INSTANTIATE_TEST_SUITE_P(Threads, LexiconCompileTest, ::testing::Values("1", "3"));

// Generated lexicon sources: plain words with second texts, equal texts under
// other targets (also across sources), raw entries, wildcards and patterns
// that warn, for the literal and the stem stream.
std::vector<std::string> generated_sources(std::size_t sources, std::size_t entries_per_source)
{
    // A fixed seed, and `%` instead of a standard distribution, whose results may differ between
    // libraries, give the same sources on every run.
    std::mt19937 random(11);
    // Kept across all sources, so a later source can repeat an entry of an earlier one under its
    // own target.
    std::vector<std::string> words;
    std::vector<std::string> texts;
    for (std::size_t s = 0; s < sources; ++s) {
        std::string literal;
        std::string stem;
        for (std::size_t i = 0; i < entries_per_source; ++i) {
            std::string word;
            auto const length = 3 + random() % 8;
            for (std::size_t j = 0; j < length; ++j) {
                word += static_cast<char>('a' + random() % 12);
            }
            // Of the values 0 to 99, 0-7 repeat an entry, 8-9 make a raw one, 10 and 11 a pattern,
            // 12-13 add a second text, and the rest stay plain words. While `words` is still
            // empty, 0-7 fall through to the raw branch.
            auto const kind = random() % 100;
            if (kind < 8 && !words.empty()) {
                word = words[random() % words.size()];
            } else if (kind < 10) {
                word = R"(""")" + word + R"(""")";
            } else if (kind == 10) {
                word = word.substr(0, 3) + "(.)*";
            } else if (kind == 11) {
                word = "(a|b|c|d|e|f|g)" + word;
            } else if (kind < 14) {
                word += " : " + word.substr(0, 2);
            }
            // Stored after decoration, so a repeat copies the whole entry, with its quotes,
            // pattern or second text.
            words.push_back(word);
            // One value in five goes to the stem list: 4, 9, 14 and so on. The values 10 to 13 all
            // miss it, so patterns and second texts reach the stems only as repeats drawn with
            // value 4.
            auto& list = kind % 5 == 4 ? stem : literal;
            list += (list.empty() ? "  " : ",\n  ") + word;
        }
        // Each source has its own Word target, while the Stem target alternates: with three
        // sources, 0 and 2 both write to Stem0.
        texts.push_back("lexicon:{\n" + literal + "\n} = Word" + std::to_string(s) + ";\nlexicon:(input=\"stem\"){\n" +
                        stem + "\n} = Stem" + std::to_string(s % 2) + ";\n");
    }
    return texts;
}

// The rows a compilation writes for its lexicons, byte for byte.
std::map<std::string, std::string> lexicon_rows(fs::path const& dom)
{
    std::map<std::string, std::string> rows;
    auto const db = ser::open_file(dom);
    for (auto const& key : velmor_test::row_keys(db)) {
        if (key.rfind("entities_", 0) == 0 || key == "lexicon_info") {
            auto const row = ser::get_binary_data(db.get(), key);
            // Both parts of the row are joined, so a difference in either one shows up in the
            // comparison.
            rows[key] = row.first + '\n' + std::string(row.second.begin(), row.second.end());
        }
    }
    return rows;
}

// The first run, with one thread, becomes the reference for the others. Three sources of 4500
// entries give 13500 in all.
TEST(LexiconThreadCounts, EveryThreadCountWritesTheSameRowsAndDiagnostics)
{
    velmor_test::DomainSources sources;
    auto const texts = generated_sources(3, 4500);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        sources.add("s" + std::to_string(i) + ".qel", texts[i]);
    }
    std::map<std::string, std::string> reference;
    json reference_sink;
    for (auto const* threads : {"1", "2", "3", "8"}) {
        // A new directory for each count, so a file left behind is reported for the run that left
        // it.
        velmor_test::TempDir tmp;
        velmor_test::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
        auto const rows = lexicon_rows(sources.compile({{"threads", threads}}));
        auto const& sink = sources.answer()["sink"];
        // The assertions below make sure that the first run has rows, so the reference is no
        // longer empty afterwards and is taken only once.
        if (reference.empty()) {
            ASSERT_EQ(rows.count("entities_literal"), 1U);
            ASSERT_EQ(rows.count("entities_stem"), 1U);
            ASSERT_FALSE(sink.empty()) << "the generated patterns warn";
            reference = rows;
            reference_sink = sink;
            continue;
        }
        // Equal sizes together with a match for each reference key also rule out additional rows.
        EXPECT_EQ(rows.size(), reference.size()) << threads;
        for (auto const& [key, bytes] : reference) {
            EXPECT_TRUE(rows.count(key) != 0 && rows.at(key) == bytes) << key << " differs with " << threads;
        }
        // JSON arrays compare element by element, so the order of the diagnostics has to match
        // too, not just their set.
        EXPECT_EQ(sink, reference_sink) << threads;
        EXPECT_TRUE(fs::is_empty(tmp.path()));
    }
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
