/*
 * Hands out the per-document objects of one language from its shared data. The three expression
 * getters fall back to an empty Regex without data. The tokenizer getter chooses between two
 * sources by the configuration: a clone of the iterator compiled from the language's rules, or
 * ICU's word iterator for a named locale.
 */
#include "lookup/language_module.hpp"

#include "engine/language_module_data.hpp"
#include "foundation/exception.hpp"

#include <nlohmann/json.hpp>

namespace nox {

Regex LanguageModule::get_abbreviations() const
{
    return data == nullptr ? Regex() : data->abbreviation_expression();
}

Regex LanguageModule::get_apostrophes() const
{
    return data == nullptr ? Regex() : data->apostrophe_expression();
}

Regex LanguageModule::get_measures() const
{
    return data == nullptr ? Regex() : data->measure_expression();
}

std::shared_ptr<TokenizerFacade> LanguageModule::get_tokenizer() const
{
    if (data == nullptr) {
        return nullptr;
    }
    auto facade = std::make_shared<TokenizerFacade>();
    // Set before either branch, so both kinds of facade share ownership of the language data.
    facade->data = data;
    nlohmann::json const& config = *data->config;
    UErrorCode status = U_ZERO_ERROR;
    if (!config.is_object() || !config.contains("tokenizer_locale")) {
        // A clone shares the prototype's rule data.
        auto const parts = data->tokenizer_parts();
        std::unique_ptr<icu::RuleBasedBreakIterator> rules(parts != nullptr ? parts->prototype->clone() : nullptr);
        if (rules == nullptr) {
            std::ostringstream message;
            message << "ERROR: assigning tokenizer parser";
            throw Exception(message);
        }
        // Taken before the move on the next line, which leaves `rules` null.
        facade->rules_iterator = rules.get();
        facade->iterator = std::move(rules);
        // Held even without a table (null then): the clone reads the rule
        // bytes the parts keep alive.
        facade->table = std::shared_ptr<BreakTable const>(parts, parts->table.get());
        return facade;
    }
    // A value that is not a string makes get() throw the JSON library's type error, not
    // nox::Exception.
    std::string const locale = config.at("tokenizer_locale").get<std::string>();
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createWordInstance(icu::Locale(locale.c_str()), status));
    // U_FAILURE is false for ICU's warning codes, so a locale served from fallback data is
    // accepted.
    if (iterator == nullptr || U_FAILURE(status)) {
        std::ostringstream message;
        message << "ERROR: Could not load tokenizer for locale :" << locale;
        throw Exception(message);
    }
    facade->iterator = std::move(iterator);
    return facade;
}

} // namespace nox
