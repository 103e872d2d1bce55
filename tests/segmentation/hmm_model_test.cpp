/*
 * Checks how a stored tagging model becomes the tables the decoder reads. Small stores written to
 * a temporary directory go through the loader, which must fill the start, emission and transition
 * maps, throw when a row is missing or empty, and give an empty model when the store cannot be
 * opened. The line parsers are also fed text directly. The two lookup structures derived from the
 * maps, emissions grouped by word and dense tables indexed by tag number, are compared with the
 * maps, whose answers they must reproduce.
 */
#include "segmentation/hmm_model.hpp"

#include "foundation/exception.hpp"
#include "foundation/pos_table.hpp"
#include "support/hmm_store.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hmm = nox::core::hmm;
using velmor_test::TempDir;

namespace {

// Gives 0 for a tag the table does not know and does not report it, so tests that need a known tag
// assert that themselves.
std::uint32_t id(char const* tag)
{
    return nox::language::pos_table::id(tag);
}

} // namespace

TEST(HmmModel, LoadsTheThreeTables)
{
    TempDir dir;
    auto const file = dir.path() / "x.hmm";
    velmor_test::write_hmm_file(file, velmor_test::small_hmm_rows());
    // Two unknown tags would share id 0 and fall together into one map entry, so the comparisons
    // below need both ids to be real.
    ASSERT_NE(id("Nn"), 0u);
    ASSERT_NE(id("V"), 0u);

    hmm::Resource const model = hmm::load(file.string());
    EXPECT_EQ(model.start, (hmm::StartTable{{id("Nn"), 0.75f}, {id("V"), 0.25f}}));
    EXPECT_EQ(model.emission, (hmm::EmissionTable{{"dog^^Nn", 0.5f}, {"dummy^^V", 0.125f}}));
    // The emissions again, by word.
    hmm::WordEmissions const& by_word = model.emission_by_word;
    EXPECT_EQ(by_word.size(), 2u);
    struct Case {
        char const* word;
        char const* tag;
        float const* expected; // null: no such emission
    };
    // The cases point at these values, so they must outlive the loop.
    float const dog_nn = 0.5f;
    float const dummy_v = 0.125f;
    // The index answers for the exact word only: "dog" with V gives null although "dummy^^V"
    // exists, so falling back to the dummy key is left to the caller. "Dog" gives null because
    // words are case-sensitive.
    for (Case const& c : {Case{"dog", "Nn", &dog_nn}, Case{"dog", "V", nullptr}, Case{"dummy", "V", &dummy_v},
                          Case{"Dog", "Nn", nullptr}, Case{"cat", "Nn", nullptr}}) {
        float const* found = by_word.probability(by_word.find(c.word), id(c.tag), c.tag);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.word << ' ' << c.tag;
        } else {
            ASSERT_NE(found, nullptr) << c.word << ' ' << c.tag;
            EXPECT_EQ(*found, *c.expected) << c.word << ' ' << c.tag;
        }
    }
    EXPECT_EQ(model.transition,
              (hmm::TransitionTableResource{{hmm::detail::make_transition_id(id("Nn"), id("V")), 0.5f},
                                            {hmm::detail::make_transition_id(id("V"), id("Nn")), 0.25f}}));
    EXPECT_EQ(model.unseen, 1e-13f);
}

TEST(HmmModel, EmissionsByWordFindEveryKey)
{
    // Enough words to make the table probe past taken slots; a tag the
    // part-of-speech table does not know is told apart by its text.
    ASSERT_EQ(id("Xx-Unknown"), 0u);
    hmm::EmissionTable table;
    for (int i = 0; i < 3000; ++i) {
        std::string const word = "w" + std::to_string(i);
        // Each word gets two neighbouring values, such as 7 and 7.5 for "w7", so a mixed-up word
        // or tag shows. Halves below 3000 are exact in a float, which allows plain equality.
        table[word + "^^Nn"] = static_cast<float>(i);
        table[word + "^^Xx-Unknown"] = static_cast<float>(i) + 0.5f;
    }
    // A key without "^^" has no word part to file it under; the size of 3000 below shows that it
    // is left out.
    table["no separator"] = 1.0f;
    hmm::WordEmissions by_word;
    by_word.build(table);
    EXPECT_EQ(by_word.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        std::string const word = "w" + std::to_string(i);
        auto const row = by_word.find(word);
        float const* nn = by_word.probability(row, id("Nn"), "Nn");
        float const* unknown = by_word.probability(row, 0, "Xx-Unknown");
        ASSERT_TRUE(nn != nullptr && unknown != nullptr) << word;
        EXPECT_EQ(*nn, static_cast<float>(i));
        EXPECT_EQ(*unknown, static_cast<float>(i) + 0.5f);
        // This tag has id 0 like the stored "Xx-Unknown", so a comparison by id alone would
        // wrongly return that entry's value.
        EXPECT_EQ(by_word.probability(row, 0, "Xx-Other"), nullptr);
        EXPECT_EQ(by_word.probability(row, id("V"), "V"), nullptr);
    }
    EXPECT_EQ(by_word.find("w3000").begin, by_word.find("w3000").end);
    EXPECT_EQ(by_word.find("no separator").begin, nullptr);
    // An index that was never built must still answer lookups, with an empty row.
    hmm::WordEmissions const none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.find("w1").begin, nullptr);
}

TEST(HmmModel, MissingOrEmptyRows)
{
    struct Case {
        char const* row;
        std::string data; // replaces the row; empty: the row is left out
        bool keep_empty;  // store the row with no data
        std::string message;
    };
    std::vector<Case> const cases = {
        {"start-hmm", "", false, "Cannot find start resource in hmm file."},
        {"emission-hmm", "", true, "Cannot find emission resource in hmm file."},
        {"transmission-hmm", "", false, "Cannot find transmission resource in hmm file."},
    };
    // Only the row under test is dropped or emptied; the others stay intact, so the message must
    // name that row. A row stored without data counts as missing.
    for (Case const& c : cases) {
        TempDir dir;
        velmor_test::HmmRows rows;
        for (auto const& row : velmor_test::small_hmm_rows()) {
            if (row.first != c.row) {
                rows.push_back(row);
            } else if (c.keep_empty) {
                rows.emplace_back(row.first, "");
            }
        }
        auto const file = dir.path() / "x.hmm";
        velmor_test::write_hmm_file(file, rows);
        try {
            hmm::load(file.string());
            ADD_FAILURE() << c.row << " missing was accepted";
        } catch (nox::Exception const& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(HmmModel, StoreThatCannotBeOpenedGivesNoModel)
{
    TempDir dir;
    auto const missing = dir.path() / "missing.hmm";
    hmm::Resource const model = hmm::load(missing.string());
    EXPECT_TRUE(model.emission.empty());
    EXPECT_TRUE(model.start.empty());
    EXPECT_TRUE(model.transition.empty());
    EXPECT_FALSE(std::filesystem::exists(missing)) << "opened without creating";
}

TEST(HmmModel, DamagedStoresTurnTaggingOffWithAWarning)
{
    TempDir dir;
    auto const good = dir.path() / "good.hmm";
    velmor_test::write_hmm_file(good, velmor_test::small_hmm_rows());
    std::ifstream in(good, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        char const* name;
        std::string content;
    };
    Case const cases[] = {
        {"garbage", std::string(4096, 'x')},
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"header only", bytes.substr(0, 100)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const file = dir.path() / (std::string(c.name) + ".hmm");
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the load opens the file.
        std::ofstream(file, std::ios::binary) << c.content;
        // Made anew for each case and before the load, so the count of one warning covers this
        // store alone.
        velmor_test::LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::trace);
        // Damage may show at either of two points, and both outcomes pass: an empty model with one
        // warning that names the file, or an exception about a missing row.
        try {
            hmm::Resource const model = hmm::load(file.string());
            EXPECT_TRUE(model.start.empty() && model.emission.empty() && model.transition.empty());
            auto const warnings = log.texts(nox::wlog::warning);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(file.string()), std::string::npos) << warnings[0];
        } catch (nox::Exception const& error) {
            // A store that opens but lacks its rows says so.
            EXPECT_NE(std::string(error.what()).find("resource in hmm file"), std::string::npos) << error.what();
        }
    }
}

TEST(HmmModel, LineParsing)
{
    hmm::EmissionTable emission;
    // No final line feed; an empty line and a line without a tab are skipped.
    hmm::detail::load_emission_table(emission,
                                     "a\t1e-5\n\nno tab here\nb\t 0.5\nc\tabc\na\t0.9\nd\t0.25\tx\r\ne\t0.75");
    // The first "a" wins over the later 0.9, the space before 0.5 is skipped, "abc" is kept as 0,
    // and what follows the number in the "d" line is ignored.
    EXPECT_EQ(emission, (hmm::EmissionTable{{"a", 1e-5f}, {"b", 0.5f}, {"c", 0.0f}, {"d", 0.25f}, {"e", 0.75f}}));

    hmm::StartTable start;
    hmm::detail::load_probalitity_table(start, "Unknown-Tag\t0.5\nOther-Unknown\t0.25\nNn\t0.125\n");
    EXPECT_EQ(start, (hmm::StartTable{{0u, 0.5f}, {id("Nn"), 0.125f}})) << "unknown tags share id 0";

    hmm::TransitionTableResource transition;
    // A transition line needs two tags before its value, so "Nn", tab, "0.5" is skipped. The
    // repeated Nn to V line does not replace 0.5, and "x7" reads as 0.
    hmm::detail::load_transition_table(transition, "Nn\t0.5\nNn\tV\t0.5\nNn\tV\t0.9\nV\tNn\tx7");
    EXPECT_EQ(transition, (hmm::TransitionTableResource{{hmm::detail::make_transition_id(id("Nn"), id("V")), 0.5f},
                                                        {hmm::detail::make_transition_id(id("V"), id("Nn")), 0.0f}}));

    // The value is parsed inside its line only: the next line's digits are
    // not read on.
    hmm::EmissionTable cut;
    std::string const data = "x\t12";
    // The view ends after "1" while "2" follows in memory; a parser that ran on to the string's
    // terminator would return 12.
    hmm::detail::load_emission_table(cut, std::string_view(data.data(), 3));
    EXPECT_EQ(cut.at("x"), 1.0f);
}

TEST(HmmModel, TransitionIds)
{
    // The earlier tag fills the upper 32 bits and the later tag the lower 32, so the two
    // directions of a pair have different keys.
    EXPECT_EQ(hmm::detail::make_transition_id(0x10000, 0x20001), 0x0001000000020001ull);
    EXPECT_NE(hmm::detail::make_transition_id(1, 2), hmm::detail::make_transition_id(2, 1));
}

TEST(HmmModel, DenseTablesAnswerAsTheMaps)
{
    // Every tag id, the unknown id 0 and an id of another form, against
    // tables that name some tags, id 0 among them; an irregular id in a
    // table leaves the dense tables empty.
    std::vector<std::uint32_t> ids{0u, 0x12345678u};
    for (auto const& entry : nox::language::pos_table::data()) {
        ids.push_back(entry.second);
    }
    hmm::StartTable start{{id("Nn"), 0.75f}, {0u, 0.125f}, {id("Adj-Std"), 0.5f}};
    hmm::TransitionTableResource transition;
    // Each of the 16 pairs gets its own value, about 0.01 for Nn to Nn and 0.05 for V to Nn, so
    // swapped rows or columns cannot go unnoticed.
    float p = 0.01f;
    for (char const* from : {"Nn", "V", "Det-Std", "Punct"}) {
        for (char const* to : {"Nn", "Adj-Std", "V-Past", "Prep-Std"}) {
            transition[hmm::detail::make_transition_id(id(from), id(to))] = p;
            p += 0.01f;
        }
    }
    transition[hmm::detail::make_transition_id(0u, id("Nn"))] = 0.25f;
    transition[hmm::detail::make_transition_id(id("V"), 0u)] = 0.375f;
    float const unseen = 1e-13f;
    hmm::DenseTables dense;
    dense.build(start, transition, unseen);
    ASSERT_FALSE(dense.empty());
    auto const in = [unseen](auto const& table, auto key) {
        auto const found = table.find(key);
        return found != table.end() ? found->second : unseen;
    };
    // Id 0 has entries of its own here while 0x12345678 has none, so an id of another form must
    // not be given the number of id 0: its start must be the unseen value, not 0.125.
    for (std::uint32_t from : ids) {
        EXPECT_EQ(dense.start(dense.number(from)), in(start, from)) << std::hex << from;
        for (std::uint32_t to : ids) {
            EXPECT_EQ(dense.transitions_from(dense.number(from))[dense.number(to)],
                      in(transition, hmm::detail::make_transition_id(from, to)))
                << std::hex << from << ' ' << to;
        }
    }

    transition[hmm::detail::make_transition_id(0x12345678u, id("Nn"))] = 0.5f;
    // Building again over filled tables must also clear the earlier content, after which even a
    // known tag gets number 0.
    dense.build(start, transition, unseen);
    EXPECT_TRUE(dense.empty());
    EXPECT_EQ(dense.number(id("Nn")), 0u);
}
