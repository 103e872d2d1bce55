/*
 * Checks lexicons held as networks, first in memory and then as rows of a domain database. A
 * LexiconFacade answers for a whole string or for the matches that begin at the start of a range.
 * The LexiconRows tests write rows with store_fsm or put_raw and read them back through
 * load_lexicons and load_lexicon_info, which fill a DomainFacade. A row that cannot be read has to
 * end in an exception that names it.
 */
#include "lookup/lexicon_facade.hpp"

#include "core-afst/src/network_rows.hpp"
#include "foundation/exception.hpp"
#include "runtime/domain_facade.hpp"
#include "support/lexicon_network.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

namespace {

namespace ser = nox::afst::serialization;
using nox::text_stream_type;
using nox::core::LexiconFacade;
using FacadeRanges = LexiconFacade::RangeResults;

// The first entry is the beginning of the second, so one range can match twice; "york" also stands
// inside both, but must not be reported from there.
std::shared_ptr<nox::afst::Network> city_lexicon()
{
    return velmor_test::lexicon_network({
        {"new york", "City"},
        {"new york city", "City@size=big"},
        {"york", "Place"},
    });
}

FacadeRanges facade_range(LexiconFacade const& lexicon, std::string const& text)
{
    return lexicon.up(text.data(), text.data() + text.size());
}

} // namespace

// A domain database of its own per test.
class LexiconRows : public ::testing::Test {
protected:
    // The table has to exist before a test stores its first row; a failed assertion here keeps the
    // test body from running.
    void SetUp() override
    {
        db_ = ser::open_file(dir_.path() / "lexicons.dom");
        ASSERT_TRUE(ser::create_cbf_table(db_.get()));
    }
    // Stores the bytes as given, so a row can hold JSON or broken data where store_fsm would write
    // a network.
    void put_raw(std::string const& key, std::string const& attributes, std::string const& data)
    {
        ser::store_binary_data(db_.get(), key, attributes, data.data(), data.size());
    }

    // Declared before db_ so that it is destroyed after it: the fixture lets go of the database
    // before the directory goes away.
    velmor_test::TempDir dir_;
    std::shared_ptr<sqlite3> db_;
};

TEST(LexiconFacade, WholeWordsAndRanges)
{
    LexiconFacade const lexicon(city_lexicon(), "entities_literal", "input=literal;x=1");
    EXPECT_EQ(lexicon.stream_type(), text_stream_type::literal);
    EXPECT_THAT(lexicon.attributes(),
                ::testing::ElementsAre(nox::AttributePair("input", "literal"), nox::AttributePair("x", "1")));
    EXPECT_THAT(lexicon.up("new york"), ::testing::ElementsAre("City"));
    // Begins two entries but completes neither, and a whole-word look-up accepts only complete
    // ones.
    EXPECT_THAT(lexicon.up("new"), ::testing::IsEmpty());
    // Matches end at the range's end or before a space.
    EXPECT_THAT(facade_range(lexicon, "new york city hall"),
                ::testing::ElementsAre(std::make_pair(8, std::string("City")),
                                       std::make_pair(13, std::string("City@size=big"))));
    // The number is the match's length from the start of the range: 4 here, 8 and 13 for the two
    // nested matches above.
    EXPECT_THAT(facade_range(lexicon, "york"), ::testing::ElementsAre(std::make_pair(4, std::string("Place"))));
    // "york" is followed by "s", which is neither a space nor the range's end, so the match is
    // dropped.
    EXPECT_THAT(facade_range(lexicon, "yorkshire"), ::testing::IsEmpty());
    EXPECT_THAT(facade_range(lexicon, ""), ::testing::IsEmpty());
}

TEST(LexiconFacade, StreamTypeFromTheInputAttribute)
{
    struct Case {
        char const* attributes;
        text_stream_type type;
    };
    // A missing input counts as literal, "lemma" and "stem" name the same stream, and the first of
    // two input attributes wins.
    Case const cases[] = {
        {"", text_stream_type::literal},
        {"x=1", text_stream_type::literal},
        {"input=lemma", text_stream_type::stem},
        {"input=stem", text_stream_type::stem},
        {"input=normalized_lemma;input=literal", text_stream_type::normalized_stem},
        {"input=canonical", text_stream_type::canonical},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(LexiconFacade(city_lexicon(), "n", c.attributes).stream_type(), c.type);
    }
    // Names are case-sensitive, and an unknown one throws instead of falling back to literal.
    EXPECT_THROW(LexiconFacade(city_lexicon(), "n", "input=Literal"), std::out_of_range);
    EXPECT_THROW(LexiconFacade(nullptr, "n", ""), nox::Exception);
}

// Documents on several threads share one domain's lexicons: both look-ups
// may run on one facade at once.
TEST(LexiconFacade, SharedByThreads)
{
    LexiconFacade const lexicon(city_lexicon(), "entities_literal", "");
    std::vector<std::thread> threads;
    // One slot per thread, so no two threads write to the same element and no lock is needed.
    std::vector<int> failures(6, 0);
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&lexicon, &failures, t] {
            // Many rounds, to make it likely that look-ups on different threads overlap.
            for (int i = 0; i < 2000; ++i) {
                bool const ok = lexicon.up("new york city") == std::vector<std::string>{"City@size=big"} &&
                                lexicon.up("york") == std::vector<std::string>{"Place"} &&
                                facade_range(lexicon, "new york").size() == 1;
                failures[t] += ok ? 0 : 1;
            }
        });
    }
    // The counts may be read only after every thread has ended; the threads also hold references
    // to these local variables.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_THAT(failures, ::testing::Each(0));
}

TEST_F(LexiconRows, LexiconsOfEveryStreamAreFiled)
{
    auto const network = city_lexicon();
    ser::store_fsm(*network, db_, "entities_literal", "input=literal");
    ser::store_fsm(*network, db_, "entities_stem", "input=stem");
    // A different analysis for "york", so that the look-up under the stem stream shows which of
    // its two lexicons answered: "Shire" from this row, not "Place".
    ser::store_fsm(*velmor_test::lexicon_network({{"york", "Shire"}}), db_, "entities_lemma", "input=lemma");
    ser::store_fsm(*network, db_, "entities_canonical", "");
    // Shares the table with the networks but is none itself: load_lexicons has to pass over it,
    // and load_lexicon_info files its JSON under "dom" and "lexicons".
    put_raw("lexicon_info", "", R"({"entities_literal": {"entries": 3}})");

    nox::DomainFacade facade("d");
    nox::load_lexicons(facade, db_);
    nox::load_lexicon_info(facade, db_);

    std::vector<std::pair<text_stream_type, std::string>> filed;
    for (auto const& [type, lexicon] : facade.lexicons) {
        filed.emplace_back(type, lexicon->name());
    }
    // Both lexicons of the stem stream stay, in row-name order; the map key
    // is the row's stream, the facade's own type its "input" (none: literal).
    EXPECT_THAT(filed, ::testing::ElementsAre(std::make_pair(text_stream_type::literal, "entities_literal"),
                                              std::make_pair(text_stream_type::stem, "entities_lemma"),
                                              std::make_pair(text_stream_type::stem, "entities_stem"),
                                              std::make_pair(text_stream_type::canonical, "entities_canonical")));
    EXPECT_EQ(facade.lexicons.find(text_stream_type::canonical)->second->stream_type(), text_stream_type::literal);
    EXPECT_THAT(facade.lexicons.find(text_stream_type::stem)->second->up("york"), ::testing::ElementsAre("Shire"));
    ASSERT_TRUE(facade.domain_info);
    EXPECT_EQ((*facade.domain_info)["dom"]["lexicons"],
              nlohmann::json::parse(R"({"entities_literal": {"entries": 3}})"));
}

TEST_F(LexiconRows, NothingToFileLeavesTheFacadeAsItWas)
{
    // With an empty table neither loader throws, and domain_info stays unset rather than becoming
    // an empty object.
    nox::DomainFacade facade("d");
    nox::load_lexicons(facade, db_);
    nox::load_lexicon_info(facade, db_);
    EXPECT_TRUE(facade.lexicons.empty());
    EXPECT_FALSE(facade.domain_info);
}

TEST_F(LexiconRows, UnreadableRowsNameTheRow)
{
    struct Case {
        char const* row;
        char const* attributes;
        std::string data;
        char const* message;
    };
    // Bytes that are no network, a row without data, and a sound network whose input attribute is
    // unknown. The last message is checked only up to the row name.
    Case const cases[] = {
        {"entities_literal", "", "not a network", "row \"entities_literal\": Could not read data from stream."},
        {"entities_head", "", "", "row \"entities_head\": Could not read data from stream."},
        {"entities_stem", "input=stems", "", "row \"entities_stem\": "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.row);
        // A fresh database for each case, so that the bad row of one case cannot cause the failure
        // expected from another.
        velmor_test::TempDir dir;
        auto const db = ser::open_file(dir.path() / "bad.dom");
        ASSERT_TRUE(ser::create_cbf_table(db.get()));
        // The case's fields choose how the row is written: no data and no attributes store a null
        // pointer with size 0, data is stored as it is, and attributes alone go with a good
        // network, so that only the attribute can be at fault.
        if (c.data.empty() && std::string(c.attributes).empty()) {
            ser::store_binary_data(db.get(), c.row, c.attributes, nullptr, 0);
        } else if (!c.data.empty()) {
            ser::store_binary_data(db.get(), c.row, c.attributes, c.data.data(), c.data.size());
        } else {
            ser::store_fsm(*city_lexicon(), db, c.row, c.attributes);
        }
        nox::DomainFacade facade("d");
        try {
            nox::load_lexicons(facade, db);
            ADD_FAILURE() << "no exception";
        } catch (nox::Exception const& error) {
            EXPECT_THAT(error.what(), ::testing::StartsWith(c.message));
        }
    }
    put_raw("lexicon_info", "", "{not json");
    nox::DomainFacade facade("d");
    try {
        nox::load_lexicon_info(facade, db_);
        ADD_FAILURE() << "no exception";
    } catch (nox::Exception const& error) {
        EXPECT_THAT(error.what(), ::testing::StartsWith("row \"lexicon_info\": "));
    }
    // The brackets balance, so this is well-formed JSON, but nested 100000 deep. Code that
    // recursed once per level could run out of stack; an exception is expected instead.
    put_raw("lexicon_info", "", std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_THROW(nox::load_lexicon_info(facade, db_), nox::Exception);
}
