#include "engine/language_module_data.hpp"

namespace nox {

LanguageModuleData::~LanguageModuleData() = default;

std::string LanguageModuleData::get_config_option(std::string const& key) const
{
    if (config == nullptr || !config->is_object()) {
        return {};
    }
    auto const found = config->find(key);
    return found == config->end() ? std::string() : found->get<std::string>();
}

Regex const& LanguageModuleData::compiled(CompiledExpression& slot, std::string const& text)
{
    // A failed compilation leaves the flag unset: the next call raises again.
    std::call_once(slot.once, [&] {
        if (!text.empty()) {
            slot.regex = Regex(qel::convert_range(text));
        }
    });
    return slot.regex;
}

Regex const& LanguageModuleData::abbreviation_expression() const
{
    return compiled(abbreviation_regex_, abbreviations);
}

Regex const& LanguageModuleData::apostrophe_expression() const
{
    return compiled(apostrophe_regex_, apostrophes);
}

Regex const& LanguageModuleData::measure_expression() const
{
    return compiled(measure_regex_, measures);
}

BreakTable const* LanguageModuleData::tokenizer_table() const
{
    std::call_once(table_once_, [&] { table_ = BreakTable::open(tokenizer_rules, tokenizer_rules_size); });
    return table_.get();
}

} // namespace nox
