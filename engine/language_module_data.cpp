#include "engine/language_module_data.hpp"

namespace nox {

LanguageModuleData::~LanguageModuleData()
{
    if (owns_tokenizer_rules) {
        delete[] tokenizer_rules;
    }
}

} // namespace nox
