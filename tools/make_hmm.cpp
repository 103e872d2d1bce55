// Builds a language's ".hmm" tagger model (a FILES store with the rows
// "start-hmm", "emission-hmm" and "transmission-hmm") from a tagger model in
// the YAML text of liblingua-en-tagger-perl:
//
//   make_hmm WORDS.yml TAGS.yml TAG-MAP.tsv OUT.hmm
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
//                        among the words the model saw once: unknown words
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

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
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

std::map<std::string, std::vector<Mapped>> read_tag_map(std::string const& file)
{
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read " + file);
    }
    std::map<std::string, std::vector<Mapped>> map;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string model_tag;
        if (!(fields >> model_tag) || model_tag[0] == '#') {
            continue;
        }
        std::string tag;
        while (fields >> tag) {
            Mapped mapped;
            std::size_t const colon = tag.find(':');
            mapped.tag = tag.substr(0, colon);
            if (colon != std::string::npos) {
                std::istringstream next(tag.substr(colon + 1));
                std::string one;
                while (std::getline(next, one, ',')) {
                    mapped.next.push_back(one);
                }
            }
            map[model_tag].push_back(mapped);
        }
    }
    return map;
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
    if (argc != 5) {
        std::cerr << "usage: make_hmm WORDS.yml TAGS.yml TAG-MAP.tsv OUT.hmm\n";
        return 2;
    }
    try {
        Table const words = read_yaml(argv[1]);
        Table const transitions = read_yaml(argv[2]);
        auto const tag_map = read_tag_map(argv[3]);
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
                for (auto const& [tag, share] : mapped(model_tag)) {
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
        std::string emission;
        double all_once = 0;
        for (auto const& [tag, count] : once) {
            all_once += count;
        }
        for (auto const& [tag, count] : total) {
            double const share = all_once > 0 ? once[tag] / all_once : 0.0;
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

        // P(B | A) over the model's rows.
        std::map<std::string, Counts> sums;
        Counts weights;
        for (auto const& [from, row] : transitions) {
            double const weight = model_total.count(from) != 0 ? model_total.at(from) : 0.0;
            for (auto const& [a, a_share] : mapped(from)) {
                weights[a] += weight * a_share;
                for (auto const& [to, probability] : row) {
                    if (!goes_on(from, a, to)) {
                        continue;
                    }
                    for (auto const& [b, b_share] : mapped(to)) {
                        sums[a][b] += weight * probability * b_share;
                    }
                }
            }
        }
        std::string transmission;
        for (auto const& [a, row] : sums) {
            for (auto const& [b, sum] : row) {
                if (weights[a] > 0 && sum > 0) {
                    transmission += a + "\t" + b + "\t" + number(sum / weights[a] / prior(b)) + "\n";
                }
            }
        }
        std::string start;
        Counts start_sums;
        for (auto const& [to, probability] : transitions.at("pp")) {
            for (auto const& [b, b_share] : mapped(to)) {
                start_sums[b] += probability * b_share;
            }
        }
        for (auto const& [tag, probability] : start_sums) {
            start += tag + "\t" + number(probability / prior(tag)) + "\n";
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
