#pragma once
// The tag table and entry readers shared by the language-data tools.

#include <string>
#include <utility>
#include <vector>

namespace tools {

// "pos" and "prop" lines of a tag table (tools/english/apertium-tags.tsv).
struct TagTable {
    struct PosRule {
        std::string pos; // "-": leave the analysis out
        std::vector<std::string> tags;
    };
    std::vector<PosRule> rules;
    std::vector<std::pair<std::string, std::string>> properties; // analyser tag, property
};

// Throws std::runtime_error naming the file and line of a malformed line.
TagTable read_tag_table(std::string const& file);

// One lt-paradigm line "lemma<tag>...[+lemma<tag>...]:form" as (form,
// "stem+Pos+prop..."); false when the table leaves it out or the line is not
// of that form.
bool analyser_entry(TagTable const& table, std::string const& line, std::pair<std::string, std::string>& entry);

// "form TAB analysis" lines; '#' comments and empty lines skipped.
std::vector<std::pair<std::string, std::string>> read_entries(std::string const& file);

// The text with its ASCII letters lower-cased; other bytes stay.
std::string lower_ascii(std::string text);

// The code points of a UTF-8 text, each as its own text.
std::vector<std::string> code_points(std::string const& text);

} // namespace tools
