#include "segmentation/tokenizer_cache.hpp"

#include "engine/language_module_data.hpp"
#include "foundation/exception.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unicode/rbbi.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using velmor_test::TempDir;

namespace {

char const* const rules = "[\\p{L}]+ {200};\n";

std::string read_bytes(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string rule_bytes(nox::LanguageModuleData const& data)
{
    return std::string(reinterpret_cast<char const*>(data.tokenizer_rules), data.tokenizer_rules_size);
}

// Runs the check on fresh data and returns what it printed.
std::string check(fs::path const& rule_file, nox::LanguageModuleData& data)
{
    testing::internal::CaptureStdout();
    try {
        nox::check_tokenizer_cache_file(rule_file, "xx", data);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

std::string const compiling = "Optimizing the xx tokenizer file, this will take a while ...\n";

// Word boundaries and statuses of an iterator over the data's rule bytes.
std::vector<std::pair<int, int>> breaks(nox::LanguageModuleData const& data, std::string const& text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedBreakIterator iterator(data.tokenizer_rules, data.tokenizer_rules_size, status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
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
    EXPECT_FALSE(compiled.owns_tokenizer_rules);
    std::uint32_t size = 0;
    EXPECT_EQ(compiled.tokenizer_rules, compiled.compiled_tokenizer->getBinaryRules(size));
    EXPECT_EQ(compiled.tokenizer_rules_size, size);
    EXPECT_EQ(read_bytes(cache), rule_bytes(compiled)) << "the cache holds exactly the binary rules";

    // The rule file's age is not looked at: an accepted cache is used.
    dir.write("xx.rules", "garbage that does not compile (");
    nox::LanguageModuleData cached;
    EXPECT_EQ(check(rule_file, cached), "");
    EXPECT_EQ(cached.compiled_tokenizer, nullptr);
    EXPECT_TRUE(cached.owns_tokenizer_rules);
    EXPECT_EQ(rule_bytes(cached), rule_bytes(compiled));
    EXPECT_EQ(breaks(cached, "ab, cd"), (std::vector<std::pair<int, int>>{{2, 200}, {3, 0}, {4, 0}, {6, 200}}));
}

TEST(TokenizerCache, RejectedCachesAreCompiledAgain)
{
    TempDir dir;
    fs::path const rule_file = dir.write("xx.rules", rules);
    fs::path const cache = dir.path() / "xx.rules_cache";
    nox::LanguageModuleData reference;
    check(rule_file, reference);
    std::string const good = read_bytes(cache);

    for (std::string const& bad :
         {std::string(), std::string("not break rules at all"), good.substr(0, good.size() / 2)}) {
        dir.write("xx.rules_cache", bad);
        nox::LanguageModuleData data;
        EXPECT_EQ(check(rule_file, data), compiling) << bad.size();
        EXPECT_NE(data.compiled_tokenizer, nullptr);
        EXPECT_FALSE(data.owns_tokenizer_rules);
        EXPECT_EQ(read_bytes(cache), good) << "rewritten";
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
    EXPECT_EQ(data.compiled_tokenizer, nullptr);
    EXPECT_EQ(data.tokenizer_rules, nullptr);
    EXPECT_FALSE(fs::exists(dir.path() / "broken.rules_cache"));

    fs::path const empty = dir.write("empty.rules", "");
    EXPECT_EQ(check(empty, data), "");
    EXPECT_EQ(data.tokenizer_rules, nullptr);
    EXPECT_FALSE(fs::exists(dir.path() / "empty.rules_cache"));

    EXPECT_ANY_THROW(check(dir.path() / "missing.rules", data));

    fs::path const folder_cache = dir.write("folder.rules", rules);
    fs::create_directory(dir.path() / "folder.rules_cache");
    EXPECT_THROW(check(folder_cache, data), std::ios_base::failure);
}

TEST(TokenizerCache, PublicEntryWritesOnlyWhenNeeded)
{
    TempDir dir;
    fs::path const rule_file = dir.write("xx.rules", rules);
    fs::path const cache = dir.path() / "xx.rules_cache";
    testing::internal::CaptureStdout();
    nox::create_tokenizer_cache_file(rule_file.string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Optimizing the xx.rules tokenizer file, this will take a while ...\n");
    ASSERT_TRUE(fs::exists(cache));
    auto const written = fs::last_write_time(cache) - std::chrono::seconds(10);
    fs::last_write_time(cache, written);

    testing::internal::CaptureStdout();
    nox::create_tokenizer_cache_file(rule_file.string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(fs::last_write_time(cache), written) << "an accepted cache is not written again";
}
