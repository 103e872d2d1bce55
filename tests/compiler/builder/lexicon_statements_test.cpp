/*
 * Checks how lexicon statements become cache entries, from the pattern checks up to the sorted
 * containers and the merge of sorted runs. The statement tests pass hand-built statements to
 * add_lexicon, then compare the entry cache, the registered targets and the diagnostics, all
 * turned into strings. Diagnostics decide control flow as well as output: once an error is
 * recorded, later statements are not cached, so the order of statements matters. The larger tests
 * use fixed random seeds and compare against a simpler reference: entry-by-entry caching, an
 * ordered multimap or a stable sort.
 */
#include "compiler/builder/lexicon_statements.hpp"

#include "compiler/builder/entry_cache.hpp"
#include "compiler/builder/parallel_ranges.hpp"

#include "compiler/driver/results.hpp"

#include "lexicon_fixture.hpp"

#include "support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using namespace velmor_test::lexicons;
using namespace nox::compiler;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the targets add_lexicon registers (in place of the element ids).
std::vector<std::string>& registered()
{
    // One list per thread, so a registration made on another thread would not show up here. It
    // outlives each test, which is why the test class clears it.
    thread_local std::vector<std::string> uris;
    return uris;
}

// Returns the list size after the push, so ids start at 1.
std::uint64_t record_capture(ResultStore& /*store*/, node::RuleCapture const& capture)
{
    registered().push_back(capture.assignment.uri());
    return registered().size();
}

// Swaps the capture registration for record_capture while a test runs, so targets are recorded as
// plain URIs.
class LexiconStatementTest : public ::testing::Test {
protected:
    // The swap runs in the initializer of previous_, after fixture is built, because fixture is
    // declared first. The destructor body puts the old function back before either member is
    // destroyed.
    LexiconStatementTest() : previous_(set_capture_registration(&record_capture)) { registered().clear(); }
    ~LexiconStatementTest() override { set_capture_registration(previous_); }

    // Lists a cache key as "entry=target" in the order the cache iterates. A missing key and a key
    // without entries both give an empty list, so tests that care check entry_cache itself.
    std::vector<std::string> cached(std::string const& key)
    {
        std::vector<std::string> texts;
        auto const found = store().entry_cache.find(key);
        if (found != store().entry_cache.end()) {
            for (auto const& info : found->second.entries) {
                texts.push_back(info.entry + "=" + info.group->uri());
            }
        }
        return texts;
    }
    // Looks up fixture.store on each call, so a test may replace the store halfway.
    ResultStore& store() { return *fixture.store; }
    StoreFixture fixture;
    CaptureRegistration previous_;
};

TEST_F(LexiconStatementTest, PatternChecks)
{
    // The trailing space belongs to the message; the comparison is exact.
    std::string const slow =
        "warning 2 3: This expression be very slow as it will check tokens until the end of sentence. ";
    std::string const closures =
        "warning 2 3: Multiple level of complex closures, this will slow down the processing on longer tokens.";
    struct Case {
        char const* pattern;
        std::vector<std::string> messages;
    };
    // Pairs on either side of a limit: seven single-letter alternatives draw the range warning and
    // six do not; a repeat inside a repeated group is a complex closure, while two repeats side by
    // side are not. The two-group case gives the closure message twice, folded into one line with
    // a count, but the slow message once, since "( (.)*)" alone draws none.
    Case const cases[] = {
        {"(a|b|c|d|e|f|g)", {"warning 2 3: Use a range operator if possible. (a|b|c|d|e|f|g)"}},
        {"(a|b|c|d|e|f)", {}},
        {"((a)+b)+", {closures}},
        {"(a)+(b)+", {}},
        {"a|b", {"error 0 3: Missing round brackets."}},
        {"x((.)* )*", {slow, closures}},
        {"x( (.)*)+ y((.)* )+", {slow, closures + " (reported 2 times)"}},
        {"x( (.)*)", {}},
        {"a)", {"warning 64 3: Error missing open bracket in FST push [a)] in 'a)'"}},
    };
    for (auto const& test : cases) {
        // Diagnostics pile up under the one source name, so without this each case would also see
        // those of the cases before it.
        nox::compiler::results::sinks().clear();
        is_complex_regex_pattern(test.pattern, 3);
        EXPECT_EQ(fixture.messages(), test.messages) << test.pattern;
    }
}

TEST_F(LexiconStatementTest, CachesPerInputTypeWithoutQuotesAndRegistersTheTarget)
{
    velmor_test::LogCapture log(nox::wlog::compiler_logger_id, nox::wlog::debug);
    // The quotes around stem must vanish from both the cache key and the stored options.
    store().add_lexicon(lexicon({"walk", "run"}, "Verb", {{"input", "\"stem\""}}, {{"tense", "any"}}));
    // Entries come back in text order, so run precedes walk although the statement lists walk
    // first.
    EXPECT_THAT(cached("entities_stem"), ElementsAre("run=Verb", "walk=Verb"));
    EXPECT_EQ(store().entry_cache.at("entities_stem").options, (nox::AttributePairs{{"input", "stem"}}));
    EXPECT_THAT(registered(), ElementsAre("Verb"));
    EXPECT_THAT(log.texts(nox::wlog::debug), ElementsAre("add_lexicon(input=stem ) Verb@(tense=any)"));
    auto const& entry = *store().entry_cache.at("entities_stem").entries.find("run");
    EXPECT_EQ(entry.group->attributes(), (nox::AttributePairs{{"tense", "any"}}));
    EXPECT_FALSE(entry.added);
}

TEST_F(LexiconStatementTest, DuplicatesAreDroppedAndTheLaterOptionsKept)
{
    store().add_lexicon(lexicon({"apple", "pear"}, "Fruit", {{"input", "literal"}}));
    // Without an input option the statement lands under the same key as "literal", so this apple
    // repeats the first one.
    store().add_lexicon(lexicon({"apple"}, "Fruit"));
    store().add_lexicon(lexicon({"apple"}, "Company"));
    // Only the same text with the same target counts as a duplicate: apple stays once for Fruit
    // and once for Company, in the order added.
    EXPECT_THAT(cached("entities_literal"), ElementsAre("apple=Fruit", "apple=Company", "pear=Fruit"));
    // Registration happens per statement, even when its only entry was dropped as a duplicate.
    EXPECT_THAT(registered(), ElementsAre("Fruit", "Fruit", "Company"));
    EXPECT_TRUE(store().entry_cache.at("entities_literal").options.empty());
}

TEST_F(LexiconStatementTest, NothingCachedForATypeNotUpdatedButPatternsStillChecked)
{
    fixture.blackboard.options->add("update_lexicons", "stem");
    // The store is built again after the option is added, so that its constructor already finds
    // the option.
    fixture.store = std::make_shared<ResultStore>(fixture.blackboard);
    store().add_lexicon(lexicon({"(a|b|c|d|e|f|g)"}, "Letter", {{"input", "literal"}}, {}, 4));
    EXPECT_TRUE(store().entry_cache.empty());
    EXPECT_THAT(registered(), IsEmpty());
    EXPECT_EQ(fixture.messages().size(), 1U);
}

TEST_F(LexiconStatementTest, InvalidOptionIsAnErrorAndLaterStatementsAreNotCached)
{
    // The valid input option comes first, yet one bad attribute name rejects the whole statement.
    store().add_lexicon(lexicon({"a"}, "A", {{"input", "stem"}, {"file", "x.txt"}}, {}, 9));
    EXPECT_THAT(fixture.messages(),
                ElementsAre("error 0 9: Invalid lexicon attribute name, [file], valid values are [input ]"));
    EXPECT_TRUE(store().entry_cache.empty());
    // This statement is valid by itself; the error left by the previous one keeps it out of the
    // cache and its target unregistered.
    store().add_lexicon(lexicon({"b"}, "B"));
    EXPECT_TRUE(store().entry_cache.empty());
    EXPECT_THAT(registered(), IsEmpty());
}

TEST_F(LexiconStatementTest, EntriesTheBuildCannotReadAreErrorsAndNotCached)
{
    auto statement = lexicon({"good"}, "W");
    statement.entries.push_back(entry("a)b", 5));
    statement.entries.push_back(entry("*a", 6));
    statement.entries.push_back(entry(R"("""x(y""")", 7));
    statement.entries.push_back(entry("ok(.)*", 8));
    store().add_lexicon(statement);
    EXPECT_THAT(cached("entities_literal"), ElementsAre("good=W", "ok(.)*=W"));
    auto const messages = fixture.messages();
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_EQ(messages[0], "error 0 5: unbalanced group in pattern in 'a)b'");
    EXPECT_THAT(messages[1], ::testing::StartsWith("error 0 6: "));
    EXPECT_THAT(messages[1], ::testing::EndsWith(" in '*a'"));
    EXPECT_EQ(messages[2], R"(error 0 7: unbalanced group in pattern in '"""x(y"""')");
}

// A large statement is checked and sorted on several threads (one for every
// 20,000 entries, as many as there are): the cache and
// the diagnostics are those of caching its entries one at a time (the
// reference), also over entries cached before, long runs of one text and
// entries the build cannot read.
TEST(LexiconStatementThreads, LargeStatementsCacheAsEntryByEntry)
{
    std::mt19937 random(5);
    std::vector<node::Lexicon> statements;
    for (int s = 0; s < 3; ++s) {
        std::vector<std::string> texts;
        for (int i = 0; i < 65000; ++i) {
            std::string text;
            // Lengths run from 2 to 6 over six letters. There are only 36 two-letter texts, so
            // many entries repeat by chance.
            for (auto length = 2 + random() % 5; length > 0; --length) {
                text += static_cast<char>('a' + random() % 6);
            }
            // Of 200 values, those below 20 give "same", about a tenth of the entries. Value 0
            // gives an unreadable entry instead, but only in the last statement, because an error
            // in an earlier one would keep the later ones out of the cache.
            auto const kind = random() % 200;
            if (kind == 0 && s == 2) {
                text += ")"; // refused by the pattern reader (an error: the last statement)
            } else if (kind < 20) {
                text = "same"; // a long run, partly duplicates
            } else if (kind == 20) {
                text = R"(""")" + text + R"(""")";
            }
            texts.push_back(text);
        }
        // Targets run T0, T1, T0, so the third statement meets entries already cached for its own
        // target.
        auto statement = lexicon(texts, "T" + std::to_string(s % 2));
        for (std::size_t i = 0; i < statement.entries.size(); ++i) {
            // Each entry gets its own line number, which later shows which of several duplicates
            // was kept.
            statement.entries[i] = entry(texts[i], static_cast<int>(i + 1));
            statement.entries[i].extra_text = i % 7 == 0 ? "x" : "";
        }
        statements.push_back(std::move(statement));
    }

    auto const contents = [](StoreFixture& fixture) {
        std::vector<std::string> lines;
        for (auto const& info : fixture.store->entry_cache.at("entities_literal").entries) {
            lines.push_back(info.entry + "|" + info.group->uri() + "|" + info.text + "|" + std::to_string(info.line));
        }
        return lines;
    };
    StoreFixture reference(std::vector<std::pair<std::string, std::string>>{{"threads", "1"}});
    for (auto const& statement : statements) {
        // add_lexicon caches nothing after an error, so the reference is only valid if all
        // statements before this one were clean of errors.
        ASSERT_FALSE(results::has_errors());
        // The empty statement goes through add_lexicon for the target; its entries then follow one
        // at a time.
        reference.store->add_lexicon(lexicon({}, statement.assignment.uri()));
        for (auto const& item : statement.entries) {
            reference.store->add_entity_to_cache("entities_literal", item.text, statement.assignment, item.extra_text,
                                                 static_cast<int>(item.location.position()));
        }
    }
    // Both results are copied out before other fixtures exist, since every fixture reports under
    // the same source name.
    auto const expected = contents(reference);
    auto const expected_messages = reference.messages();
    // Guards against an empty comparison: about one in 200 of the last 65,000 entries is
    // unreadable, roughly 325.
    ASSERT_GT(expected_messages.size(), 100U);
    auto const after_errors = lexicon({"late"}, "T");
    for (auto const* threads : {"1", "3", "8"}) {
        StoreFixture fixture(std::vector<std::pair<std::string, std::string>>{{"threads", threads}});
        for (auto statement : statements) {
            fixture.store->add_lexicon(statement);
        }
        fixture.store->add_lexicon(after_errors); // nothing cached after an error
        EXPECT_EQ(contents(fixture), expected) << threads;
        EXPECT_EQ(fixture.messages(), expected_messages) << threads;
    }
}

// The cache the statements fill.

AssignCaptureGroup cache_target(std::string const& uri, std::string const& attribute = "")
{
    // An empty attribute adds none, so targets with the same URI can still differ.
    AssignCaptureGroup group;
    group.uri_ = uri;
    if (!attribute.empty()) {
        group.attributes_.emplace_back("a", attribute);
    }
    return group;
}

std::vector<std::string> cache_listing(LexiconEntries const& entries)
{
    std::vector<std::string> lines;
    for (auto const& info : entries) {
        lines.push_back(info.entry + "|" + info.group->uri() + "|" + info.text + "|" + std::to_string(info.line));
    }
    return lines;
}

// The entries in text order (byte order, equal texts as added), one of each
// text, target and second text, whether read after every add or once.
TEST(LexiconEntries, TextOrderAndFirstOfEachTargetWhateverTheReads)
{
    struct Add {
        std::string text;
        std::string uri;
        std::string attribute;
        std::string second;
    };
    std::vector<Add> const adds{
        {"b", "U", "", ""},         {"a", "U", "", ""},
        {"b", "V", "", ""},         {"b", "U", "", ""},         // a repeat of the first
        {"b", "U", "x", ""},        {"b", "U", "", "s"},        // other attributes, other second text
        {"\xc3\xa9", "U", "", ""},  {"abcdefgh2", "U", "", ""}, // a byte above 0x7f; texts past 8 bytes
        {"abcdefgh1", "U", "", ""}, {"abcdefgh", "U", "", ""},
        {"", "U", "", ""},          {"a", "U", "", ""}, // the empty text; a repeat
        {"abcdefgh1", "V", "", ""},
    };
    // Each line ends with the 1-based position of the add. Thirteen adds leave eleven entries: the
    // 4th repeats the 1st and the 12th repeats the 2nd. "b|U||5" is the target with an attribute,
    // which the listing does not print. The text starting with byte 0xc3 comes last, which needs
    // bytes compared as unsigned.
    std::vector<std::string> const expected{
        "|U||11", "a|U||2", "abcdefgh|U||10", "abcdefgh1|U||9", "abcdefgh1|V||13", "abcdefgh2|U||8",
        "b|U||1", "b|V||3", "b|U||5",         "b|U|s|6",        "\xc3\xa9|U||7",
    };
    for (bool const read_each : {false, true}) {
        LexiconEntries entries;
        int line = 0;
        for (auto const& add : adds) {
            entries.emplace(
                EntryInfo{add.text, entries.share(cache_target(add.uri, add.attribute)), add.second, false, ++line});
            // Reading between adds must not change the final order or which duplicate is kept.
            if (read_each) {
                EXPECT_FALSE(cache_listing(entries).empty());
            }
        }
        EXPECT_EQ(cache_listing(entries), expected) << read_each;
        EXPECT_EQ(entries.size(), expected.size());
        EXPECT_EQ(entries.count("b"), 4U);
        EXPECT_EQ(entries.count("abcdefgh"), 1U);
        EXPECT_EQ(entries.count("abcdefg"), 0U);
        // The probe is not an entry; it falls between "abcdefgh" and "abcdefgh1", so the search
        // must look beyond the first eight bytes.
        EXPECT_EQ(entries.lower_bound("abcdefgh0")->entry, "abcdefgh1");
        EXPECT_EQ(entries.find("zz"), entries.end());
        auto const [first, last] = entries.equal_range("abcdefgh1");
        ASSERT_NE(first, last);
        EXPECT_EQ(first->group->uri(), "U");
        EXPECT_EQ(std::next(first)->group->uri(), "V");
        EXPECT_EQ(std::next(first, 2), last);
    }
}

// Many entries added out of order, across blocks, in runs and one by one,
// with long runs of one text: the same as an ordered map of the first of
// each (text, target) in the order added.
TEST(LexiconEntries, LargeUnorderedAddsMatchAnOrderedMap)
{
    std::mt19937 random(7);
    LexiconEntries entries;
    std::multimap<std::string, std::string> reference;
    for (int i = 0; i < 20000; ++i) {
        // Every fifth add uses "same": 4,000 adds over 40 targets, of which at most 40 can stay.
        auto text = i % 5 == 0 ? std::string("same") : std::to_string(random() % 3000);
        auto const uri = "T" + std::to_string(random() % 40);
        auto const [first, last] = reference.equal_range(text);
        bool repeated = false;
        for (auto it = first; it != last; ++it) {
            repeated = repeated || it->second == uri;
        }
        if (!repeated) {
            // The hint is the end of the equal range, so equal texts stay in the order added.
            reference.emplace_hint(last, text, uri);
        }
        entries.emplace(EntryInfo{text, entries.share(cache_target(uri)), "", false, i});
        // Reads at adds 0, 7,000 and 14,000, so that later adds meet a container that has already
        // been read.
        if (i % 7000 == 0) {
            EXPECT_FALSE(entries.empty());
            EXPECT_NE(entries.begin(), entries.end());
        }
    }
    std::vector<std::string> expected;
    for (auto const& [text, uri] : reference) {
        expected.push_back(text + "|" + uri);
    }
    std::vector<std::string> got;
    for (auto const& info : entries) {
        got.push_back(info.entry + "|" + info.group->uri());
    }
    EXPECT_EQ(got, expected);
}

TEST(MergeRuns, StableWhateverTheThreads)
{
    // Items are (key, position): keys repeat a lot; stable means every run's
    // items keep their order and an earlier run's come first among equal
    // keys, as a stable sort of the whole gives.
    struct Case {
        std::size_t items;
        std::size_t runs;
        unsigned keys;
    };
    // Includes an empty input and a case with one key, where the merge must leave the items
    // exactly as they were.
    for (auto const& [items, runs, keys] : {Case{0, 1, 3}, Case{1000, 7, 3}, Case{50000, 2, 5}, Case{60000, 3, 2},
                                            Case{90000, 9, 1000}, Case{40000, 2, 1}}) {
        std::mt19937 random(static_cast<unsigned>(items + runs));
        std::vector<std::pair<unsigned, std::size_t>> values(items);
        // The second value is the original position. It takes no part in the ordering, but the
        // final comparison includes it, so swapped equal keys are noticed.
        for (std::size_t i = 0; i < items; ++i) {
            values[i] = {static_cast<unsigned>(random() % keys), i};
        }
        std::vector<std::size_t> bounds{0};
        for (std::size_t run = 1; run < runs; ++run) {
            // Odd bounds move by up to 17 to make runs uneven: with 1,000 items in 7 runs the
            // first bound is 142 + 17 = 159.
            bounds.push_back(items * run / runs + (run % 2) * 17 % (items + 1));
        }
        bounds.push_back(items);
        std::sort(bounds.begin(), bounds.end());
        auto const by_key = [](auto const& a, auto const& b) { return a.first < b.first; };
        for (std::size_t run = 0; run + 1 < bounds.size(); ++run) {
            // merge_runs is given runs that are each sorted already, so every run is sorted on its
            // own first.
            std::stable_sort(values.begin() + static_cast<std::ptrdiff_t>(bounds[run]),
                             values.begin() + static_cast<std::ptrdiff_t>(bounds[run + 1]), by_key);
        }
        auto expected = values;
        std::stable_sort(expected.begin(), expected.end(), by_key);
        for (std::size_t parts : {1, 2, 3, 8, 16}) {
            // The merge works in place, so each part count starts from a fresh copy.
            auto merged = values;
            nox::compiler::merge_runs(merged.begin(), bounds, by_key, parts);
            EXPECT_TRUE(merged == expected) << items << " items in " << runs << " runs, " << parts << " parts";
        }
    }
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
