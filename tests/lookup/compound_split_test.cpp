#include "lookup/compound_split.hpp"

#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using nox::afst::EndOffsetResultPartV2;
using nox::afst::ResultsMementoV2;
using nox::afst::Sections;
using velmor_test::NetworkMaker;

// A split as (start, end, label) triples, for comparing.
struct Part {
    std::int64_t start;
    std::int64_t end;
    std::string label;
    bool operator==(Part const& o) const { return start == o.start && end == o.end && label == o.label; }
};
using Split = std::vector<Part>;

std::ostream& operator<<(std::ostream& out, Part const& p)
{
    return out << "(" << p.start << "," << p.end << "," << p.label << ")";
}

std::vector<Split> parts_of(std::vector<Sections> const& splits)
{
    std::vector<Split> out;
    for (Sections const& split : splits) {
        Split parts;
        for (EndOffsetResultPartV2 const& s : split) {
            parts.push_back({s.start, s.end, s.label});
        }
        out.push_back(parts);
    }
    return out;
}

struct Search {
    bool complete;
    std::vector<Split> splits;
};

Search search(fst::StdVectorFst const& network, std::string const& word, std::int32_t max = 12, bool numbers = false)
{
    ResultsMementoV2 memento;
    char const* const begin = word.data();
    bool const complete =
        numbers ? nox::afst::utf8_iterator::match_section_skip_numbers(memento, network, begin, begin,
                                                                       begin + word.size(), max)
                : nox::afst::utf8_iterator::match_section(memento, network, begin, begin, begin + word.size(), max);
    EXPECT_TRUE(memento.path.empty()) << word;
    return {complete, parts_of(memento.splits)};
}

std::shared_ptr<fst::StdVectorFst> sections()
{
    return velmor_test::lexicon_network({
        {"bahnhof", "Bahnhof+Nn"},
        {"uhr", "Uhr+Nn"},
        {"haus", "Haus+Nn"},
        {"boot", "Boot+Nn"},
        {"tuer", "Tuer+Nn"},
        {"landes", "Land+Nn+gen"},
        {"ur", "ur+Prefix"},
        {"alt", "alt+Adj"},
        {"chen", "chen+Affix"},
        {"drei", "drei+Num-Std"},
        {"und", "und+Conj-Coord"},
        {"zwanzig", "zwanzig+Num-Std"},
    });
}

TEST(CompoundSplit, LabelTests)
{
    EXPECT_TRUE(nox::afst::has_invalid_tags("Land+Nn+gen"));
    EXPECT_TRUE(nox::afst::has_invalid_tags("der+Det+def"));
    EXPECT_FALSE(nox::afst::has_invalid_tags("gen+Nn"));
    EXPECT_TRUE(nox::afst::has_prefix_tag("ur+Prefix"));
    EXPECT_TRUE(nox::afst::has_prefix_tag("ur+Prefix+Sep"));
    EXPECT_FALSE(nox::afst::has_prefix_tag("ur+Nn+Prefix"));
    EXPECT_FALSE(nox::afst::has_prefix_tag("Prefix"));
    EXPECT_TRUE(nox::afst::has_affix_tag("chen+Affix"));
    EXPECT_FALSE(nox::afst::has_affix_tag("chen+Nn"));
    EXPECT_TRUE(nox::afst::skip_characters('7'));
    EXPECT_TRUE(nox::afst::skip_characters('_'));
    EXPECT_TRUE(nox::afst::skip_characters(0x0663)); // Arabic-Indic digit three
    EXPECT_FALSE(nox::afst::skip_characters('a'));
    EXPECT_FALSE(nox::afst::skip_characters('-'));

    EndOffsetResultPartV2 const plain(0, 1, "walk");
    EndOffsetResultPartV2 const tags_only(0, 1, "+Nn");
    EndOffsetResultPartV2 const both(0, 1, "walk+V+Past");
    EXPECT_EQ(plain.literal(), "walk");
    EXPECT_EQ(plain.tags(), "");
    EXPECT_EQ(tags_only.literal(), "");
    EXPECT_EQ(both.literal(), "walk");
    EXPECT_EQ(both.tags(), "+V+Past");
}

TEST(CompoundSplit, LinkingLetters)
{
    auto const network = sections();
    Search const found = search(*network, "bahnhofsuhr");
    EXPECT_TRUE(found.complete);
    EXPECT_EQ(found.splits, (std::vector<Split>{{{0, 7, "Bahnhof+Nn"}, {8, 11, "Uhr+Nn"}}}));
    EXPECT_EQ(search(*network, "haus-boot").splits, (std::vector<Split>{{{0, 4, "Haus+Nn"}, {5, 9, "Boot+Nn"}}}));
    // A linking letter is never skipped in front of the first section.
    EXPECT_TRUE(search(*network, "shausboot").splits.empty());

    // A direct section with the same end sorts first; linking-letter sections
    // behind it are not tried.
    NetworkMaker maker;
    maker.add_entry("bahnhof", "Bahnhof+Nn");
    maker.add_entry("uhr", "Uhr+Nn");
    maker.add_entry("suhr", "Suhr+Nn");
    EXPECT_EQ(search(*maker.network(), "bahnhofsuhr").splits,
              (std::vector<Split>{{{0, 7, "Bahnhof+Nn"}, {7, 11, "Suhr+Nn"}}}));

    // A longer linking-letter section sorts first and does not keep the
    // shorter direct section behind it from being tried.
    NetworkMaker longer;
    longer.add_entry("haus", "Haus+Nn");
    longer.add_entry("s", "S+Nn");
    longer.add_entry("boot", "Boot+Nn");
    EXPECT_EQ(search(*longer.network(), "haussboot").splits,
              (std::vector<Split>{{{0, 4, "Haus+Nn"}, {5, 9, "Boot+Nn"}},
                                  {{0, 4, "Haus+Nn"}, {4, 5, "S+Nn"}, {5, 9, "Boot+Nn"}}}));
}

TEST(CompoundSplit, TagRules)
{
    auto const network = sections();
    struct Case {
        std::string word;
        std::vector<Split> splits;
    };
    std::vector<Case> const cases = {
        // A genitive never starts a split, but may end one.
        {"landeshaus", {}},
        {"hauslandes", {{{0, 4, "Haus+Nn"}, {4, 10, "Land+Nn+gen"}}}},
        // A prefix stands first or second, blanked; never third.
        {"uralt", {{{0, 2, ""}, {2, 5, "alt+Adj"}}}},
        {"hausuralt", {{{0, 4, "Haus+Nn"}, {4, 6, ""}, {6, 9, "alt+Adj"}}}},
        {"hausbooturalt", {}},
        // An affix stands anywhere, blanked.
        {"hauschenboot", {{{0, 4, "Haus+Nn"}, {4, 8, ""}, {8, 12, "Boot+Nn"}}}},
        {"hausbootchen", {{{0, 4, "Haus+Nn"}, {4, 8, "Boot+Nn"}, {8, 12, ""}}}},
        // Number words: numbers and conjunctions only.
        {"dreiundzwanzig", {{{0, 4, "drei+Num-Std"}, {4, 7, "und+Conj-Coord"}, {7, 14, "zwanzig+Num-Std"}}}},
        {"hauszwanzig", {}},
        // A number in front of a noun is fine.
        {"dreihaus", {{{0, 4, "drei+Num-Std"}, {4, 8, "Haus+Nn"}}}},
        // Nothing at the start, or a rest nothing covers.
        {"xhaus", {}},
        {"hausx", {}},
        {"", {}},
    };
    for (Case const& c : cases) {
        Search const found = search(*network, c.word);
        EXPECT_TRUE(found.complete) << c.word;
        EXPECT_EQ(found.splits, c.splits) << c.word;
    }
}

// Several sections at each level, each leading to its own splits: every
// split keeps the labels of all its sections, whichever branch came first.
TEST(CompoundSplit, SeveralSectionsPerLevel)
{
    NetworkMaker maker;
    maker.add_entry("haus", "Haus+Nn");
    maker.add_entry("hausb", "Hausb+Nn");
    maker.add_entry("boot", "Boot+Nn");
    maker.add_entry("oot", "Oot+Nn");
    maker.add_entry("o", "O+Nn");
    maker.add_entry("ot", "Ot+Nn");
    auto const network = maker.network();
    for (bool numbers : {false, true}) {
        Search const found = search(*network, "hausboot", 12, numbers);
        EXPECT_TRUE(found.complete);
        EXPECT_EQ(found.splits, (std::vector<Split>{
                                    {{0, 5, "Hausb+Nn"}, {5, 8, "Oot+Nn"}},
                                    {{0, 5, "Hausb+Nn"}, {5, 6, "O+Nn"}, {6, 8, "Ot+Nn"}},
                                    {{0, 4, "Haus+Nn"}, {4, 8, "Boot+Nn"}},
                                }))
            << numbers;
    }
}

TEST(CompoundSplit, NumberRuns)
{
    auto const network = sections();
    struct Case {
        std::string word;
        std::vector<Split> splits;
    };
    std::vector<Case> const cases = {
        {"haus12boot", {{{0, 4, "Haus+Nn"}, {4, 6, "12+Num"}, {6, 10, "Boot+Nn"}}}},
        {"haus2020", {{{0, 4, "Haus+Nn"}, {4, 8, "2020+Num"}}}},
        // An underscore run adds no section and is counted into the one before.
        {"haus_boot", {{{0, 5, "Haus+Nn"}, {5, 9, "Boot+Nn"}}}},
        {"hausboot", {{{0, 4, "Haus+Nn"}, {4, 8, "Boot+Nn"}}}},
    };
    for (Case const& c : cases) {
        Search const found = search(*network, c.word, 6, true);
        EXPECT_EQ(found.splits, c.splits) << c.word;
    }
    // Without the number policy digits end the search.
    EXPECT_TRUE(search(*network, "haus12boot").splits.empty());
}

TEST(CompoundSplit, DepthLimit)
{
    NetworkMaker maker;
    maker.add_entry("ab", "Ab+Nn");
    auto const network = maker.network();
    std::string word;
    for (int i = 0; i < 13; ++i) {
        word += "ab";
    }
    // 13 sections: level 12 places the last one.
    Search const thirteen = search(*network, word);
    EXPECT_TRUE(thirteen.complete);
    ASSERT_EQ(thirteen.splits.size(), 1u);
    EXPECT_EQ(thirteen.splits[0].size(), 13u);
    // 14 sections: abandoned.
    Search const fourteen = search(*network, word + "ab");
    EXPECT_FALSE(fourteen.complete);
    EXPECT_TRUE(fourteen.splits.empty());
    // A maximum level of 3 allows 4 sections.
    EXPECT_TRUE(search(*network, "abababab", 3).complete);
    EXPECT_EQ(search(*network, "abababab", 3).splits.size(), 1u);
    EXPECT_FALSE(search(*network, "ababababab", 3).complete);

    // Splits found before the search is abandoned remain.
    maker.add_entry("abab", "Abab+Nn");
    Search const mixed = search(*maker.network(), word + "ab", 12);
    EXPECT_FALSE(mixed.complete);
    ASSERT_FALSE(mixed.splits.empty());
    for (Split const& split : mixed.splits) {
        EXPECT_LE(split.size(), 13u);
        EXPECT_EQ(split.back().end, 28);
    }
}

// Hundreds of letters, every prefix of up to 8 letters a section: the search
// stops at its depth limit at once, and each section walk is bounded.
TEST(CompoundSplit, LongAdversarialWordIsBounded)
{
    NetworkMaker maker;
    std::string entry;
    for (int i = 0; i < 8; ++i) {
        entry += "a";
        maker.add_entry(entry, "A" + std::to_string(i) + "+Nn");
    }
    auto const network = maker.network();
    std::string const word(600, 'a');
    for (bool numbers : {false, true}) {
        Search const found = search(*network, word, 12, numbers);
        EXPECT_FALSE(found.complete);
        EXPECT_TRUE(found.splits.empty());
    }
    // A word of 13 * 8 letters has splits; the search still ends at the limit.
    Search const exact = search(*network, std::string(104, 'a'));
    EXPECT_FALSE(exact.complete);
    ASSERT_EQ(exact.splits.size(), 1u);
    EXPECT_EQ(exact.splits[0].size(), 13u);
    // Letters no section covers at the end: every way of cutting the front
    // is tried until a path needs a 14th section.
    for (std::size_t n : {12u, 13u, 30u, 300u}) {
        Search const dead_end = search(*network, std::string(n, 'a') + "b");
        EXPECT_EQ(dead_end.complete, n < 13) << n;
        EXPECT_TRUE(dead_end.splits.empty()) << n;
    }
}

TEST(CompoundSplit, SectionWalkStopsAtItsStepLimit)
{
    // A section lexicon whose entries are any number of a followed by b: the
    // walk over a long word stops after 10,000 steps, before it reaches the b.
    NetworkMaker maker;
    int const loop = maker.add_state();
    int const done = maker.add_state();
    maker.add_arc(maker.start(), "a", "eps", loop);
    maker.add_arc(loop, "a", "eps", loop);
    maker.add_arc(loop, "b", "Ab+Nn", done);
    maker.set_final(done);
    auto const network = maker.network();
    nox::afst::NetworkLabels const labels(*network);
    auto sections_of = [&](std::string const& word) {
        Sections found;
        nox::afst::walk_sections(*network, labels, word.data(), word.data() + word.size(), found);
        return found;
    };
    Sections const near = sections_of(std::string(9000, 'a') + "b");
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].end, 9001);
    EXPECT_EQ(near[0].label, "Ab+Nn");
    EXPECT_TRUE(sections_of(std::string(20000, 'a') + "b").empty());
}

Sections split_of(std::vector<std::pair<std::int64_t, std::string>> const& parts)
{
    Sections out;
    std::int64_t start = 0;
    for (auto const& [end, label] : parts) {
        out.emplace_back(start, end, label);
        start = end;
    }
    return out;
}

std::vector<std::string> labels_of(Sections const& split)
{
    std::vector<std::string> out;
    for (auto const& s : split) {
        out.push_back(s.label);
    }
    return out;
}

TEST(CompoundSplit, MostLikelyComponents)
{
    using nox::afst::get_most_likely_components;
    std::vector<Sections> none;
    EXPECT_EQ(get_most_likely_components("word", none), -1);

    // One section: the word is a lexicon entry.
    std::vector<Sections> whole = {split_of({{4, "Word+Nn"}})};
    EXPECT_EQ(get_most_likely_components("word", whole), -1);
    EXPECT_TRUE(whole.empty());

    std::vector<Sections> one = {split_of({{2, "Wo+Nn"}, {4, "Rd+Nn"}})};
    EXPECT_EQ(get_most_likely_components("word", one), 0);
    EXPECT_EQ(one.size(), 1u);

    // A whole-word split besides a two-section one.
    std::vector<Sections> with_whole = {split_of({{2, "Wo+Nn"}, {4, "Rd+Nn"}}), split_of({{4, "Word+Nn"}})};
    EXPECT_EQ(get_most_likely_components("word", with_whole), -1);
    EXPECT_TRUE(with_whole.empty());

    // Fewer sections win.
    std::vector<Sections> two_three = {split_of({{1, "W+Nn"}, {2, "O+Nn"}, {4, "Rd+Nn"}}),
                                       split_of({{2, "Wo+Nn"}, {4, "Rd+Nn"}})};
    EXPECT_EQ(get_most_likely_components("word", two_three), 1);
    ASSERT_EQ(two_three.size(), 1u);
    EXPECT_EQ(labels_of(two_three[0]), (std::vector<std::string>{"Wo+Nn", "Rd+Nn"}));

    // First sections of different stem length: both stay.
    std::vector<Sections> differ_first = {split_of({{2, "Wo+Nn"}, {4, "Rd+Nn"}}),
                                          split_of({{3, "Wor+Nn"}, {4, "D+Nn"}})};
    EXPECT_EQ(get_most_likely_components("word", differ_first), 2);
    EXPECT_EQ(differ_first.size(), 2u);
}

TEST(CompoundSplit, MostLikelyComponentsAmongEquallyLong)
{
    using nox::afst::get_most_likely_components;
    // Same first section; the lemmas of only one split spell the word.
    {
        std::vector<Sections> splits = {split_of({{3, "abc+X"}, {6, "def+Y"}}), split_of({{3, "abc+X"}, {6, "Xy+Z"}})};
        EXPECT_EQ(get_most_likely_components("abcdef", splits), 1);
        ASSERT_EQ(splits.size(), 1u);
        EXPECT_EQ(splits[0][1].label, "def+Y");
    }
    // Neither spells the word: the head whose tags begin with "N" wins, in
    // either order.
    for (bool swap : {false, true}) {
        std::vector<Sections> splits = {split_of({{2, "Qq+X"}, {4, "cd+Noun"}}), split_of({{2, "Qq+X"}, {4, "c"}})};
        if (swap) {
            std::swap(splits[0], splits[1]);
        }
        EXPECT_EQ(get_most_likely_components("zzzz", splits), 1);
        ASSERT_EQ(splits.size(), 1u);
        EXPECT_EQ(splits[0][1].label, "cd+Noun");
    }
    // No "N" head either: every split stays.
    {
        std::vector<Sections> splits = {split_of({{2, "Qq+X"}, {4, "cd+Vb"}}), split_of({{2, "Qq+X"}, {4, "c+Vb"}}),
                                        split_of({{2, "Qq+X"}, {4, "cde+Vb"}})};
        EXPECT_EQ(get_most_likely_components("zzzz", splits), 3);
        EXPECT_EQ(splits.size(), 3u);
    }
    // Equal stem lengths all through: two stay (which two is not fixed).
    {
        std::vector<Sections> splits = {split_of({{2, "Ab+X"}, {4, "Cd+Y"}}), split_of({{2, "Ab+Z"}, {4, "Cd+W"}}),
                                        split_of({{2, "Ab+V"}, {4, "Cd+U"}})};
        EXPECT_EQ(get_most_likely_components("abcd", splits), 2);
        EXPECT_EQ(splits.size(), 2u);
    }
    // A difference before the last section that spells nothing: two stay.
    {
        std::vector<Sections> splits = {split_of({{1, "a+X"}, {3, "bc+Y"}, {4, "d+Z"}}),
                                        split_of({{1, "a+X"}, {2, "b+Y"}, {4, "cd+Z"}})};
        EXPECT_EQ(get_most_likely_components("zzzz", splits), 2);
        EXPECT_EQ(splits.size(), 2u);
    }
}

} // namespace
