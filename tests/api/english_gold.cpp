// The English analysis measured against text tagged and split by hand
// (tests/api/english_gold, with its sources named there), through the
// exported C API only. The floors are regressions guards: each test prints
// the figure it measured, and fails when the figure falls below its floor.

#include "english_host.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace english_host;
using nlohmann::json;

fs::path const gold_folder = VELMOR_ENGLISH_GOLD_DIR;

// Measured at the last change: tagging 96.6 %, boundary F1 0.986
// (the boundaries are the hard kinds only).
constexpr double tagging_floor = 0.966;
constexpr double boundary_floor = 0.97;

// The coarse group of a part of speech: "Nn" of "Nn-Sg".
std::string group_of(std::string const& pos)
{
    return pos.substr(0, pos.find('-'));
}

struct TaggedPassage {
    std::string text;
    std::vector<std::pair<std::string, std::string>> tokens; // literal, part of speech
};

// tagged.tsv: a line "> text" opens a passage; each line after it is a token
// of the passage in order, "literal TAB part of speech"; lines starting with
// '#' and empty lines are comments.
std::vector<TaggedPassage> read_tagged(fs::path const& file)
{
    std::vector<TaggedPassage> passages;
    std::istringstream in(read_file(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.rfind("> ", 0) == 0) {
            passages.push_back({line.substr(2), {}});
            continue;
        }
        std::size_t const tab = line.find('\t');
        if (passages.empty() || tab == std::string::npos || tab == 0) {
            ADD_FAILURE() << file << ": not a token line: " << line;
            continue;
        }
        passages.back().tokens.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return passages;
}

// boundaries.txt: passages separated by empty lines, one sentence a line;
// lines starting with '#' are comments. A passage's text is its sentences
// joined by one space.
std::vector<std::vector<std::string>> read_split(fs::path const& file)
{
    std::vector<std::vector<std::string>> passages(1);
    std::istringstream in(read_file(file));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        if (line.empty()) {
            if (!passages.back().empty()) {
                passages.emplace_back();
            }
            continue;
        }
        passages.back().push_back(line);
    }
    if (passages.back().empty()) {
        passages.pop_back();
    }
    return passages;
}

// The first reading's part of speech of every token, by its offsets.
std::map<std::pair<std::size_t, std::size_t>, std::string> first_readings(json const& tree)
{
    std::map<std::pair<std::size_t, std::size_t>, std::string> out;
    for (auto const& sentence : tokens_of(tree)) {
        for (TokenView const& token : sentence) {
            out[{token.begin, token.end}] =
                token.readings.empty() ? std::string() : token.readings.at(0).at(1).get<std::string>();
        }
    }
    return out;
}

TEST(EnglishGold, TaggingAccuracy)
{
    REQUIRE_ENGLISH();
    std::vector<TaggedPassage> const passages = read_tagged(gold_folder / "tagged.tsv");
    ASSERT_FALSE(passages.empty());
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    std::size_t total = 0;
    std::size_t right = 0;
    std::map<std::string, std::size_t> confusions; // "gold -> tagged"
    for (TaggedPassage const& passage : passages) {
        Analysed analysed(english, passage.text);
        ASSERT_NE(analysed.result, nullptr);
        auto const readings = first_readings(analysed.tree);
        std::size_t at = 0;
        for (auto const& [literal, pos] : passage.tokens) {
            std::size_t const begin = passage.text.find(literal, at);
            ASSERT_NE(begin, std::string::npos) << "'" << literal << "' not in order in: " << passage.text;
            at = begin + literal.size();
            ++total;
            auto const found = readings.find({begin, at});
            std::string const tagged = found == readings.end() ? std::string("(split otherwise)") : found->second;
            if (group_of(tagged) == group_of(pos)) {
                ++right;
            } else {
                ++confusions[literal + ": " + pos + " -> " + tagged];
            }
        }
    }
    ASSERT_GE(total, 3000U);
    double const accuracy = static_cast<double>(right) / static_cast<double>(total);
    std::cout << "tagging: " << right << " of " << total << " tokens (" << accuracy * 100 << " %)\n";
    for (auto const& [confusion, count] : confusions) {
        std::cout << "  " << confusion << (count > 1 ? " x" + std::to_string(count) : std::string()) << "\n";
    }
    RecordProperty("accuracy", std::to_string(accuracy));
    EXPECT_GE(accuracy, tagging_floor);
}

TEST(EnglishGold, SentenceBoundaryF1)
{
    REQUIRE_ENGLISH();
    std::vector<std::vector<std::string>> const passages = read_split(gold_folder / "boundaries.txt");
    ASSERT_FALSE(passages.empty());
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    std::size_t gold_count = 0;
    std::size_t found_count = 0;
    std::size_t matched = 0;
    std::vector<std::string> misses;
    for (std::vector<std::string> const& sentences : passages) {
        std::string text;
        std::set<std::size_t> gold; // where a sentence other than the first begins
        for (std::string const& sentence : sentences) {
            if (!text.empty()) {
                text += ' ';
                gold.insert(text.size());
            }
            text += sentence;
        }
        Analysed analysed(english, text);
        ASSERT_NE(analysed.result, nullptr);
        std::set<std::size_t> found;
        for (json const& sentence : analysed.tree.at("sentences")) {
            auto const begin = sentence.at(1).get<std::size_t>();
            if (begin != 0) {
                found.insert(begin);
            }
        }
        gold_count += gold.size();
        found_count += found.size();
        for (std::size_t begin : found) {
            if (gold.count(begin) != 0) {
                ++matched;
            } else {
                misses.push_back("split before: " + text.substr(begin, 30) + " (in: " + text.substr(0, 40) + ")");
            }
        }
        for (std::size_t begin : gold) {
            if (found.count(begin) == 0) {
                misses.push_back("not split before: " + text.substr(begin, 30) + " (in: " + text.substr(0, 40) + ")");
            }
        }
    }
    ASSERT_GE(gold_count, 200U);
    double const precision = found_count == 0 ? 0.0 : static_cast<double>(matched) / static_cast<double>(found_count);
    double const recall = static_cast<double>(matched) / static_cast<double>(gold_count);
    double const f1 = precision + recall == 0 ? 0.0 : 2 * precision * recall / (precision + recall);
    std::cout << "boundaries: " << gold_count << " by hand, " << found_count << " found, " << matched
              << " right: precision " << precision << ", recall " << recall << ", F1 " << f1 << "\n";
    for (std::string const& miss : misses) {
        std::cout << "  " << miss << "\n";
    }
    RecordProperty("f1", std::to_string(f1));
    EXPECT_GE(f1, boundary_floor);
}

} // namespace
