/*
 * Writes up to three rule sources as text: numbered words under UNIT, optionally titled
 * alternatives under PHRASE, and rules that refer to PHRASE when there is one and to UNIT
 * otherwise.
 */
#include "support/word_list_sources.hpp"

namespace velmor_test {

WordListSources word_list_sources(WordListShape const& shape)
{
    WordListSources sources;
    sources.definitions = "// units\ndefine: UNIT = (";
    for (std::size_t i = 0; i < shape.alternatives; ++i) {
        // The separator goes before every word but the first: two alternatives of "word" give
        // (<"word0">|<"word1">), and zero alternatives leave an empty pair of parentheses.
        sources.definitions += (i == 0 ? "<\"" : "|<\"") + shape.word + std::to_string(i) + "\">";
    }
    sources.definitions += ");\n";
    if (shape.phrases != 0) {
        sources.phrases = "// phrases\ndefine: PHRASE = (";
        for (std::size_t i = 0; i < shape.phrases; ++i) {
            sources.phrases += (i == 0 ? " <\"title" : " | <\"title") + std::to_string(i) + "\"> ${UNIT}";
        }
        sources.phrases += " );\n";
    }
    std::string const used = shape.phrases != 0 ? "${PHRASE}" : "${UNIT}";
    sources.rules = "// amounts\n";
    for (std::size_t i = 0; i < shape.rules; ++i) {
        auto const number = std::to_string(i);
        sources.rules += "rule:{ <\"item" + number + "\"> " + used + " } = Amount" + number + ";\n";
    }
    return sources;
}

void PrintTo(WordListShape const& shape, std::ostream* out)
{
    *out << shape.alternatives << ' ' << shape.word << "s x " << shape.rules << " rules";
    if (shape.phrases != 0) {
        *out << " x " << shape.phrases << " phrases";
    }
}

} // namespace velmor_test
