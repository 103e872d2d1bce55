/*
 * Builds the derived objects of a loaded language on first use and hands the same ones to later
 * callers. The word-list expressions go through compiled, which settles each slot for good, even
 * for an empty text, so the texts must be in place before the first call. tokenizer_parts instead
 * compares its kept parts with the current rules under a mutex and rebuilds them when they differ.
 */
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

std::shared_ptr<LanguageModuleData::TokenizerParts const> LanguageModuleData::tokenizer_parts() const
{
    std::lock_guard const lock(parts_mutex_);
    // Address and size suffice because the kept owner holds the old bytes, so new rules cannot
    // turn up at the same address.
    if (parts_ != nullptr && parts_->rules == tokenizer_rules && parts_->size == tokenizer_rules_size) {
        return parts_;
    }
    // Dropped first, so a refusal by ICU leaves nothing kept and the next call tries again.
    parts_.reset();
    if (tokenizer_rules == nullptr) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto prototype = std::make_unique<icu::RuleBasedBreakIterator>(tokenizer_rules, tokenizer_rules_size, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    auto parts = std::make_shared<TokenizerParts>();
    parts->rules = tokenizer_rules;
    parts->size = tokenizer_rules_size;
    parts->owner = owns_tokenizer_rules ? std::shared_ptr<void const>(cached_tokenizer_rules)
                                        : std::shared_ptr<void const>(compiled_tokenizer);
    parts->prototype = std::move(prototype);
    parts->table = BreakTable::open(tokenizer_rules, tokenizer_rules_size);
    // A table that disagrees with ICU's iterator is dropped, but the parts are still kept and
    // returned with the prototype alone.
    if (parts->table != nullptr && !parts->table->agrees_with(*parts->prototype)) {
        parts->table.reset();
    }
    parts_ = std::move(parts);
    return parts_;
}

} // namespace nox
