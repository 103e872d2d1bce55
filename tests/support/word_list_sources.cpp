#include "support/word_list_sources.hpp"

namespace velmor_test {

WordListSources word_list_sources(WordListShape const& shape)
{
    WordListSources sources;
    sources.definitions = "// units\ndefine: UNIT = (";
    for (std::size_t i = 0; i < shape.alternatives; ++i) {
        sources.definitions += (i == 0 ? "<\"word" : "|<\"word") + std::to_string(i) + "\">";
    }
    sources.definitions += ");\n";
    sources.rules = "// amounts\n";
    for (std::size_t i = 0; i < shape.rules; ++i) {
        auto const number = std::to_string(i);
        sources.rules += "rule:{ <\"item" + number + "\"> ${UNIT} } = Amount" + number + ";\n";
    }
    return sources;
}

} // namespace velmor_test
