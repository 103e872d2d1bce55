/*
 * Checks how a language module turns its data into regular expressions and tokenizers. module_with
 * supplies the configuration and compile_rules stores compiled segmentation rules in the data;
 * get_tokenizer then builds a facade from those rules or from a configured locale. A facade
 * already handed out has to keep working when the module drops its data or receives new rules.
 */
#include "lookup/language_module.hpp"
#include "support/exception_text.hpp"

#include "engine/language_module_data.hpp"
#include "foundation/exception.hpp"
#include "segmentation/tokenizer_cache.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <iostream>

namespace {

nox::LanguageModule module_with(nlohmann::json config)
{
    nox::LanguageModule module;
    // Has to exist before the configuration is written through it; the config object itself comes
    // with the new data.
    module.data = std::make_shared<nox::LanguageModuleData>();
    *module.data->config = std::move(config);
    return module;
}

// Compiles the rules into the data (the console line goes nowhere).
void compile_rules(nox::LanguageModuleData& data, velmor_test::TempDir const& dir,
                   char const* text = "[\\p{L}]+ {200};\n")
{
    auto const rules = dir.write("xx.rules", text);
    // Without a buffer the stream is in a bad state and drops its output. Putting the old buffer
    // back also clears that state for later tests.
    std::streambuf* const console = std::cout.rdbuf(nullptr);
    nox::create_tokenizer_cache_file(rules, "xx", data);
    std::cout.rdbuf(console);
}

std::string error_text(nox::LanguageModule const& module)
{
    return velmor_test::exception_text([&] { module.get_tokenizer(); });
}

} // namespace

TEST(LanguageModule, Expressions)
{
    nox::LanguageModule module = module_with(nlohmann::json::object());
    module.data->abbreviations = "etc|[ab]c";
    // An unclosed group. It does no harm to the other expressions, since the error appears only
    // when get_measures asks for this one.
    module.data->measures = "(";
    EXPECT_TRUE(module.get_apostrophes().empty()) << "no list, no expression";
    EXPECT_FALSE(module.get_apostrophes().regex_match(""));

    nox::Regex const first = module.get_abbreviations();
    nox::Regex const again = module.get_abbreviations();
    // The two objects are separate, so equal addresses mean that they share one compiled
    // expression.
    EXPECT_EQ(&first.native(), &again.native()) << "compiled once per language";
    EXPECT_TRUE(first.regex_match("bc"));
    EXPECT_TRUE(first.regex_match("etc"));
    EXPECT_FALSE(first.regex_match("ETC")) << "case-sensitive";
    EXPECT_THROW(module.get_measures(), std::runtime_error);
    EXPECT_THROW(module.get_measures(), std::runtime_error) << "a failed compilation is tried again";

    // No data at all gives an empty expression and a null tokenizer, whereas data without rules or
    // locale makes get_tokenizer throw, as the next test shows.
    nox::LanguageModule const without_data;
    EXPECT_TRUE(without_data.get_abbreviations().empty());
    EXPECT_EQ(without_data.get_tokenizer(), nullptr);
}

TEST(LanguageModule, TokenizerFromCompiledRulesOutlivesTheModule)
{
    velmor_test::TempDir dir;
    nox::LanguageModule module = module_with(nlohmann::json::object());
    EXPECT_EQ(error_text(module), "ERROR: assigning tokenizer parser") << "no rules";
    compile_rules(*module.data, dir);

    auto const facade = module.get_tokenizer();
    ASSERT_NE(facade, nullptr);
    // A plain pointer to the object that iterator owns, so it is valid no longer than that object.
    EXPECT_EQ(facade->rules_iterator, facade->iterator.get());
    module.data.reset(); // a purge or a module switch
    // Kept in a named variable because the ICU iterator refers to the string while it walks.
    icu::UnicodeString const text = icu::UnicodeString::fromUTF8("ab cd");
    facade->iterator->setText(text);
    // The boundary after "ab"; the status 200 is the number in braces in the rule that matched.
    EXPECT_EQ(facade->iterator->next(), 2);
    EXPECT_EQ(facade->rules_iterator->getRuleStatus(), 200);
}

// Documents' tokenizers share one iterator's rule data and one walk of its
// tables, made again when the language's rules change.
TEST(LanguageModule, TokenizersFollowNewRules)
{
    velmor_test::TempDir dir;
    nox::LanguageModule module = module_with(nlohmann::json::object());
    compile_rules(*module.data, dir);
    auto const first = module.get_tokenizer();
    auto const second = module.get_tokenizer();
    ASSERT_NE(first->table, nullptr);
    EXPECT_EQ(first->table, second->table);
    // Each facade needs an iterator of its own, because the iterator holds the text and the
    // current position.
    EXPECT_NE(first->iterator, second->iterator);

    compile_rules(*module.data, dir, "[\\p{L}] {300};\n"); // letter by letter
    auto const third = module.get_tokenizer();
    ASSERT_NE(third->table, nullptr);
    EXPECT_NE(third->table, first->table);
    icu::UnicodeString const text = icu::UnicodeString::fromUTF8("ab cd");
    std::int32_t status = 0;
    // The table walk takes the start offset and returns the token's end, here 1 with status 300.
    // The iterator made from the same rules has to agree with it.
    EXPECT_EQ(third->table->next(text.getBuffer(), text.length(), 0, status), 1);
    EXPECT_EQ(status, 300);
    third->iterator->setText(text);
    EXPECT_EQ(third->iterator->next(), 1);
    // The first facade still holds the table it was given, so "ab" remains one token for it.
    EXPECT_EQ(first->table->next(text.getBuffer(), text.length(), 0, status), 2) << "the old rules";
    EXPECT_EQ(status, 200);
}

TEST(LanguageModule, TokenizerForALocale)
{
    auto const facade = module_with({{"tokenizer_locale", "en"}}).get_tokenizer();
    ASSERT_NE(facade, nullptr);
    // A locale's iterator comes without rules of the module's own, so this pointer stays null and
    // must be checked before use.
    EXPECT_EQ(facade->rules_iterator, nullptr);
    EXPECT_NE(facade->iterator, nullptr);
    // Caught by hand rather than with EXPECT_THROW so that the message can be read: it has to end
    // with the type that was found.
    try {
        module_with({{"tokenizer_locale", 5}}).get_tokenizer();
        ADD_FAILURE() << "a number was accepted";
    } catch (nlohmann::json::type_error const& error) {
        std::string const text = error.what();
        EXPECT_EQ(text.substr(text.size() - 6), "number");
    }
}

TEST(LanguageModule, ConfigOptions)
{
    auto const data = module_with({{"sentyziser", "2"}, {"list", {1}}}).data;
    EXPECT_EQ(data->get_config_option("sentyziser"), "2");
    EXPECT_EQ(data->get_config_option("absent"), "");
    EXPECT_THROW(data->get_config_option("list"), nlohmann::json::type_error);
    // An array has no keys; it counts as a missing option and gives "", unlike the list value
    // above, which throws.
    EXPECT_EQ(module_with(nlohmann::json::array()).data->get_config_option("x"), "");
}
