/*
 * Writes a small language-data folder from values held in the code: lexicon networks, plain word
 * lists, a tagger model, tokenizer rules and JSON configurations. The configuration of "xx" refers
 * to the other files by bare name, so a file renamed in write_language_folder must be renamed in
 * xx_language_config too. A file or network that cannot be written raises an exception, leaving
 * the files written before it in place.
 */
#include "support/language_folder.hpp"

#include "support/hmm_store.hpp"
#include "support/lexicon_network.hpp"

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace velmor_test {

namespace {

void write_text(fs::path const& file, std::string const& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void write_lexicon(fs::path const& file, LexiconEntries const& entries)
{
    if (!lexicon_network(entries)->Write(file.string())) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

} // namespace

nlohmann::json xx_language_config()
{
    // The brace depth decides the JSON shape: a list made only of pairs that start with a string
    // becomes an object, and one more pair of braces wraps it in an array. So "morph_chain" is an
    // array holding one object, while "conditions" is an object.
    return {
        {"morph_chain", {{{"file", "xx.fst"}, {"lookup", "plain"}, {"transform", "none"}}}},
        {"not_found", {{{"file", "xx-guess.fst"}, {"lookup", "plain"}, {"transform", "tolower"}}}},
        {"property_chain", {{"names", {{{"file", "xx-names.fst"}, {"lookup", "plain"}}}}}},
        {"abbreviations", "xx.abbrev"},
        {"apostrophe", "xx.apostrophe"},
        {"measure", "xx.measure"},
        {"hmm", "xx.hmm"},
        {"postagger", "xx-pos.fst"},
        {"tokenizer", "xx.rules"},
        {"tokenizer_mapper", {{510, "abbrev", "xx-tag"}}},
        {"conditions", {{"unknown", {{"type", "property"}, {"value", "nf"}}}}},
        {"detect_headers", false},
    };
}

void write_language_folder(fs::path const& folder)
{
    write_lexicon(folder / "xx.fst", {{"dog", "dog+Nn"}, {"walks", "walk+V+3sg"}, {"Paris", "Paris+Prop"}});
    write_lexicon(folder / "xx-guess.fst", {{"cat", "cat+Nn"}});
    write_lexicon(folder / "xx-names.fst", {{"Paris", "Paris+Prop+City"}});
    write_lexicon(folder / "xx-pos.fst", {{"Nn", "Nn"}, {"V", "V"}});
    write_text(folder / "xx.abbrev", "# abbreviations\netc\nMr\n");
    write_text(folder / "xx.apostrophe", "l'\n");
    write_text(folder / "xx.measure", "km\nkg\n");
    write_hmm_file(folder / "xx.hmm", small_hmm_rows());
    // The doubled backslashes reach the file as single ones. The first pattern takes a run of
    // letters such as "dog" and carries 200, the second a run of digits such as "12" and carries
    // 100.
    write_text(folder / "xx.rules", "!!chain;\n[\\p{L}]+ {200};\n[\\p{N}]+ {100};\n");
    write_text(folder / "xx.language", xx_language_config().dump(2));
    write_text(folder / "generic.language", nlohmann::json{{"tokenizer_locale", "en"}}.dump());
    write_text(folder / "xx@1.2.language",
               nlohmann::json{{"tokenizer_locale", "en"}, {"morph_chain", {{{"file", "xx.fst"}}}}}.dump());
    // Written as raw text because dump() yields only well-formed JSON; the array and the object
    // are left open.
    write_text(folder / "yy.language", "{\"morph_chain\": [");
}

} // namespace velmor_test
