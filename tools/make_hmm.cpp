// Builds a language's ".hmm" tagger model (a FILES store with the rows
// "start-hmm", "emission-hmm" and "transmission-hmm") from a tagger model in
// the YAML text of liblingua-en-tagger-perl:
//
//   make_hmm WORDS.yml TAGS.yml TAG-MAP.tsv OUT.hmm [--shares SHARES.tsv]
//            [--classes CLASSES.tsv] [--transitions TRANSITIONS.tsv]
//            [--symbols SYMBOLS.tsv]
//
// WORDS.yml: "word": { tag: count, ... }   how often a word carried a tag
// TAGS.yml:  tag: { tag: probability, ... } probability of the next tag
// TAG-MAP.tsv: model tag, then the part-of-speech tags it stands for; a tag
//              written "Tag:next,..." stands for the model tag only where
//              the model tag after it is one of the given ones, the other
//              tags of the line stand for it elsewhere (Penn's "to" is the
//              infinitive marker before a verb, else a preposition). Such a
//              tag takes the share of the model tag's words and of the
//              transitions into it that its next tags have of the model
//              tag's row; the other tags take the rest.
// SHARES.tsv:  a line "= MODEL-TAG TAG" names a model tag and one of its
//              tags; each line after it, "word share", the share of the
//              word's count under the model tag that TAG takes, the other
//              tags sharing the rest in their proportions (for capitalised
//              keys too). Words not listed keep the tag map's shares. Penn's
//              "wdt" is a determiner for "what" ("what time"), mostly a
//              relative pronoun for "which".
//              "= MODEL-TAG TAG clause": TAG opens a clause (Penn's "in" is
//              the preposition and the subordinating conjunction alike) and
//              a word not listed gets nothing of it. What follows TAG is
//              what follows a sentence start, less punctuation and
//              coordinating conjunctions; the other tags keep what is left
//              of the model tag's row once TAG's part (its share of all the
//              model tag's words) is taken out.
//              "= MODEL-TAG TAG before NEXT,...": likewise, but what follows
//              TAG is the model tag's row over the given model tags (Penn's
//              "rb" before an adjective is a degree adverb for "very").
// CLASSES.tsv: a tag and an expression (ECMAScript) of the words that
//              carry it when the lexicon guesses them or names them
//              ("V-PrPart [a-z].*ing"): its "dummy^^" share is taken among
//              the model's words seen once that match, not among all of
//              them (an unknown "-ing" word is a participle more often than
//              a noun, though nouns outnumber participles).
// SYMBOLS.tsv: "= MODEL-KEY TEXT" spells a key of the model as the
//              tokenizer gives the word (the model writes "(" as "*LRB*");
//              "TAG TEXT..." names symbols that the tokenizer gives the tag
//              TAG alone ("Punct-Open [", "Punct /"): each gets the key
//              "TEXT^^TAG" with P(TAG | TEXT) = 1 unless the model has it;
//              "TAG like OTHER" gives a tag the model never saw (the
//              tokenizer's "Url") the start and transitions of OTHER, and
//              P(TAG | word) = 1 for the words that carry it ("dummy^^TAG").
//              Without them such tokens meet the tagger's unseen
//              probabilities, and their neighbours lose their context.
// TRANSITIONS.tsv: a model tag, a model tag and a probability: the
//              probability of the second after the first, replacing the
//              model's (which counts tagging slips: Penn's "prp" before the
//              possessive "pos"); the row's other probabilities are scaled
//              so that it keeps its sum.
//
// The tagger multiplies plain single-precision probabilities along a
// sentence; with P(word | tag) emissions (around 1e-4) the products leave the
// float range after a dozen words and every path ties at 0. So the model is
// written in an equivalent scaled form whose factors stay near 1: dividing
// P(word | tag) by P(word) changes every tag of a token alike, and Bayes
// turns it into P(tag | word) / P(tag); the 1 / P(tag) then moves onto the
// transitions into that tag. The rows hold
//   emission  "w^^T"     P(T | w), counting every model tag mapped to T
//   emission  "dummy^^T" (a word without a key for T) 0.1 * the share of T
//                        among the words the model saw once (those of
//                        T's class, see CLASSES.tsv): unknown words
//                        go to open classes, and a word the model knows
//                        keeps its own tags
//   transmission A T     P(T | A) / P(T)
//   start        T       P(T | sentence start) / P(T)
// P(T | A) sums the model's probabilities over the tags mapped to T and
// averages over those mapped to A, weighted by how often each occurs; the
// sentence start is the model's sentence-end tag "pp". A capitalised key is
// added for every lower-case word the model has no capitalised key for
// (sentence starts); it gives "Prop-Std" the share of the proper-noun tags
// among the capitalised words whose lower-case form the model knows too, and
// the word's own tags the rest. The word "dummy" itself is left out: its keys
// are the unknown word's.

#include "core-afst/src/files_store.hpp"
#include "tools/lexicon_table.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Counts = std::map<std::string, double>;
using Table = std::map<std::string, Counts>;

// A key written plain or in double quotes with backslash escapes.
std::string read_key(std::string const& line, std::size_t& at)
{
    std::string key;
    if (line[0] != '"') {
        at = line.find(": {");
        if (at == std::string::npos) {
            throw std::runtime_error("no ': {' in line: " + line);
        }
        return line.substr(0, at);
    }
    std::size_t i = 1;
    for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
        }
        key += line[i];
    }
    at = line.find(": {", i);
    if (at == std::string::npos) {
        throw std::runtime_error("no ': {' in line: " + line);
    }
    return key;
}

// The flow mappings of one file, key -> (tag -> number).
Table read_yaml(std::string const& file)
{
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read " + file);
    }
    Table table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("---", 0) == 0 || line[0] == '#') {
            continue;
        }
        std::size_t at = 0;
        std::string const key = read_key(line, at);
        std::size_t const open = at + 3;
        std::size_t const close = line.rfind('}');
        if (close == std::string::npos || close < open) {
            throw std::runtime_error("no '}' in line: " + line);
        }
        std::istringstream pairs(line.substr(open, close - open));
        std::string pair;
        Counts& counts = table[key];
        while (std::getline(pairs, pair, ',')) {
            std::size_t const colon = pair.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            std::string tag = pair.substr(0, colon);
            tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
            counts[tag] += std::strtod(pair.c_str() + colon + 1, nullptr);
        }
    }
    return table;
}

// A part-of-speech tag a model tag stands for, where the next model tag is
// one of `next` (anywhere when `next` is empty).
struct Mapped {
    std::string tag;
    std::vector<std::string> next;
};

// Calls `row` with the first field, the stream of the others and the line,
// for each line of a table file that is neither blank nor a comment ('#').
template <typename Row>
void for_each_row(std::string const& file, Row&& row)
{
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read " + file);
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first) || first[0] == '#') {
            continue;
        }
        row(first, fields, line);
    }
}

// The items of a comma-separated list.
std::vector<std::string> split_list(std::string const& list)
{
    std::vector<std::string> items;
    std::istringstream in(list);
    std::string one;
    while (std::getline(in, one, ',')) {
        items.push_back(one);
    }
    return items;
}

std::map<std::string, std::vector<Mapped>> read_tag_map(std::string const& file)
{
    std::map<std::string, std::vector<Mapped>> map;
    for_each_row(file, [&map](std::string const& model_tag, std::istringstream& fields, std::string const&) {
        std::string tag;
        while (fields >> tag) {
            Mapped mapped;
            std::size_t const colon = tag.find(':');
            mapped.tag = tag.substr(0, colon);
            if (colon != std::string::npos) {
                mapped.next = split_list(tag.substr(colon + 1));
            }
            map[model_tag].push_back(mapped);
        }
    });
    return map;
}

// One of a model tag's tags and each listed word's share of it; `clause`
// when the tag opens a clause, `before` the model tags that alone may
// follow it.
struct WordShares {
    std::string tag;
    bool clause = false;
    std::vector<std::string> before;
    std::map<std::string, double> shares;

    // Whether the tag has a row of its own, and words not listed none of it.
    bool split() const { return clause || !before.empty(); }
};

// Model tag -> its sections, in the file's order.
using Sections = std::map<std::string, std::vector<WordShares>>;

Sections read_word_shares(std::string const& file)
{
    Sections clauses;
    WordShares* current = nullptr;
    for_each_row(file, [&](std::string const& first, std::istringstream& fields, std::string const& line) {
        if (first == "=") {
            std::string model_tag;
            std::string tag;
            std::string kind;
            std::string next;
            bool const named = static_cast<bool>(fields >> model_tag >> tag);
            bool const has_kind = named && static_cast<bool>(fields >> kind);
            if (!named || (has_kind && kind != "clause" && (kind != "before" || !(fields >> next)))) {
                throw std::runtime_error("not '= MODEL-TAG TAG [clause | before TAG,...]' in " + file + ": " + line);
            }
            current = &clauses[model_tag].emplace_back();
            current->tag = tag;
            current->clause = kind == "clause";
            current->before = split_list(next);
            return;
        }
        double share = -1;
        if (current == nullptr || !(fields >> share) || share < 0 || share > 1) {
            throw std::runtime_error("not a word and a share from 0 to 1 after '=' in " + file + ": " + line);
        }
        current->shares[first] = share;
    });
    return clauses;
}

// Tag -> the expression its class of words matches, one pair a line.
std::map<std::string, std::regex> read_classes(std::string const& file)
{
    std::map<std::string, std::regex> classes;
    for_each_row(file, [&](std::string const& tag, std::istringstream& fields, std::string const& line) {
        std::string expression;
        if (!(fields >> expression)) {
            throw std::runtime_error("a tag without an expression in " + file + ": " + line);
        }
        try {
            classes.emplace(tag, std::regex(expression));
        } catch (std::regex_error const& error) {
            throw std::runtime_error("a bad expression in " + file + ": " + line + " (" + error.what() + ")");
        }
    });
    return classes;
}

// The model's transitions with the given ones put in their rows, each row
// keeping its sum.
Table replace_transitions(Table transitions, std::string const& file)
{
    for_each_row(file, [&](std::string const& from, std::istringstream& fields, std::string const& line) {
        std::string to;
        double probability = -1;
        if (!(fields >> to >> probability) || probability < 0 || probability > 1 || transitions.count(from) == 0) {
            throw std::runtime_error("not a model tag, a model tag and a probability from 0 to 1 in " + file + ": " +
                                     line);
        }
        Counts& row = transitions.at(from);
        double sum = 0;
        double others = 0;
        for (auto const& [next, value] : row) {
            sum += value;
            others += next == to ? 0.0 : value;
        }
        for (auto& [next, value] : row) {
            value = others > 0 ? value / others * (sum - probability) : value;
        }
        row[to] = probability;
    });
    return transitions;
}

// The symbols file: model keys respelled, symbols by tag, and tags that
// take another's transitions.
struct Symbols {
    std::map<std::string, std::string> spellings;            // model key -> text
    std::vector<std::pair<std::string, std::string>> tagged; // (text, tag)
    std::vector<std::pair<std::string, std::string>> like;   // (tag, model's tag)
};

Symbols read_symbols(std::string const& file)
{
    Symbols symbols;
    for_each_row(file, [&](std::string const& first, std::istringstream& fields, std::string const& line) {
        std::string second;
        std::string third;
        if (!(fields >> second)) {
            throw std::runtime_error("a tag without symbols in " + file + ": " + line);
        }
        if (first == "=" || second == "like") {
            std::string rest;
            if (!(fields >> third) || (fields >> rest)) {
                throw std::runtime_error("not '= MODEL-KEY TEXT' or 'TAG like TAG' in " + file + ": " + line);
            }
            if (first == "=") {
                symbols.spellings[second] = third;
            } else {
                symbols.like.emplace_back(first, third);
            }
            return;
        }
        do {
            symbols.tagged.emplace_back(second, first);
        } while (fields >> second);
    });
    return symbols;
}

// The model's words with the keys respelled; a respelled key's counts join
// those of its text.
Table respell(Table words, std::map<std::string, std::string> const& spellings)
{
    for (auto const& [key, text] : spellings) {
        auto const found = words.find(key);
        if (found == words.end()) {
            throw std::runtime_error("the model has no key " + key);
        }
        Counts const counts = found->second;
        words.erase(found);
        for (auto const& [tag, count] : counts) {
            words[text][tag] += count;
        }
    }
    return words;
}

std::string number(double value)
{
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> files{
        {"--shares", ""}, {"--classes", ""}, {"--transitions", ""}, {"--symbols", ""}};
    bool usage = argc < 5;
    for (int i = 5; i < argc && !usage; i += 2) {
        usage = i + 1 == argc || files.count(argv[i]) == 0;
        if (!usage) {
            files[argv[i]] = argv[i + 1];
        }
    }
    std::string const& shares_file = files["--shares"];
    std::string const& classes_file = files["--classes"];
    std::string const& transitions_file = files["--transitions"];
    std::string const& symbols_file = files["--symbols"];
    if (usage) {
        std::cerr << "usage: make_hmm WORDS.yml TAGS.yml TAG-MAP.tsv OUT.hmm [--shares SHARES.tsv] "
                     "[--classes CLASSES.tsv] [--transitions TRANSITIONS.tsv] [--symbols SYMBOLS.tsv]\n";
        return 2;
    }
    try {
        Symbols const symbols = symbols_file.empty() ? Symbols{} : read_symbols(symbols_file);
        Table const words = respell(read_yaml(argv[1]), symbols.spellings);
        Table const transitions =
            transitions_file.empty() ? read_yaml(argv[2]) : replace_transitions(read_yaml(argv[2]), transitions_file);
        auto const tag_map = read_tag_map(argv[3]);
        auto const clauses = shares_file.empty() ? Sections{} : read_word_shares(shares_file);
        auto const classes = classes_file.empty() ? std::map<std::string, std::regex>{} : read_classes(classes_file);
        // Each model tag's part-of-speech tags with their shares: 1 for a
        // plain tag; for a conditioned one the probability of its next tags
        // in the model tag's row, the plain tags of the line sharing the rest.
        std::map<std::string, std::vector<std::pair<std::string, double>>> shares;
        for (auto const& [model_tag, tags] : tag_map) {
            auto const row = transitions.find(model_tag);
            double conditioned = 0;
            for (Mapped const& mapped : tags) {
                double share = 0;
                for (std::string const& next : mapped.next) {
                    if (row != transitions.end() && row->second.count(next) != 0) {
                        share += row->second.at(next);
                    }
                }
                conditioned += share;
            }
            for (Mapped const& mapped : tags) {
                double share = mapped.next.empty() ? std::max(0.0, 1.0 - conditioned) : 0.0;
                for (std::string const& next : mapped.next) {
                    if (row != transitions.end() && row->second.count(next) != 0) {
                        share += row->second.at(next);
                    }
                }
                shares[model_tag].emplace_back(mapped.tag, share);
            }
        }
        // A listed word's shares of a model tag: the listed share for each
        // named tag, the rest for the others. The shares in transitions of a
        // model tag with split tags are those of all its words together.
        std::map<std::string, Counts> clause_share; // model tag -> split tag -> share of its words
        for (auto const& [model_tag, sections] : clauses) {
            for (WordShares const& clause : sections) {
                auto const tags = shares.find(model_tag);
                if (tags == shares.end() ||
                    std::none_of(tags->second.begin(), tags->second.end(),
                                 [&clause](auto const& entry) { return entry.first == clause.tag; })) {
                    throw std::runtime_error(clause.tag + " is not a tag of " + model_tag);
                }
                if (!clause.split()) {
                    continue;
                }
                double all = 0;
                double opening = 0;
                for (auto const& [word, counts] : words) {
                    auto const count = counts.find(model_tag);
                    if (count != counts.end()) {
                        all += count->second;
                        auto const share = clause.shares.find(tools::lower_ascii(word));
                        opening += share != clause.shares.end() ? count->second * share->second : 0.0;
                    }
                }
                clause_share[model_tag][clause.tag] = all > 0 ? opening / all : 0.0;
            }
        }
        auto const plain_shares = shares;
        // The model tag's shares with the named tags' shares put in.
        auto const word_shares = [&plain_shares](std::string const& model_tag, Counts const& named) {
            std::vector<std::pair<std::string, double>> out = plain_shares.at(model_tag);
            double others = 0;
            double taken = 0;
            for (auto const& [tag, share] : out) {
                others += named.count(tag) != 0 ? 0.0 : share;
            }
            for (auto const& [tag, share] : named) {
                taken += share;
            }
            for (auto& [tag, share] : out) {
                share = named.count(tag) != 0 ? named.at(tag)
                        : others > 0          ? share / others * std::max(0.0, 1 - taken)
                                              : 0.0;
            }
            return out;
        };
        for (auto const& [model_tag, named] : clause_share) {
            shares[model_tag] = word_shares(model_tag, named);
        }
        auto const mapped =
            [&shares](std::string const& model_tag) -> std::vector<std::pair<std::string, double>> const& {
            auto const found = shares.find(model_tag);
            if (found == shares.end()) {
                throw std::runtime_error("model tag without a mapping: " + model_tag);
            }
            return found->second;
        };
        // Whether a part-of-speech tag of `from` stands for it before `to`.
        auto const goes_on = [&tag_map](std::string const& from, std::string const& tag, std::string const& to) {
            for (Mapped const& entry : tag_map.at(from)) {
                if (entry.tag == tag) {
                    return entry.next.empty() ? std::none_of(tag_map.at(from).begin(), tag_map.at(from).end(),
                                                             [&to](Mapped const& other) {
                                                                 return std::find(other.next.begin(), other.next.end(),
                                                                                  to) != other.next.end();
                                                             })
                                              : std::find(entry.next.begin(), entry.next.end(), to) != entry.next.end();
                }
            }
            return false;
        };

        Counts model_total;                 // model tag -> count
        Counts total;                       // tag -> count
        Counts once;                        // tag -> count of words seen once
        std::map<std::string, Counts> seen; // word -> tag -> count
        for (auto const& [word, counts] : words) {
            double word_total = 0;
            for (auto const& [model_tag, count] : counts) {
                word_total += count;
            }
            for (auto const& [model_tag, count] : counts) {
                model_total[model_tag] += count;
                // The word's share of each named tag: listed, or none of a
                // split tag.
                Counts named;
                if (auto const sections = clauses.find(model_tag); sections != clauses.end()) {
                    for (WordShares const& clause : sections->second) {
                        auto const share = clause.shares.find(tools::lower_ascii(word));
                        if (share != clause.shares.end() || clause.split()) {
                            named[clause.tag] = share != clause.shares.end() ? share->second : 0.0;
                        }
                    }
                }
                std::vector<std::pair<std::string, double>> const own =
                    named.empty() ? mapped(model_tag) : word_shares(model_tag, named);
                for (auto const& [tag, share] : own) {
                    if (share <= 0) {
                        continue;
                    }
                    total[tag] += count * share;
                    seen[word][tag] += count * share;
                    if (word_total == 1) {
                        once[tag] += count * share;
                    }
                }
            }
        }

        double all_tags = 0;
        for (auto const& [tag, count] : total) {
            all_tags += count;
        }
        auto const prior = [&](std::string const& tag) { return total.at(tag) / all_tags; };

        // The share of the model's proper-noun tags among the capitalised
        // words whose lower-case form it knows too ("Grand", "Business"): a
        // copied capitalised key gives it to "Prop-Std", since inside a
        // sentence such a word may be part of a name.
        std::string const name_tag = "Prop-Std";
        double name_share = 0;
        {
            double names = 0;
            double all = 0;
            for (auto const& [word, counts] : words) {
                if (word.empty() || word[0] < 'A' || word[0] > 'Z' ||
                    words.count(static_cast<char>(word[0] - 'A' + 'a') + word.substr(1)) == 0) {
                    continue;
                }
                for (auto const& [model_tag, count] : counts) {
                    all += count;
                    names += model_tag == "nnp" || model_tag == "nnps" ? count : 0.0;
                }
            }
            name_share = all > 0 ? names / all : 0.0;
        }
        // The share of `tag` among the words seen once that match `word_class`.
        auto const once_share_in = [&](std::regex const& word_class, std::string const& tag) {
            double all = 0;
            double of_tag = 0;
            for (auto const& [word, counts] : seen) {
                if (!std::regex_match(word, word_class)) {
                    continue;
                }
                double word_total = 0;
                for (auto const& [model_tag, count] : words.at(word)) {
                    word_total += count;
                }
                if (word_total != 1) {
                    continue;
                }
                for (auto const& [one, count] : counts) {
                    all += count;
                    of_tag += one == tag ? count : 0.0;
                }
            }
            return all > 0 ? of_tag / all : 0.0;
        };
        std::string emission;
        double all_once = 0;
        for (auto const& [tag, count] : once) {
            all_once += count;
        }
        for (auto const& [tag, count] : total) {
            double share = all_once > 0 ? once[tag] / all_once : 0.0;
            if (auto const word_class = classes.find(tag); word_class != classes.end()) {
                share = once_share_in(word_class->second, tag);
            }
            emission += "dummy^^" + tag + "\t" + number(std::max(0.1 * share, 1e-9)) + "\n";
        }
        for (auto const& [word, counts] : seen) {
            if (word == "dummy") {
                continue;
            }
            double word_total = 0;
            for (auto const& [model_tag, count] : words.at(word)) {
                word_total += count;
            }
            std::string capitalised = word;
            bool const lower_initial = !word.empty() && word[0] >= 'a' && word[0] <= 'z';
            capitalised[0] = lower_initial ? static_cast<char>(word[0] - 'a' + 'A') : word[0];
            bool const add_capitalised = lower_initial && seen.count(capitalised) == 0;
            for (auto const& [tag, count] : counts) {
                emission += word + "^^" + tag + "\t" + number(count / word_total) + "\n";
                if (add_capitalised) {
                    double const share = (1 - name_share) * count / word_total + (tag == name_tag ? name_share : 0.0);
                    emission += capitalised + "^^" + tag + "\t" + number(share) + "\n";
                }
            }
            if (add_capitalised && counts.count(name_tag) == 0) {
                emission += capitalised + "^^" + name_tag + "\t" + number(name_share) + "\n";
            }
        }
        // Symbols carry the tokenizer's tag alone; a key of the model's own
        // comes first and stays.
        for (auto const& [text, tag] : symbols.tagged) {
            auto const known = seen.find(text);
            if (known == seen.end() || known->second.count(tag) == 0) {
                emission += text + "^^" + tag + "\t1\n";
            }
        }
        for (auto const& [tag, model_like] : symbols.like) {
            emission += "dummy^^" + tag + "\t1\n";
        }

        // P(B | A) over the model's rows.
        std::map<std::string, Counts> sums;
        Counts weights;
        // What follows a clause tag: a sentence start's next tags less
        // punctuation and coordination; a tag with next tags: its model
        // tag's row over those. The model tag's other tags keep the rest of
        // its row.
        std::map<std::pair<std::string, std::string>, Counts> split_rows; // (model tag, tag) -> row
        if (!clause_share.empty()) {
            Counts opening;
            double opening_all = 0;
            for (auto const& [to, probability] : transitions.at("pp")) {
                auto const& tags = mapped(to);
                if (std::all_of(tags.begin(), tags.end(), [](auto const& entry) {
                        return entry.first.rfind("Punct", 0) == 0 || entry.first == "Conj-Coord";
                    })) {
                    continue;
                }
                opening[to] = probability;
                opening_all += probability;
            }
            for (auto& [to, probability] : opening) {
                probability /= opening_all;
            }
            for (auto const& [model_tag, named] : clause_share) {
                std::map<std::string, Counts> own_rows; // split tag -> its row
                for (WordShares const& split : clauses.at(model_tag)) {
                    if (!split.split()) {
                        continue;
                    }
                    Counts& own = own_rows[split.tag];
                    if (split.clause) {
                        own = opening;
                        continue;
                    }
                    double own_all = 0;
                    for (auto const& [to, probability] : transitions.at(model_tag)) {
                        if (std::find(split.before.begin(), split.before.end(), to) != split.before.end()) {
                            own[to] = probability;
                            own_all += probability;
                        }
                    }
                    for (auto& [to, probability] : own) {
                        probability /= own_all;
                    }
                }
                Counts rest;
                double rest_all = 0;
                for (auto const& [to, probability] : transitions.at(model_tag)) {
                    double left = probability;
                    for (auto const& [tag, own] : own_rows) {
                        left -= named.at(tag) * (own.count(to) != 0 ? own.at(to) : 0.0);
                    }
                    rest[to] = std::max(0.0, left);
                    rest_all += rest[to];
                }
                for (auto& [to, probability] : rest) {
                    probability /= rest_all;
                }
                for (auto const& [tag, tag_share] : mapped(model_tag)) {
                    split_rows[{model_tag, tag}] = own_rows.count(tag) != 0 ? own_rows.at(tag) : rest;
                }
            }
        }
        for (auto const& [from, model_row] : transitions) {
            double const weight = model_total.count(from) != 0 ? model_total.at(from) : 0.0;
            for (auto const& [a, a_share] : mapped(from)) {
                weights[a] += weight * a_share;
                auto const split = split_rows.find({from, a});
                Counts const& row = split != split_rows.end() ? split->second : model_row;
                double const row_weight = split != split_rows.end() ? weight * a_share : weight;
                for (auto const& [to, probability] : row) {
                    if (!goes_on(from, a, to)) {
                        continue;
                    }
                    for (auto const& [b, b_share] : mapped(to)) {
                        sums[a][b] += row_weight * probability * b_share;
                    }
                }
            }
        }
        std::map<std::string, Counts> scaled; // A -> B -> P(B | A) / P(B)
        for (auto const& [a, row] : sums) {
            for (auto const& [b, sum] : row) {
                if (weights[a] > 0 && sum > 0) {
                    scaled[a][b] = sum / weights[a] / prior(b);
                }
            }
        }
        Counts start_sums;
        for (auto const& [to, probability] : transitions.at("pp")) {
            for (auto const& [b, b_share] : mapped(to)) {
                start_sums[b] += probability * b_share;
            }
        }
        Counts start_values;
        for (auto const& [tag, probability] : start_sums) {
            start_values[tag] = probability / prior(tag);
        }
        // A tag the model never saw stands where its like stands: its row,
        // its column, the transition from itself to itself and its start.
        for (auto const& [tag, model_like] : symbols.like) {
            if (scaled.count(model_like) == 0) {
                throw std::runtime_error(tag + " is like " + model_like + ", which the model has no transitions of");
            }
            if (scaled.count(tag) != 0 || start_values.count(tag) != 0) {
                throw std::runtime_error(tag + " is a tag of the model: it needs no like");
            }
            Counts const row = scaled.at(model_like);
            for (auto& [a, row_of_a] : scaled) {
                if (auto const into = row_of_a.find(model_like); into != row_of_a.end()) {
                    row_of_a[tag] = into->second;
                }
            }
            scaled[tag] = row;
            if (auto const self = row.find(model_like); self != row.end()) {
                scaled[tag][tag] = self->second;
            }
            if (auto const starts = start_values.find(model_like); starts != start_values.end()) {
                start_values[tag] = starts->second;
            }
        }
        std::string transmission;
        for (auto const& [a, row] : scaled) {
            for (auto const& [b, value] : row) {
                transmission += a + "\t" + b + "\t" + number(value) + "\n";
            }
        }
        std::string start;
        for (auto const& [tag, value] : start_values) {
            start += tag + "\t" + number(value) + "\n";
        }

        namespace store = nox::afst::serialization;
        std::remove(argv[4]);
        auto db = store::open_file(std::string(argv[4]));
        if (!store::create_cbf_table(db.get())) {
            throw std::runtime_error(std::string("cannot create the FILES table in ") + argv[4]);
        }
        for (auto const& [uri, data] : {std::pair<char const*, std::string const&>{"start-hmm", start},
                                        {"emission-hmm", emission},
                                        {"transmission-hmm", transmission}}) {
            store::store_binary_data(db.get(), uri, "", data.data(), data.size());
        }
        std::cout << "make_hmm: " << argv[4] << ": " << seen.size() << " words, " << total.size() << " tags\n";
    } catch (std::exception const& error) {
        std::cerr << "make_hmm: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
