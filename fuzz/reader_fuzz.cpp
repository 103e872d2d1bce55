// libFuzzer target of the class wrapper's result reader: one input is one
// result text, read once into an empty list (the direct reading of the usual
// shape, the JSON library's tree for anything else) and once into a list
// holding a sentence already (always the tree). Both must give the same
// sentences, language, id and error; a difference aborts, as does any crash
// or sanitizer report.

#include "velmor_annotation_printer.hpp"
#include "velmor_result_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

namespace {

using namespace velmor::common;

struct Outcome {
    std::string printed;
    std::string language;
    std::string id;
    std::string error;
};

Outcome read_into(std::string const& text, bool filled)
{
    RawPtrList<Annotation> list;
    if (filled) {
        list.push_back(new Sentence(0, 0));
    }
    JsonToResult into;
    into.annotations = &list;
    Outcome outcome;
    try {
        detail::read_result_text(into, text.data(), text.data() + text.size());
    } catch (std::exception const& e) {
        outcome.error = e.what();
    }
    std::ostringstream out;
    {
        AnnotationPrinter printer(out, true);
        for (Annotation const& sentence : list) {
            if (!(filled && &sentence == list.head())) {
                printer.visit(&sentence);
            }
        }
    }
    outcome.printed = std::to_string(list.size() - (filled ? 1 : 0)) + ":" + out.str();
    outcome.language = into.language;
    outcome.id = into.id;
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    Outcome const usual = read_into(text, false);
    Outcome const tree = read_into(text, true);
    if (usual.printed != tree.printed || usual.language != tree.language || usual.id != tree.id ||
        usual.error != tree.error) {
        std::fprintf(stderr, "The two readings differ.\ndirect: %s|%s|%s|%s\ntree:   %s|%s|%s|%s\n",
                     usual.printed.c_str(), usual.language.c_str(), usual.id.c_str(), usual.error.c_str(),
                     tree.printed.c_str(), tree.language.c_str(), tree.id.c_str(), tree.error.c_str());
        std::abort();
    }
    return 0;
}
