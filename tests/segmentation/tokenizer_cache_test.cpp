/*
 * Checks that compiled tokenizer rules are kept in a file beside the rule file and reused only
 * while that file fits the rules and is undamaged. A first check compiles the rules and writes the
 * binary form with a trailer; a later one loads it without compiling. The tests tell the two paths
 * apart by the logged "Optimizing" line and by who owns the rule bytes, and run a break iterator
 * over those bytes to see that they work. Damaged caches, faulty rule files, an unwritable cache
 * and parallel compiles are covered too.
 */
#include "segmentation/tokenizer_cache.hpp"

#include "engine/language_module_data.hpp"
#include "foundation/exception.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unicode/rbbi.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using velmor_test::TempDir;

namespace {

// A run of letters gets the rule status 200; other characters break one by one with status 0.
char const* const rules = "[\\p{L}]+ {200};\n";

std::string read_bytes(fs::path const& file)
{
    // Binary mode, so that no line-end translation alters the bytes being compared.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string rule_bytes(nox::LanguageModuleData const& data)
{
    return std::string(reinterpret_cast<char const*>(data.tokenizer_rules), data.tokenizer_rules_size);
}

// The bytes a cache holds past the binary rules: a mark and a digest.
constexpr std::size_t trailer_size = 16;

// Runs the check and returns the "Optimizing" lines it logged (info level);
// nothing may reach standard output.
std::string check(fs::path const& rule_file, nox::LanguageModuleData& data, std::string const& name = "xx")
{
    velmor_test::LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::trace);
    // The capture has to be ended on both ways out, since GoogleTest permits one capture of
    // standard output at a time and a later test could not start its own.
    testing::internal::CaptureStdout();
    std::string printed;
    try {
        nox::check_tokenizer_cache_file(rule_file, name, data);
    } catch (...) {
        printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "");
        // Passed on so that the tests of faulty rules can look at the exception.
        throw;
    }
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "") << "the host's standard output is not the library's";
    std::string compiled;
    // An empty result therefore means that nothing was compiled; the tests compare with "" or with
    // the compiling line.
    for (std::string const& line : log.texts(nox::wlog::info)) {
        if (line.rfind("Optimizing", 0) == 0) {
            compiled += line + "\n";
        }
    }
    return compiled;
}

std::string const compiling = "Optimizing the xx tokenizer file, this will take a while ...\n";

// Word boundaries and statuses of an iterator over the data's rule bytes.
std::vector<std::pair<int, int>> breaks(nox::LanguageModuleData const& data, std::string const& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the binary rules in place without copying them, so data has to live as long as the
    // iterator.
    icu::RuleBasedBreakIterator iterator(data.tokenizer_rules, data.tokenizer_rules_size, status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // A named variable, because the iterator refers to the text while it runs.
    icu::UnicodeString const unicode = icu::UnicodeString::fromUTF8(text);
    iterator.setText(unicode);
    std::vector<std::pair<int, int>> found;
    for (int end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next()) {
        found.emplace_back(end, iterator.getRuleStatus());
    }
    return found;
}

} // namespace

TEST(TokenizerCache, CompilesOnceThenReadsTheCache)
{
    TempDir dir;
    fs::path const rule_file = dir.write("xx.rules", rules);
    fs::path const cache = dir.path() / "xx.rules_cache";

    nox::LanguageModuleData compiled;
    EXPECT_EQ(check(rule_file, compiled), compiling);
    ASSERT_NE(compiled.compiled_tokenizer, nullptr);
    // After compiling, the rule pointer leads into the compiled iterator. It must not be freed
    // separately and is valid as long as that iterator lives.
    EXPECT_FALSE(compiled.owns_tokenizer_rules);
    std::uint32_t size = 0;
    EXPECT_EQ(compiled.tokenizer_rules, compiled.compiled_tokenizer->getBinaryRules(size));
    EXPECT_EQ(compiled.tokenizer_rules_size, size);
    std::string const written = read_bytes(cache);
    ASSERT_EQ(written.size(), rule_bytes(compiled).size() + trailer_size);
    EXPECT_EQ(written.substr(0, rule_bytes(compiled).size()), rule_bytes(compiled))
        << "the cache holds the binary rules, then its digest";

    nox::LanguageModuleData cached;
    EXPECT_EQ(check(rule_file, cached), "");
    EXPECT_EQ(cached.compiled_tokenizer, nullptr);
    // Rules read from the file have no iterator behind them, so the data owns the bytes itself.
    EXPECT_TRUE(cached.owns_tokenizer_rules);
    EXPECT_EQ(rule_bytes(cached), rule_bytes(compiled));
    // "ab" ends at 2 and "cd" at 6, both with 200; the comma and the space end at 3 and 4 with 0.
    EXPECT_EQ(breaks(cached, "ab, cd"), (std::vector<std::pair<int, int>>{{2, 200}, {3, 0}, {4, 0}, {6, 200}}));

    // A cache made from other rules is not used, whatever the files' ages.
    dir.write("xx.rules", "[\\p{L}]+ {300};\n");
    nox::LanguageModuleData changed;
    EXPECT_EQ(check(rule_file, changed), compiling);
    EXPECT_EQ(breaks(changed, "ab"), (std::vector<std::pair<int, int>>{{2, 300}}));
    // A cache of the previous rules still exists, but it is no fallback: rules that do not compile
    // raise an exception.
    dir.write("xx.rules", "garbage that does not compile (");
    nox::LanguageModuleData broken;
    EXPECT_THROW(check(rule_file, broken), nox::Exception);
}

TEST(TokenizerCache, RejectedCachesAreCompiledAgain)
{
    TempDir dir;
    fs::path const rule_file = dir.write("xx.rules", rules);
    fs::path const cache = dir.path() / "xx.rules_cache";
    nox::LanguageModuleData reference;
    check(rule_file, reference);
    std::string const good = read_bytes(cache);

    std::string const rules_only = good.substr(0, good.size() - trailer_size);

    // Damage ICU's own header check lets through: every next-state entry of
    // the state tables (past ICU's header of 80 bytes) set to 0xFFFF, the
    // digest's bytes changed, a cache without digest.
    std::string states_ruined = good;
    // Steps by two bytes, one table entry at a time; the check of at + 1 keeps the last pair
    // inside the rules. The trailer is left as it was, so it no longer fits them.
    for (std::size_t at = 80; at + 1 < rules_only.size(); at += 2) {
        states_ruined[at] = '\xff';
        states_ruined[at + 1] = '\xff';
    }
    std::string digest_changed = good;
    // Flips a single bit in the last byte.
    digest_changed[good.size() - 1] ^= 0x40;

    // Besides the damage above: an empty file, plain text, and a file cut in half.
    for (std::string const& bad : {std::string(), std::string("not break rules at all"),
                                   good.substr(0, good.size() / 2), rules_only, states_ruined, digest_changed}) {
        dir.write("xx.rules_cache", bad);
        nox::LanguageModuleData data;
        EXPECT_EQ(check(rule_file, data), compiling) << bad.size();
        EXPECT_NE(data.compiled_tokenizer, nullptr);
        EXPECT_FALSE(data.owns_tokenizer_rules);
        // Compiling the same rules gives the same bytes, so the new cache must equal the first one
        // exactly.
        EXPECT_EQ(read_bytes(cache), good) << "rewritten";
    }
}

TEST(TokenizerCache, RandomDamageIsAlwaysCompiledAgain)
{
    TempDir dir;
    fs::path const rule_file = dir.write("xx.rules", rules);
    nox::LanguageModuleData reference;
    check(rule_file, reference);
    std::string const good = read_bytes(dir.path() / "xx.rules_cache");
    // The damage starts at byte 64, and the distribution below needs an upper bound that is not
    // smaller than that.
    ASSERT_GT(good.size(), 64u);

    // A fixed seed makes a failing copy reproducible.
    std::mt19937 random(58);
    for (int copy = 0; copy < 30; ++copy) {
        std::string damaged = good;
        std::uniform_int_distribution<std::size_t> where(64, good.size() - 1);
        for (int i = 0; i < 200; ++i) {
            damaged[where(random)] = static_cast<char>(random() & 0xff);
        }
        // Random writes could put back the bytes that were there; such a copy is a good cache and
        // would rightly not be compiled.
        if (damaged == good) {
            continue;
        }
        dir.write("xx.rules_cache", damaged);
        nox::LanguageModuleData data;
        EXPECT_EQ(check(rule_file, data), compiling) << "copy " << copy;
        EXPECT_EQ(breaks(data, "ab, cd"), (std::vector<std::pair<int, int>>{{2, 200}, {3, 0}, {4, 0}, {6, 200}}));
    }
}

TEST(TokenizerCache, RuleFileFaults)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 11; ++i) {
        text += "$L" + std::to_string(i) + " = [\\p{L}];\n";
    }
    text += "abcd%;\n[\\p{L}]+ {200};\n";
    fs::path const broken = dir.write("broken.rules", text);
    nox::LanguageModuleData data;
    try {
        check(broken, data);
        ADD_FAILURE() << "a syntax error was accepted";
    } catch (nox::Exception const& error) {
        EXPECT_EQ(error.what(), "Loading regex parser :\n - file:" + broken.string() + "\n - line:12:5");
    }
    // A failed compile leaves the data empty and writes no cache.
    EXPECT_EQ(data.compiled_tokenizer, nullptr);
    EXPECT_EQ(data.tokenizer_rules, nullptr);
    EXPECT_FALSE(fs::exists(dir.path() / "broken.rules_cache"));

    // An empty rule file is not an error: no rules are set and nothing is compiled or written. A
    // missing one raises an exception.
    fs::path const empty = dir.write("empty.rules", "");
    EXPECT_EQ(check(empty, data), "");
    EXPECT_EQ(data.tokenizer_rules, nullptr);
    EXPECT_FALSE(fs::exists(dir.path() / "empty.rules_cache"));

    EXPECT_ANY_THROW(check(dir.path() / "missing.rules", data));
}

TEST(TokenizerCache, ACacheThatCannotBeWrittenKeepsTheRulesInMemory)
{
    TempDir dir;
    fs::path const rule_file = dir.write("folder.rules", rules);
    fs::path const cache = dir.path() / "folder.rules_cache";
    // A directory in the cache's place makes writing the file fail.
    fs::create_directory(cache);
    velmor_test::LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::trace);
    nox::LanguageModuleData data;
    // Called directly rather than through check, because the warnings are needed here and check
    // returns just the "Optimizing" lines.
    nox::check_tokenizer_cache_file(rule_file, "xx", data);
    ASSERT_NE(data.compiled_tokenizer, nullptr);
    EXPECT_EQ(breaks(data, "ab"), (std::vector<std::pair<int, int>>{{2, 200}}));
    auto const warnings = log.texts(nox::wlog::warning);
    bool named = false;
    for (std::string const& line : warnings) {
        named = named || line.find("could not be written") != std::string::npos;
        // The path is asked of each warning, the reason of at least one.
        EXPECT_NE(line.find(cache.string()), std::string::npos) << line;
    }
    EXPECT_TRUE(named) << "the warning names the cache";
    EXPECT_TRUE(fs::is_directory(cache));
    for (auto const& entry : fs::directory_iterator(dir.path())) {
        // Files with this mark in their name are unfinished caches, so a failed write has to clean
        // up after itself.
        EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << "no half-written file is left";
    }
}

// Engines on several threads may compile the same rules at once: each gets
// its rules and the cache left behind is whole.
TEST(TokenizerCache, ConcurrentCompilesLeaveAWholeCache)
{
    TempDir dir;
    fs::path const rule_file = dir.write("xx.rules", rules);
    std::vector<std::thread> threads;
    // Sized before the threads start and not changed afterwards, so the references they hold stay
    // valid; each thread fills its own element.
    std::vector<nox::LanguageModuleData> data(4);
    for (auto& each : data) {
        threads.emplace_back([&rule_file, &each] { nox::check_tokenizer_cache_file(rule_file, "xx", each); });
    }
    // The results are read after the joins, when no thread writes to them any more.
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto const& each : data) {
        EXPECT_EQ(breaks(each, "ab"), (std::vector<std::pair<int, int>>{{2, 200}}));
    }
    nox::LanguageModuleData cached;
    EXPECT_EQ(check(rule_file, cached), "") << "the cache written is accepted";
    EXPECT_TRUE(cached.owns_tokenizer_rules);
    for (auto const& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << entry.path();
    }
}

TEST(TokenizerCache, PublicEntryWritesOnlyWhenNeeded)
{
    TempDir dir;
    fs::path const rule_file = dir.write("xx.rules", rules);
    fs::path const cache = dir.path() / "xx.rules_cache";
    {
        velmor_test::LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::info);
        testing::internal::CaptureStdout();
        nox::create_tokenizer_cache_file(rule_file.string());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The public entry takes just a path, so the message shows the file's name where the other
        // tests show the language name.
        EXPECT_EQ(log.texts(nox::wlog::info).at(0),
                  "Optimizing the xx.rules tokenizer file, this will take a while ...");
    }
    ASSERT_TRUE(fs::exists(cache));
    // Set back by ten seconds, a time that a second write would visibly replace even where file
    // times are coarse.
    auto const written = fs::last_write_time(cache) - std::chrono::seconds(10);
    fs::last_write_time(cache, written);

    testing::internal::CaptureStdout();
    nox::create_tokenizer_cache_file(rule_file.string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(fs::last_write_time(cache), written) << "an accepted cache is not written again";
}
