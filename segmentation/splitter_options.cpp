/*
 * Finds the sentence splitter's two settings and turns the line limit into a number. Both getters
 * go through one helper that asks the document first, then the language data, then a fixed
 * default.
 */
#include "segmentation/splitter_options.hpp"

#include "analysis/analyzer.hpp"
#include "document/blackboard.hpp"
#include "engine/language_module_data.hpp"
#include "lookup/language_module.hpp"

#include <stdexcept>

namespace nox {

namespace {

char const* const sentyziser_key = "sentyziser";
char const* const tokenizer_locale_key = "tokenizer_locale";

// The document's or else the language's value of `key`; `without_language`
// when the analyzer has no language data.
std::string document_or_language_option(Analyzer const& analyzer, Blackboard& blackboard, char const* key,
                                        char const* without_language)
{
    // A value the document sets wins even when it is empty; the language is not asked then.
    if (blackboard.options.has(key)) {
        return blackboard.options.get(key);
    }
    if (analyzer.language_module == nullptr || analyzer.language_module->data == nullptr) {
        return without_language;
    }
    return analyzer.language_module->data->get_config_option(key);
}

} // namespace

// "icu" is not handled here and would throw as no number, so a caller has to test for it first.
// "5,x" gives 5: what follows the first comma is not read.
int sentence_line_limit(std::string const& setting)
{
    if (setting.empty()) {
        return 3;
    }
    std::string const item = setting.substr(0, setting.find(','));
    auto const refused = [&](char const* what) {
        return std::string("The option \"") + sentyziser_key + "\" must be \"icu\" or begin with the most lines of " +
               "one sentence (" + what + "), not \"" + setting + "\".";
    };
    // std::stoi's own text names neither option nor value, so each error is thrown again as the
    // same type with a fuller message.
    try {
        return std::stoi(item);
    } catch (std::invalid_argument const&) {
        throw std::invalid_argument(refused("a whole number"));
    } catch (std::out_of_range const&) {
        throw std::out_of_range(refused("a whole number that fits an int"));
    }
}

std::string Analyzer::get_sentyziser_option(Blackboard& blackboard) const
{
    return document_or_language_option(*this, blackboard, sentyziser_key, "3");
}

std::string Analyzer::get_tokenizer_locale(Blackboard& blackboard) const
{
    return document_or_language_option(*this, blackboard, tokenizer_locale_key, "");
}

} // namespace nox
