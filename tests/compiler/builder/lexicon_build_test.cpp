/*
 * Builds lexicons from cached entries and checks the networks stored for them. Entries go into the
 * cache per type, build_lexicons gives an end marker to entries that could be confused, cuts them
 * into buckets, joins these into one network per type and stores it under "entities_" plus the
 * type, with the counts in the row "lexicon_info". The tests read the markers from the cache, the
 * networks from the database as sets of paths or through a lookup, and the chosen plan from the
 * log. Much of the rest holds the result against a simpler way of getting it, since neither thread
 * count nor bucket count may change it. The last tests cover PlainStates, the register that gives
 * equal states one id.
 */
#include "compiler/builder/lexicon_build.hpp"
#include "compiler/builder/lexicon_plan.hpp"

#include "compiler/driver/lexicon_entry_text.hpp"
#include "core-afst/src/afst.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "lookup/word_lookup.hpp"

#include "lexicon_fixture.hpp"

#include "support/captured_stream.hpp"
#include "support/log_capture.hpp"
#include "support/network_paths.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using namespace nox::compiler;
using namespace velmor_test::lexicons;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velmor_test::PathSet;

namespace {

// Gives the entry's target. The uri becomes the output of the entry's path, followed by the
// attributes if there are some.
AssignCaptureGroup target(std::string uri, nox::AttributePairs attributes = {})
{
    AssignCaptureGroup group;
    group.uri_ = std::move(uri);
    group.attributes_ = std::move(attributes);
    return group;
}

// A store whose temporary folder is the fixture's own, so bucket files can be
// counted, with the thread count pinned.
class LexiconBuildTest : public ::testing::Test {
protected:
    // The thread count is an option of the store and has to be known when the fixture is built, so
    // derived classes hand theirs in through this constructor. One thread is the default.
    explicit LexiconBuildTest(std::string threads = "1") : fixture({{"threads", std::move(threads)}}) {}

    // Adds the "entities_" prefix, so tests name the bare type. The final 1 is the line of the
    // entry and shows up in messages such as "error 0 1: ".
    void cache(std::string const& type, std::string const& text, AssignCaptureGroup const& group,
               std::string const& second = "")
    {
        store().add_entity_to_cache("entities_" + type, text, group, second, 1);
    }

    ResultStore& store() { return *fixture.store; }
    std::shared_ptr<nox::afst::Network> network(std::string const& type)
    {
        return ser::get_fsm(fixture.blackboard.database->main_db, "entities_" + type);
    }
    // A type without a stored network gives an empty set, so a missing row shows up as a plain
    // mismatch and not as a null dereference.
    PathSet paths(std::string const& type, std::size_t max_arcs = 40)
    {
        auto const stored = network(type);
        return stored ? velmor_test::network_paths(*stored, max_arcs) : PathSet{};
    }
    // Texts of the cached entries after the build (markers included).
    std::vector<std::string> built_texts(std::string const& type)
    {
        // Follows the order of the cache, which sorts by entry text and keeps equal texts in the
        // order added. The type must have a cache, as at() throws otherwise.
        std::vector<std::string> texts;
        for (auto const& info : store().entry_cache.at("entities_" + type).entries) {
            texts.push_back(marked_entry(info));
        }
        return texts;
    }
    std::size_t bucket_files_left() const
    {
        std::size_t count = 0;
        for (auto const& file : fs::directory_iterator(temp.path())) {
            // rfind with position 0 is a prefix test: it looks at the start of the name and
            // nowhere else. Files that do not begin with "tmp-qel-" are not counted.
            count += file.path().filename().string().rfind("tmp-qel-", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // The order of these three members matters. The folder must exist before TMPDIR can point to
    // it, and TMPDIR must be set before the store is made. They are destroyed in reverse, so the
    // store goes first and the folder last.
    velmor_test::TempDir temp;
    velmor_test::ScopedEnv tmpdir{"TMPDIR", temp.path().c_str()};
    StoreFixture fixture;
};

TEST_F(LexiconBuildTest, EqualTextsGetEndMarkersInTheOrderAdded)
{
    for (auto const* uri : {"A", "B", "C"}) {
        cache("literal", "apple", target(uri));
    }
    store().build_lexicons();
    EXPECT_THAT(built_texts("literal"), ElementsAre("apple", "apple[#end1]", "apple[#end2]"));
    // The marker stands in brackets in the entry text but without them on the path: "apple[#end1]"
    // becomes "apple#end1". It keeps the three inputs different, so each path has one target.
    EXPECT_EQ(paths("literal"), (PathSet{{"apple", "A"}, {"apple#end1", "B"}, {"apple#end2", "C"}}));
}

TEST_F(LexiconBuildTest, EleventhEqualTextEndsInHexadecimal)
{
    for (int i = 0; i < 11; ++i) {
        cache("literal", "pear", target("U" + std::to_string(i)));
    }
    store().build_lexicons();
    // The first entry has no marker and the second has number 1, so the eleventh has number 10,
    // which is written as the digit a.
    EXPECT_EQ(built_texts("literal").back(), "pear[#enda]");
    EXPECT_EQ(paths("literal").size(), 11U);
}

TEST_F(LexiconBuildTest, RawAndPlainEntryOfOneTextStayApart)
{
    cache("literal", R"("""abc""")", target("Raw"));
    cache("literal", "abc", target("Plain"));
    cache("literal", R"("""x.y""")", target("Dot"));
    store().build_lexicons();
    // The raw entries come first because a quote sorts before a letter, so the first "abc" is the
    // raw one and the last the plain one. The quotes are gone by then, the two texts are equal,
    // and the later one needs the marker. The raw text with a dot gets a marker too, although
    // nothing else has its text.
    EXPECT_THAT(built_texts("literal"), ElementsAre("abc", "x.y[#end1]", "abc[#end1]"));
    auto const found = paths("literal");
    EXPECT_TRUE(found.count({"abc", "Raw"}));
    EXPECT_TRUE(found.count({"abc#end1", "Plain"}));
}

TEST_F(LexiconBuildTest, PathCarriesSecondTextBytesUriAndAttributes)
{
    cache("literal", "ne", target("Word", {{"lang", "fr"}, {"k", "v"}}), "n\xC3\xA9");
    cache("literal", "plain", target("Bare"));
    store().build_lexicons();
    // The output is the second text, a plus sign, the uri, then @ and the attributes in the order
    // given, not sorted. Without a second text and attributes just the uri is left.
    EXPECT_EQ(paths("literal"), (PathSet{{"ne", "n\xC3\xA9+Word@lang=fr;k=v"}, {"plain", "Bare"}}));
    auto const stored = network("literal");
    ASSERT_TRUE(stored);
    // The second text's bytes are single-byte symbols of the output side.
    EXPECT_NE(stored->OutputSymbols()->Find(std::string("\xC3")), fst::kNoSymbol);
    EXPECT_NE(stored->OutputSymbols()->Find(std::string("\xA9")), fst::kNoSymbol);
}

TEST_F(LexiconBuildTest, WildcardCountsTheEntriesItMatchesAndWarnsOnTheSameUri)
{
    velmor_test::LogCapture log(0, nox::wlog::warning);
    cache("literal", "ab", target("X"));
    cache("literal", "ac", target("Y"));
    // This pattern matches both "ab" and "ac" and shares its uri with "ac" alone, so exactly one
    // warning is expected. Its marker 3 lies above the number of entries it matches, while the two
    // plain texts are unique and stay unmarked.
    cache("literal", "a(.)", target("Y"));
    store().build_lexicons();
    EXPECT_THAT(built_texts("literal"), ElementsAre("a(.)[#end3]", "ab", "ac"));
    EXPECT_THAT(log.texts(nox::wlog::warning),
                ElementsAre("Overlapping matches found in lexicons ! `ac=Y` And `a(.)=Y`"));
}

TEST_F(LexiconBuildTest, WildcardsOverlappingOnlyAtRunTimeGetDistinctMarkers)
{
    // Neither pattern matches another cached text, so the clash cannot be seen by comparing
    // patterns with plain entries. It appears when a text such as "abc" is looked up, which both
    // accept.
    cache("literal", "a(.)*", target("Short"));
    cache("literal", "ab(.)*", target("Long"));
    cache("literal", "x", target("One"));
    cache("literal", "x", target("Two"));
    store().build_lexicons();
    auto const texts = built_texts("literal");
    // Cuts each text at its bracket, so the markers are compared and not the patterns, which
    // differ anyway.
    EXPECT_NE(texts[0].substr(texts[0].find('[')), texts[1].substr(texts[1].find('[')));
    EXPECT_EQ(texts[3], "x[#end1]");
    auto const stored = network("literal");
    ASSERT_TRUE(stored);
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::AFst>(stored), nullptr);
    std::string const text = "abc";
    // Both targets must be found at the full length of 3, and the markers must not show in the
    // results.
    auto const found = lookup.up(text.data(), text.data() + text.size(), nox::afst::WordLookup::end_on_space{});
    EXPECT_THAT(found, ::testing::UnorderedElementsAre(std::make_pair(3, std::string("Short")),
                                                       std::make_pair(3, std::string("Long"))));
}

TEST(LexiconWildcards, MarkersAreTheSameWhicheverWayMatchesAreCounted)
{
    // Counted in one pass over the keys (on one thread or over ranges of keys
    // on several), or (with warnings logged) by a scan per pattern: the same
    // markers.
    std::vector<std::pair<std::string, std::string>> entries;
    std::mt19937 random(11);
    for (int i = 0; i < 3000; ++i) {
        std::string word;
        // Words of two to seven letters from an alphabet of four, so that short patterns match
        // many of them. The length of at least two also keeps the substr calls below in range.
        for (auto length = 2 + random() % 6; length > 0; --length) {
            word += static_cast<char>('a' + random() % 4);
        }
        auto const kind = random() % 20;
        if (kind == 0) {
            word = "(.)*" + word.substr(0, 2) + "(.)*";
        } else if (kind == 1) {
            word = word.substr(0, 2) + "(.)*";
        } else if (kind == 2) {
            word = R"(""")" + word + R"(""")";
        } else if (kind == 3) {
            word = "(.)*" + word.substr(0, 1) + "[ab]" + word.substr(1, 1);
        }
        // With just three uris, many overlapping entries share one, which is the case that gives a
        // warning in the logged build.
        entries.emplace_back(word, "U" + std::to_string(random() % 3));
    }
    auto const build = [&](bool logged, std::string const& threads) {
        velmor_test::TempDir temp;
        velmor_test::ScopedEnv tmpdir{"TMPDIR", temp.path().c_str()};
        // Declared outside the condition so that the capture lasts through the build. It is
        // switched on through a pointer because its presence alone selects the other way of
        // counting.
        std::unique_ptr<velmor_test::LogCapture> log;
        if (logged) {
            log = std::make_unique<velmor_test::LogCapture>(0, nox::wlog::warning);
        }
        std::vector<std::pair<std::string, std::string>> const options{{"threads", threads}};
        StoreFixture fixture(options);
        for (auto const& [text, uri] : entries) {
            fixture.store->add_entity_to_cache("entities_literal", text, target(uri), "", 1);
        }
        fixture.store->build_lexicons();
        std::vector<std::string> texts;
        for (auto const& info : fixture.store->entry_cache.at("entities_literal").entries) {
            texts.push_back(marked_entry(info));
        }
        return texts;
    };
    auto const counted = build(false, "1");
    EXPECT_EQ(counted, build(true, "1"));
    EXPECT_EQ(counted, build(false, "8"));
    // Guards against an empty success: if the generated words gave few marked wildcards, the
    // comparisons above would hold without showing anything.
    std::size_t marked = 0;
    for (auto const& text : counted) {
        marked += text.find("(.)*") != std::string::npos && text.find("[#end") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(marked, 100U);
}

TEST(LexiconMarkers, AllEntriesAtOnceOnThreadsAsOneByOne)
{
    // Long runs of one key across the ranges the threads take, raw entries
    // of the plain keys' texts (sorting before and after them), keys of
    // quotes only (three to ten: raw ones whose stripped texts meet), and
    // wildcards, plain and raw.
    std::vector<std::string> texts;
    std::mt19937 random(5);
    for (int i = 0; i < 240000; ++i) {
        std::string word;
        for (auto length = 1 + random() % 3; length > 0; --length) {
            word += static_cast<char>('a' + random() % 3);
        }
        switch (random() % 40) {
        case 0:
            word = R"(""")" + word + R"(""")";
            break;
        case 1:
            word = "!" + word;
            break;
        case 2:
            word = R"("""!)" + word + R"(""")";
            break;
        case 3:
            word = std::string(3 + random() % 8, '"');
            break;
        case 4:
            word = word + "(.)*";
            break;
        case 5:
            word = R"(""")" + word + R"(.b""")";
            break;
        default:
            if (i % 2 == 0) {
                // Every second entry that gets here becomes "m". With 34 of 40 draws ending in
                // this branch, that is about 100,000 equal keys, a run long enough to span the
                // ranges of several threads.
                word = "m";
            }
        }
        texts.push_back(std::move(word));
    }
    // Returns all markers in cache order. A thread count of 0 stands for the one-by-one way, which
    // is the reference for the others.
    auto const marked = [&texts](std::size_t threads) {
        velmor_test::TempDir temp;
        velmor_test::ScopedEnv tmpdir{"TMPDIR", temp.path().c_str()};
        StoreFixture fixture;
        // Each entry gets its own uri, so no two entries with the same text are also the same in
        // their target.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            fixture.store->add_entity_to_cache("entities_literal", texts[i], target("U" + std::to_string(i)), "", 1);
        }
        auto& cache = fixture.store->entry_cache.at("entities_literal");
        BuildLexiconContext context(fixture.store.get(), "entities_literal", &cache);
        if (threads == 0) {
            for (auto& entry : cache.entries) {
                context.add_deterministic_entry(entry);
                // The loop sets the flag itself here, while add_all_entries has to do so on its
                // own, as the check on each entry below demands.
                entry.added = true;
            }
        } else {
            context.add_all_entries(threads);
        }
        std::vector<std::uint32_t> ends;
        for (auto const& entry : cache.entries) {
            EXPECT_TRUE(entry.added);
            ends.push_back(entry.end);
        }
        // The two totals of the context are appended to the markers, so one comparison covers both
        // the entries and the counts.
        ends.push_back(static_cast<std::uint32_t>(context.wildcard_count));
        ends.push_back(static_cast<std::uint32_t>(context.added_entries()));
        return ends;
    };
    auto const one_by_one = marked(0);
    // Makes sure the long run is really there: more than a thousand markers must lie above 1000,
    // which short runs could not give.
    EXPECT_GT(std::count_if(one_by_one.begin(), one_by_one.end(), [](std::uint32_t end) { return end > 1000; }), 1000);
    for (std::size_t threads : {1, 2, 3, 8}) {
        EXPECT_EQ(marked(threads), one_by_one) << threads << " threads";
    }
}

TEST_F(LexiconBuildTest, RangeWalkOverTheStoredNetworkGivesTextUriAndAttributes)
{
    cache("literal", "new york", target("City", {{"country", "us"}}), "NY");
    cache("literal", "new", target("Adjective"));
    store().build_lexicons();
    auto const stored = network("literal");
    ASSERT_TRUE(stored);
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::AFst>(stored), nullptr);
    std::string const text = "new york city";
    // Two entries end at a space of the text: "new" after 3 bytes and "new york" after 8. Both are
    // reported, the shorter one is not hidden by the longer, and "city" matches nothing.
    EXPECT_THAT(lookup.up(text.data(), text.data() + text.size(), nox::afst::WordLookup::end_on_space{}),
                ::testing::UnorderedElementsAre(std::make_pair(3, std::string("Adjective")),
                                                std::make_pair(8, std::string("NY+City@country=us"))));
}

TEST_F(LexiconBuildTest, LexiconInfoCountsEveryTypeAndRowsCarryTheOptions)
{
    // Options are set on the cache of the type before it has entries. They must reach the stored
    // row as "input=stem".
    store().entry_cache["entities_stem"].options = {{"input", "stem"}};
    for (auto const* text : {"a", "b", "c"}) {
        cache("literal", text, target("L"));
    }
    for (auto const* text : {"d", "e"}) {
        cache("stem", text, target("S"));
    }
    velmor_test::LogCapture log(nox::wlog::compiler_logger_id, nox::wlog::info);
    store().build_lexicons();
    auto const row = ser::get_binary_data(fixture.blackboard.database->main_db.get(), "lexicon_info");
    // The keys are the bare type names, and "entries" is the sum, 3 + 2 = 5. The same text goes to
    // the row and to the log.
    EXPECT_EQ(std::string(row.second.begin(), row.second.end()), R"({"entries":5,"literal":3,"stem":2})");
    EXPECT_THAT(log.texts(nox::wlog::info), ElementsAre(R"(lexicon_info: {"entries":5,"literal":3,"stem":2})"));
    EXPECT_EQ(ser::get_fsm_attr(fixture.blackboard.database->main_db, "entities_stem").first, "input=stem");
    EXPECT_EQ(paths("stem"), (PathSet{{"d", "S"}, {"e", "S"}}));
    EXPECT_EQ(bucket_files_left(), 0U);
}

TEST_F(LexiconBuildTest, NoEntriesWritesNoLexiconInfo)
{
    store().build_lexicons();
    EXPECT_FALSE(ser::has_binary_data(fixture.blackboard.database->main_db.get(), "lexicon_info"));
}

TEST(LexiconPlan, BucketCounts)
{
    struct Case {
        int threads, entries, buckets;
    };
    // Below 500 entries there is one bucket. From there the thread count decides, up to a limit
    // that grows with the entries: 8 threads give 4 buckets at 2499 entries and 8 at 2500, and 32
    // threads give 16 at 10000. A thread count of zero or less comes back as it is, so callers
    // have to treat such results like one bucket.
    Case const cases[] = {{8, 0, 1},     {8, 499, 1},     {8, 500, 4},  {2, 500, 2},   {8, 2499, 4},
                          {8, 2500, 8},  {3, 2500, 3},    {8, 9999, 8}, {8, 10000, 8}, {32, 10000, 16},
                          {1, 10000, 1}, {-4, 10000, -4}, {0, 600, 0}};
    for (auto const& test : cases) {
        EXPECT_EQ(get_nrof_buckets(test.threads, test.entries), test.buckets) << test.threads << " " << test.entries;
    }
    // On one thread the count is the entries divided by 5000, rounded down, but at least 1: 12345
    // gives 2 and 4999 still gives 1.
    EXPECT_EQ(get_nrof_buckets_st(4999), 1);
    EXPECT_EQ(get_nrof_buckets_st(5000), 1);
    EXPECT_EQ(get_nrof_buckets_st(12345), 2);
    EXPECT_EQ(get_nrof_buckets_st(20000), 4);
}

TEST(LexiconPlan, BucketsAreContiguousAndGrowTowardsTheEnd)
{
    // The plan holds pointers into this vector, so it must outlive the plan and must not grow once
    // the pointers are taken.
    std::vector<EntryInfo> entries(10);
    std::vector<EntryInfo const*> pointers;
    for (auto const& entry : entries) {
        pointers.push_back(&entry);
    }
    auto sizes = [](BucketPlan const& plan) {
        std::vector<std::size_t> result;
        for (auto const& bucket : plan) {
            result.push_back(bucket.size());
        }
        return result;
    };
    auto const plan = generate_buckets(pointers, 4);
    // Ten entries in four buckets make two each with two left over, and these go to the last two
    // buckets. With three entries the first bucket stays empty, so code that walks a plan has to
    // cope with empty buckets.
    EXPECT_THAT(sizes(plan), ElementsAre(2, 2, 3, 3));
    EXPECT_EQ(plan[0][0], &entries[0]);
    EXPECT_EQ(plan[3][2], &entries[9]);
    EXPECT_THAT(sizes(generate_buckets({pointers.begin(), pointers.begin() + 3}, 4)), ElementsAre(0, 1, 1, 1));
    EXPECT_TRUE(generate_buckets(pointers, 0).empty());
}

TEST(LexiconPlan, ThreadsOption)
{
    // Expected values come from the same call the option falls back to, so the test also holds on
    // a machine where the standard library cannot tell and returns 0.
    auto const hardware = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    // "0", "auto" and text that is no number mean the hardware's count, as does a missing option.
    // A negative number is passed on unchanged.
    std::pair<char const*, std::int32_t> const cases[] = {{"auto", hardware}, {"0", hardware}, {"abc", hardware},
                                                          {"1", 1},           {"3", 3},        {"-2", -2}};
    for (auto const& [value, expected] : cases) {
        Blackboard blackboard(std::make_shared<nox::Options>());
        blackboard.options->add("threads", value);
        EXPECT_EQ(get_concurrency_number(blackboard), expected) << value;
    }
    Blackboard blackboard(std::make_shared<nox::Options>());
    EXPECT_EQ(get_concurrency_number(blackboard), hardware);
}

// Generated lexicons: words with duplicates, raw and wildcard entries.
struct Generated {
    std::vector<std::pair<std::string, std::string>> entries; // text, uri
};

// The same count and seed give the same lexicon on every platform, because the generator's
// sequence is fixed by the standard and is reduced with a plain remainder, not with a library
// distribution.
Generated generate(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Generated result;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) {
        std::string word;
        auto const length = 4 + random() % 6;
        for (std::size_t j = 0; j < length; ++j) {
            word += static_cast<char>('a' + random() % 6);
        }
        std::string uri = "U" + std::to_string(random() % 7);
        // Of 100 draws, ten repeat an earlier text, two make a raw entry and one a pattern. A
        // repeated text may itself be raw or a pattern, because those are added to the list as
        // well.
        auto const kind = random() % 100;
        if (kind < 10 && !words.empty()) {
            word = words[random() % words.size()]; // duplicate text
        } else if (kind < 12) {
            word = R"(""")" + word + R"(""")";
        } else if (kind < 13) {
            word += "(a|b)."; // acyclic: the path sets are finite
        }
        words.push_back(word);
        result.entries.emplace_back(word, uri);
    }
    return result;
}

class LexiconThreads : public LexiconBuildTest, public ::testing::WithParamInterface<std::tuple<int, std::string>> {
protected:
    // GetParam is static, so it can be used here although the parameter base is constructed after
    // the fixture.
    LexiconThreads() : LexiconBuildTest(std::get<1>(GetParam())) {}
};

// The network must not depend on how the work was cut: one bucket on one
// thread is the reference.
TEST_P(LexiconThreads, SameNetworkWithEveryPlanAndTheExpectedLogLine)
{
    auto const [count, threads] = GetParam();
    auto const lexicon = generate(static_cast<std::size_t>(count), 7);

    // Has to be in place before the build, which writes the launch line that is examined at the
    // end.
    velmor_test::LogCapture log(0, nox::wlog::debug);
    for (auto const& [text, uri] : lexicon.entries) {
        cache("literal", text, target(uri));
    }
    store().build_lexicons();
    auto const built = paths("literal", 40);

    // Copied after the build, so the entries already carry their end markers. The reference thus
    // differs from the stored network just in how the work was cut.
    std::vector<EntryInfo> copies;
    for (auto const& info : store().entry_cache.at("entities_literal").entries) {
        copies.push_back(info);
    }
    // Filled in a second loop, since pointers taken while the copies were still being added would
    // dangle as soon as the vector grew.
    std::vector<EntryInfo const*> pointers;
    for (auto const& info : copies) {
        pointers.push_back(&info);
    }
    BuildLexiconContext reference(&store(), "entities_reference", &store().entry_cache.at("entities_literal"));
    // Puts every entry into a single bucket, and finalize then stores the result under its own
    // name, so it is read back in the same way as the network under test.
    reference.bucket_files.push_back(union_bucket_ptr(pointers, "entities_reference"));
    reference.finalize(store());
    auto const stored = ser::get_fsm(fixture.blackboard.database->main_db, "entities_reference");
    ASSERT_TRUE(stored);
    EXPECT_EQ(built, velmor_test::network_paths(*stored, 40));
    EXPECT_EQ(bucket_files_left(), 0U);

    std::string launch;
    for (auto const& line : log.texts(nox::wlog::debug)) {
        if (line.rfind("-- lunch", 0) == 0) {
            launch = line;
        }
    }
    // Taken from the cache and not from the count parameter, as it is the cache that the build
    // cuts into buckets.
    auto const entries = store().entry_cache.at("entities_literal").entries.size();
    auto const thread_count = std::stoi(threads);
    auto const buckets = get_nrof_buckets(thread_count, static_cast<int>(entries));
    // One bucket or fewer means the sequential path, which then uses its own bucket count. With
    // 12345 entries on one thread that is 2, while 8 threads give the concurrent line with a
    // bucket size of 12345 / 8 = 1543.
    if (buckets <= 1) {
        EXPECT_EQ(launch, "-- lunch bucket st{ nrof_buckets:" + std::to_string(get_nrof_buckets_st(int(entries))) +
                              ", name:entities_literal, entries:" + std::to_string(entries) + "}");
    } else {
        EXPECT_EQ(launch, "-- lunch bucket mt{ nrof_buckets: " + std::to_string(buckets) +
                              ", name: entities_literal, entries: " + std::to_string(entries) + ", nr_of_threads: " +
                              threads + ", bucket_size: " + std::to_string(entries / buckets) + "}");
    }
}

// Each of the plan's branches: one bucket, up to 4 and up to 8 buckets, and
// past 9,999 entries (where one thread cuts the entries into sequential
// buckets of 5,000) any number of threads.
INSTANTIATE_TEST_SUITE_P(Sizes, LexiconThreads,
                         ::testing::Values(std::make_tuple(600, "1"), std::make_tuple(600, "2"),
                                           std::make_tuple(600, "3"), std::make_tuple(2700, "8"),
                                           std::make_tuple(12345, "1"), std::make_tuple(12345, "8"),
                                           std::make_tuple(12345, "3")));

class LexiconLogLines : public LexiconBuildTest,
                        public ::testing::WithParamInterface<std::tuple<int, char const*, char const*>> {
protected:
    LexiconLogLines() : LexiconBuildTest(std::get<1>(GetParam())) {}
};

TEST_P(LexiconLogLines, LaunchLineAsWritten)
{
    auto const [count, threads, expected] = GetParam();
    for (int i = 0; i < count; ++i) {
        cache("literal", "w" + std::to_string(i), target("U"));
    }
    velmor_test::LogCapture log(0, nox::wlog::debug);
    store().build_lexicons();
    // Contains is used because the build writes other debug lines too. The text must match to the
    // character, including the different spacing of the two launch lines.
    EXPECT_THAT(log.texts(nox::wlog::debug), ::testing::Contains(std::string(expected)));
    EXPECT_THAT(log.texts(nox::wlog::debug), ::testing::Contains(std::string("-- build_lexicon:entities_literal")));
}

// 499 and 500 lie on both sides of the first limit. With 500 entries and 8 threads there are 4
// buckets of 125. A thread count of -3 is not above one, so it takes the sequential path with one
// bucket.
INSTANTIATE_TEST_SUITE_P(
    Plans, LexiconLogLines,
    ::testing::Values(
        std::make_tuple(499, "8", "-- lunch bucket st{ nrof_buckets:1, name:entities_literal, entries:499}"),
        std::make_tuple(500, "8",
                        "-- lunch bucket mt{ nrof_buckets: 4, name: entities_literal, entries: 500, nr_of_threads: 8, "
                        "bucket_size: 125}"),
        std::make_tuple(10000, "2",
                        "-- lunch bucket mt{ nrof_buckets: 2, name: entities_literal, entries: 10000, nr_of_threads: "
                        "2, bucket_size: 5000}"),
        std::make_tuple(12345, "1", "-- lunch bucket st{ nrof_buckets:2, name:entities_literal, entries:12345}"),
        std::make_tuple(600, "-3", "-- lunch bucket st{ nrof_buckets:1, name:entities_literal, entries:600}")));

TEST_F(LexiconBuildTest, BucketFilesArePrivate)
{
    std::vector<EntryInfo> entries(1);
    entries[0].entry = "word";
    entries[0].group = std::make_shared<AssignCaptureGroup const>(target("W"));
    // Writes a bucket file directly, without a cache or a build, and returns its path. The file
    // then belongs to the caller, which is why the test removes it at the end.
    auto const path = union_bucket_ptr({&entries[0]}, "entities_literal");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives nobody else access.
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    fs::remove(path);
}

class LexiconTypeTasks : public LexiconBuildTest {
protected:
    // Four threads with several types send the build through the concurrent loop over types.
    LexiconTypeTasks() : LexiconBuildTest("4") {}
};

TEST_F(LexiconTypeTasks, ConcurrentTypeLoopDeletesRowsOfUpdatedTypesAndBuildsEachType)
{
    // A row from an earlier build for a type that has no entries now. If it stayed, lookups would
    // still find a lexicon that is gone.
    ser::store_binary_data(fixture.blackboard.database->main_db.get(), "entities_head", "", "x", 1);
    for (auto const* type : {"literal", "stem", "component"}) {
        cache(type, std::string("w") + type, target(type));
    }
    store().build_lexicons();
    EXPECT_FALSE(ser::has_binary_data(fixture.blackboard.database->main_db.get(), "entities_head"));
    EXPECT_EQ(paths("stem"), (PathSet{{"wstem", "stem"}}));
    EXPECT_EQ(paths("component"), (PathSet{{"wcomponent", "component"}}));
    auto const row = ser::get_binary_data(fixture.blackboard.database->main_db.get(), "lexicon_info");
    EXPECT_EQ(std::string(row.second.begin(), row.second.end()), R"({"component":1,"entries":3,"literal":1,"stem":1})");
}

TEST_F(LexiconTypeTasks, AFailingBucketLeavesTheBuildAndNamesTheType)
{
    for (int i = 0; i < 600; ++i) {
        cache("literal", "w" + std::to_string(i), target("U"));
    }
    // Past the cache's checks: the pattern reader refuses it in its bucket.
    auto& entries = store().entry_cache.at("entities_literal").entries;
    // Put straight into the cache, because add_entity_to_cache would check the text. The unmatched
    // parenthesis is noticed when the bucket is built, so the failure arises in a worker and has
    // to reach the caller.
    entries.emplace(EntryInfo{"w5)", entries.share(target("U")), "", false, 1});
    velmor_test::CapturedStream error(std::cerr);
    EXPECT_THROW(store().build_lexicons(), std::runtime_error);
    // The message names the type without its prefix and goes to the error stream, while the
    // exception still leaves build_lexicons. No counts may be stored for a build that failed.
    EXPECT_THAT(error.text(), HasSubstr("!!!! Internal Exception in build_lexicon: literal\n"));
    EXPECT_FALSE(ser::has_binary_data(fixture.blackboard.database->main_db.get(), "lexicon_info"));
}

// An incremental build rebuilds only the types of its update set: their rows
// go first (also with no entries left), and "lexicon_info" describes the rows
// left, on both type loops.
class UpdatedTypes : public LexiconBuildTest, public ::testing::WithParamInterface<char const*> {
protected:
    UpdatedTypes() : LexiconBuildTest(GetParam()) {}
    std::string info() const
    {
        auto const row = ser::get_binary_data(fixture.blackboard.database->main_db.get(), "lexicon_info");
        return std::string(row.second.begin(), row.second.end());
    }
};

TEST_P(UpdatedTypes, RowsOfUpdatedTypesGoAndLexiconInfoDescribesWhatIsLeft)
{
    auto* const db = fixture.blackboard.database->main_db.get();
    // Describes the state before the update: three literal and two stem entries. The rows stored
    // below hold a single x, which is enough to see whether they were touched.
    auto const earlier = std::string(R"({"entries":5,"literal":3,"stem":2})");
    ser::store_binary_data(db, "lexicon_info", "", earlier.data(), earlier.size());
    for (auto const* key : {"entities_literal", "entities_stem"}) {
        ser::store_binary_data(db, key, "", "x", 1);
    }
    store().update_lexicon_types = {"stem"};
    cache("stem", "walk", target("V"));
    store().build_lexicons();
    // The literal count of 3 is taken over from the earlier row, as that type was not rebuilt. The
    // stem count falls from 2 to 1, and the total is worked out anew as 4.
    EXPECT_EQ(info(), R"({"entries":4,"literal":3,"stem":1})");
    EXPECT_EQ(paths("stem"), (PathSet{{"walk", "V"}}));
    EXPECT_EQ(ser::get_binary_data(db, "entities_literal").second, std::vector<char>{'x'});

    // The stem lexicons are gone.
    store().entry_cache.clear();
    // The update set still names "stem" but the cache is empty now. The stem row and its count
    // must go, and the total falls to 3.
    store().build_lexicons();
    EXPECT_FALSE(ser::has_binary_data(db, "entities_stem"));
    EXPECT_EQ(info(), R"({"entries":3,"literal":3})");

    // So are the literal ones: nothing left to describe.
    store().update_lexicon_types = {"literal", "stem"};
    store().build_lexicons();
    EXPECT_FALSE(ser::has_binary_data(db, "entities_literal"));
    EXPECT_FALSE(ser::has_binary_data(db, "lexicon_info"));

    // An unreadable earlier row fails the build.
    ser::store_binary_data(db, "lexicon_info", "", "[1]", 3);
    EXPECT_ANY_THROW(store().build_lexicons());
}

INSTANTIATE_TEST_SUITE_P(Loops, UpdatedTypes, ::testing::Values("1", "4"));

// A bucket that fails must not leave the files of the others behind, on any
// path: concurrent buckets (of one type, or under per-type tasks) and buckets
// built one after the other.
class FailingBucket : public LexiconBuildTest, public ::testing::WithParamInterface<std::tuple<int, char const*>> {
protected:
    FailingBucket() : LexiconBuildTest(std::get<1>(GetParam())) {}
};

TEST_P(FailingBucket, LeavesNoBucketFile)
{
    auto const [count, threads] = GetParam();
    // 600 entries are cut into 2 or 4 concurrent buckets. The 10000 on one thread, 10001 with the
    // bad one, give two sequential buckets, so the first is finished when the second fails.
    for (int i = 0; i < count; ++i) {
        // Every bucket holds patterns, which go through bucket files.
        cache("literal", "w" + std::to_string(i) + (i % 50 == 0 ? "(s)?" : ""), target("U"));
    }
    // Past the cache's checks: the pattern reader refuses it in the last
    // bucket.
    auto& entries = store().entry_cache.at("entities_literal").entries;
    // The text sorts just after "w9" and before "w90", since a parenthesis comes before the
    // digits. Entries starting with w9 are the end of the sorted list, so it lands in the last
    // bucket.
    entries.emplace(EntryInfo{"w9)", entries.share(target("U")), "", false, 1});
    velmor_test::CapturedStream error(std::cerr);
    EXPECT_THROW(store().build_lexicons(), std::runtime_error);
    // The count covers the fixture's own folder, so files of other processes cannot disturb it.
    EXPECT_EQ(bucket_files_left(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Plans, FailingBucket,
                         ::testing::Values(std::make_tuple(600, "2"), std::make_tuple(600, "4"),
                                           std::make_tuple(10000, "1")));

} // namespace

namespace {

TEST_F(LexiconBuildTest, BadEntriesNeitherCrashNorHang)
{
    cache("literal", "\xff\xfe", target("Bad")); // refused when cached
    // The length is given explicitly because the string would otherwise end at the zero byte. This
    // entry is accepted without a message, as the single error expected below belongs to the first
    // one.
    cache("literal", std::string("a\0b", 3), target("Zero"));
    // Equal texts need markers up to 2999, and the patterns below overlap with all of them and
    // with one another, ten for each of five endings.
    for (int i = 0; i < 3000; ++i) {
        cache("literal", "same", target("U" + std::to_string(i)));
    }
    for (int i = 0; i < 50; ++i) {
        cache("literal", "s(.)*" + std::string(static_cast<std::size_t>(i % 5), 'a'), target("W" + std::to_string(i)));
    }
    store().build_lexicons();
    EXPECT_EQ(store().entry_cache.at("entities_literal").entries.count("\xff\xfe"), 0U);
    EXPECT_THAT(fixture.messages(), ElementsAre(::testing::StartsWith("error 0 1: ")));
    auto const stored = network("literal");
    ASSERT_TRUE(stored);
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::AFst>(stored), nullptr);
    std::string const text = "same";
    EXPECT_FALSE(lookup.up(text.data(), text.data() + text.size(), nox::afst::WordLookup::end_on_space{}).empty());
    EXPECT_EQ(bucket_files_left(), 0U);
}

} // namespace

namespace {

// A state equal to one frozen before is that one, whatever holds the
// register's slots: its own, the common block `expect` gives (taking over
// what was frozen before), or slots grown out of that block.
TEST(PlainStates, EqualStatesAreOneWhereverTheRegisterKeepsItsSlots)
{
    PlainStates states;
    // Labels repeat after 1000 states, but the target differs for each i, so no two of these
    // states are equal. The targets serve as plain numbers here and need not be ids of states.
    auto const arc_of = [](std::uint32_t i) {
        return PlainBucket::PairArc{pair_label(static_cast<nox::afst::Label>(i % 1000 + 2), 0), i};
    };
    std::vector<std::uint32_t> ids;
    // Freezes states 0 to last - 1 and returns how many got another id than before. A state seen
    // for the first time has its id recorded, so a result of 0 means that each repeated state was
    // recognized.
    auto const freeze_all = [&](std::uint32_t last) {
        std::size_t other = 0;
        for (std::uint32_t i = 0; i < last; ++i) {
            auto const arc = arc_of(i);
            auto const id = states.freeze(&arc, 1, i % 3 == 0);
            if (i == ids.size()) {
                ids.push_back(id);
            } else {
                other += id == ids[i] ? 0 : 1;
            }
        }
        return other;
    };
    EXPECT_EQ(freeze_all(5000), 0U);
    // Called with 5000 states already frozen. The next round starts with these, so it would count
    // differences if they were not carried over into the block.
    states.expect(40000);
    // Past two states an entry: the registers outgrow the block.
    EXPECT_EQ(freeze_all(150000), 0U);
    EXPECT_EQ(freeze_all(150000), 0U);
    // The states were frozen up to three times, but the size counts the different ones.
    EXPECT_EQ(states.size(), 150000U);
    auto const [arcs, count] = states.arcs(ids[123]);
    ASSERT_EQ(count, 1U);
    EXPECT_EQ(arcs[0].target, 123U);
    // Every third state is final, and 123 is 3 times 41.
    EXPECT_TRUE(states.final(ids[123]));

    states.seal();
    auto const arc = arc_of(0);
    // The state is one the register already knows, so even a freeze that would add nothing is
    // refused after seal.
    EXPECT_THROW(states.freeze(&arc, 1, true), std::logic_error);
    // Clearing also lifts the seal, since states can be frozen again below. The recorded ids are
    // dropped with it, as ids given before a clear say nothing about later ones.
    states.clear();
    EXPECT_EQ(states.size(), 0U);
    ids.clear();
    EXPECT_EQ(freeze_all(100), 0U);
    EXPECT_EQ(states.size(), 100U);
}

TEST(PlainStates, ThreadsFreezingTheSameStatesGetTheSameIds)
{
    // Chains of states, each thread building them in another order, in rooms
    // of its own: every equal state is one id, whoever froze it first.
    constexpr std::uint32_t chains = 3000;
    constexpr std::uint32_t depth = 5;
    constexpr std::size_t threads = 4;
    PlainStates states;
    states.expect(chains);
    // Sized in full before the threads start. Each thread writes to its own row, so they share no
    // element and need no lock.
    std::vector<std::vector<std::uint32_t>> ids(threads, std::vector<std::uint32_t>(chains));
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&states, &ids, t] {
            // Each thread has a room of its own, while the states object is shared by all of them.
            PlainStates::Room room;
            for (std::uint32_t n = 0; n < chains; ++n) {
                // Even threads go up and odd ones go down, so chain 0 is first for one and last
                // for another. Both sides therefore get to freeze some states first.
                auto const chain = (t % 2 == 0) ? n : chains - 1 - n;
                std::vector<PlainBucket::PairArc> arcs;
                std::uint32_t id = 0;
                for (std::uint32_t level = 0; level < depth; ++level) {
                    arcs.clear();
                    // Gives one to four arcs with rising labels. At level 0 the labels are shifted
                    // by the chain number, which makes the chains differ. Higher levels differ
                    // through the target, the id of the level below, so a wrong id there would
                    // carry on to the top.
                    for (std::uint32_t k = 0; k <= (chain + level) % 4; ++k) {
                        arcs.push_back({pair_label(static_cast<nox::afst::Label>(2 + k + (level == 0 ? chain : 0)), 0),
                                        level == 0 ? 0U : id});
                    }
                    id = states.freeze(room, arcs.data(), arcs.size(), level == 0);
                }
                ids[t][chain] = id;
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (std::size_t t = 1; t < threads; ++t) {
        EXPECT_EQ(ids[t], ids[0]);
    }
    auto const [arcs, count] = states.arcs(ids[0][7]);
    // Chain 7 ends at level 4, and (7 + 4) % 4 + 1 = 4 arcs. It is not final, because just the
    // states of level 0 are.
    EXPECT_EQ(count, (7U + depth - 1) % 4 + 1);
    EXPECT_FALSE(states.final(ids[0][7]));
    // The size must be exact at 3000 * 5 = 15000: a state frozen by several threads at once may
    // count just once. The bound on ids may be larger, so ids can have gaps, and an array indexed
    // by id has to be sized by id_bound and not by size.
    EXPECT_EQ(states.size(), std::size_t{chains} * depth);
    EXPECT_LE(states.size(), states.id_bound());
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
