/*
 * Turns lines of text into the tag table and the form and analysis pairs that the language-data
 * tools work on. The tag table is read first and then passed to the conversion of each analyser
 * line, which splits the line at its last colon, cuts the analysis into components and picks a
 * part of speech by the first matching rule. Pairs already written out with a tab are read
 * directly, without the table. Nothing is kept between calls. Unreadable files and malformed table
 * or entry lines throw, while an analyser line that gives no entry only returns false.
 */
#include "tools/lexicon_table.hpp"

#include "foundation/unicode.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tools {

namespace {

std::vector<std::string> words(std::string const& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

std::ifstream open(std::string const& file)
{
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read " + file);
    }
    return in;
}

// "lemma<a><b>" -> lemma and {a, b}.
void split_component(std::string const& text, std::string& lemma, std::vector<std::string>& tags)
{
    // Without a '<' the whole text is the lemma and the loop below never runs, so tags stay empty.
    // A '<' with no '>' after it ends the loop, keeping the tags found before it.
    std::size_t const open = text.find('<');
    lemma = text.substr(0, open);
    tags.clear();
    std::size_t at = open;
    while (at != std::string::npos && at < text.size()) {
        std::size_t const close = text.find('>', at);
        if (close == std::string::npos) {
            break;
        }
        tags.push_back(text.substr(at + 1, close - at - 1));
        at = text.find('<', close);
    }
}

} // namespace

std::string lower_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

TagTable read_tag_table(std::string const& file)
{
    std::ifstream in = open(file);
    TagTable table;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before comments and blank lines are skipped, so the number in the error is the
        // line's place in the file.
        ++number;
        std::vector<std::string> const fields = words(line);
        if (fields.empty() || fields[0][0] == '#') {
            continue;
        }
        if (fields[0] == "pos" && fields.size() >= 3) {
            table.rules.push_back({fields[1], {fields.begin() + 2, fields.end()}});
        } else if (fields[0] == "prop" && fields.size() == 3) {
            // The pair is stored the other way round from the line: "prop Pl pl" becomes ("pl",
            // "Pl").
            table.properties.emplace_back(fields[2], fields[1]);
        } else {
            throw std::runtime_error(file + ":" + std::to_string(number) + ": malformed line");
        }
    }
    return table;
}

bool analyser_entry(TagTable const& table, std::string const& line, std::pair<std::string, std::string>& entry)
{
    // The last colon separates, so "cat<n><pl>:cats" gives the form "cats", and an earlier colon
    // stays in the analysis.
    std::size_t const colon = line.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == line.size()) {
        return false;
    }
    std::string const form = line.substr(colon + 1);
    if (form.find(' ') != std::string::npos) {
        return false; // the text is looked up word by word
    }
    std::string const analysis = line.substr(0, colon);
    std::vector<std::string> components;
    std::size_t begin = 0;
    while (true) {
        std::size_t const plus = analysis.find('+', begin);
        // For the last component plus is npos, and the huge length left after subtracting begin
        // makes substr take the rest.
        components.push_back(analysis.substr(begin, plus - begin));
        if (plus == std::string::npos) {
            break;
        }
        begin = plus + 1;
    }
    std::string lemma;
    std::vector<std::string> tags;
    split_component(components[0], lemma, tags);
    if (lemma == "prpers") {
        lemma = lower_ascii(form); // the analyser's stem of every personal pronoun
    }
    if (lemma.empty() || lemma[0] == '#' || lemma[0] == '\\' || lemma.find('#') != std::string::npos) {
        return false;
    }
    auto const has = [&tags](std::string const& tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); };
    TagTable::PosRule const* rule = nullptr;
    for (TagTable::PosRule const& candidate : table.rules) {
        // A rule matches when the line has all its tags, and extra tags do no harm. The first
        // match wins, so a rule for "n" placed before one for "n pl" would hide it.
        if (std::all_of(candidate.tags.begin(), candidate.tags.end(), has)) {
            rule = &candidate;
            break;
        }
    }
    if (rule == nullptr || rule->pos == "-") {
        return false;
    }
    std::string result = lemma + "+" + rule->pos;
    for (std::string const& tag : tags) {
        for (auto const& [analyser_tag, property] : table.properties) {
            if (analyser_tag == tag && result.find("+" + property) == std::string::npos) {
                result += "+" + property;
            }
        }
    }
    // lemma and tags are overwritten from here on, which is fine because result already holds what
    // it needs from the first component. Later components add "+neg" for "not" and are otherwise
    // dropped.
    for (std::size_t i = 1; i < components.size(); ++i) {
        split_component(components[i], lemma, tags);
        if (lemma == "not") {
            result += "+neg";
        }
    }
    // Written only on success; after a false return the caller's entry is unchanged.
    entry = {form, result};
    return true;
}

std::vector<std::pair<std::string, std::string>> read_entries(std::string const& file)
{
    std::ifstream in = open(file);
    std::vector<std::pair<std::string, std::string>> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first tab separates; further tabs stay in the analysis.
        std::size_t const tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
            throw std::runtime_error(file + ": line without form TAB analysis: " + line);
        }
        entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return entries;
}

std::vector<std::string> code_points(std::string const& text)
{
    std::vector<std::string> out;
    char const* it = text.data();
    char const* const end = it + text.size();
    while (it != end) {
        char const* const from = it;
        nox::string::unicode::next(it, end);
        out.emplace_back(from, it);
    }
    return out;
}

} // namespace tools
