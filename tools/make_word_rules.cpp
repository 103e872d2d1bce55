// Writes a language's tokenizer rule file from ICU's own word-break rules
// and compiles it into the tokenizer rules cache beside it:
//
//   make_word_rules LOCALE EXTRA.rules OUT.rules
//
// ICU's rules give words and numbers their statuses (200, 100); EXTRA.rules
// adds rules whose statuses are those of the library's token map
// (punctuation, quotes, apostrophes, decimals, measures, e-mail and web
// addresses ...). ICU reports the largest status of the rules matching a
// token, so these only have to match the same text. Apostrophes are taken
// out of ICU's word-internal punctuation, so "didn't" comes as "didn", "'"
// and "t" and the language's apostrophe list decides how to rejoin them.

#include "engine/language_module_data.hpp"
#include "segmentation/tokenizer_cache.hpp"

#include <unicode/brkiter.h>
#include <unicode/rbbi.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Replaces the one occurrence of `from`; ICU's rule text must hold it.
void replace(std::string& rules, std::string const& from, std::string const& to)
{
    std::size_t const at = rules.find(from);
    if (at == std::string::npos || rules.find(from, at + 1) != std::string::npos) {
        throw std::runtime_error("ICU's word rules do not hold exactly one '" + from + "'");
    }
    rules.replace(at, from.size(), to);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: make_word_rules LOCALE EXTRA.rules OUT.rules\n";
        return 2;
    }
    try {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createWordInstance(argv[1], status));
        auto const* rules_iterator = dynamic_cast<icu::RuleBasedBreakIterator const*>(iterator.get());
        if (U_FAILURE(status) || rules_iterator == nullptr) {
            throw std::runtime_error(std::string("no rule-based word iterator for locale ") + argv[1]);
        }
        std::string rules;
        rules_iterator->getRules().toUTF8String(rules);
        // No apostrophe inside a word.
        replace(rules, "$ALetter=[\\p{Word_Break=ALetter}@];", "$ALetter=[[\\p{Word_Break=ALetter}@]-[\\u02BC]];");
        replace(rules, "($MidLetter|$MidNumLet|$Single_Quote)", "($MidLetter|$MidNumLet)");
        replace(rules, "$MidNumLet=[\\p{Word_Break=MidNumLet}];",
                "$MidNumLet=[\\p{Word_Break=MidNumLet}-[\\u2018\\u2019]];");

        std::ifstream extra_in(argv[2]);
        if (!extra_in) {
            throw std::runtime_error(std::string("cannot read ") + argv[2]);
        }
        std::ostringstream extra;
        extra << extra_in.rdbuf();
        // ICU's text ends with the catch-all rule ".;": the additions go before it.
        std::string const catch_all = ".;";
        if (rules.size() < catch_all.size() || rules.compare(rules.size() - 2, 2, catch_all) != 0) {
            throw std::runtime_error("ICU's word rules do not end with '.;'");
        }
        rules.insert(rules.size() - catch_all.size(), "\n" + extra.str() + "\n");

        {
            std::ofstream out(argv[3], std::ios::binary);
            out << rules;
            if (!out) {
                throw std::runtime_error(std::string("cannot write ") + argv[3]);
            }
        }
        std::filesystem::path const rule_file(argv[3]);
        std::filesystem::remove(rule_file.string() + "_cache");
        nox::LanguageModuleData data;
        nox::create_tokenizer_cache_file(rule_file, rule_file.filename().string(), data);
        std::cout << "make_word_rules: " << argv[3] << ": " << rules.size() << " bytes of rules, "
                  << data.tokenizer_rules_size << " bytes compiled\n";
    } catch (std::exception const& error) {
        std::cerr << "make_word_rules: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
