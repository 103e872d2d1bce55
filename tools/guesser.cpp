#include "tools/guesser.hpp"

#include "tools/lexicon_table.hpp"
#include "tools/network_maker.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace tools {

namespace {

constexpr std::size_t longest_ending = 5;
constexpr int least_forms = 8;        // forms an ending needs to be kept
constexpr double least_share = 0.1;   // share of its forms a reading needs
constexpr std::size_t most_rules = 4; // readings per ending

// How an ending turns into the stem and tags: strip code points, add text.
struct Rule {
    std::size_t strip;
    std::string add;
    std::string tags;
    bool operator<(Rule const& o) const { return std::tie(strip, add, tags) < std::tie(o.strip, o.add, o.tags); }
    bool operator==(Rule const& o) const { return strip == o.strip && add == o.add && tags == o.tags; }
};

using Ending = std::vector<std::string>; // code points

bool lower_case_form(std::string const& form)
{
    return std::none_of(form.begin(), form.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string joined(Ending const& ending, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < ending.size(); ++i) {
        text += ending[i];
    }
    return text;
}

// The path of one ending and rule from `root`; final.
void add_path(NetworkMaker& maker, int root, Ending const& ending, Rule const& rule)
{
    int state = root;
    std::size_t const copied = ending.size() - rule.strip;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        state = maker.step(state, ending[i], i < copied ? std::string("in") : std::string("eps"));
    }
    maker.set_final(maker.step(state, "EPS", rule.add + rule.tags + "+guess"));
}

} // namespace

nox::afst::Network make_guesser(std::set<std::pair<std::string, std::string>> const& entries)
{
    std::map<Ending, std::map<Rule, int>> counts;
    std::map<Ending, int> forms;
    std::set<std::string> alphabet;
    for (auto const& [form, analysis] : entries) {
        std::size_t const plus = analysis.find('+');
        if (plus == std::string::npos || !lower_case_form(form)) {
            continue;
        }
        std::size_t const next = analysis.find('+', plus + 1);
        std::string const pos = analysis.substr(plus + 1, next == std::string::npos ? next : next - plus - 1);
        if (pos.rfind("Prop", 0) == 0) {
            continue;
        }
        std::vector<std::string> const letters = code_points(form);
        std::vector<std::string> const stem = code_points(analysis.substr(0, plus));
        alphabet.insert(letters.begin(), letters.end());
        std::size_t agree = 0;
        while (agree < letters.size() && agree < stem.size() && letters[agree] == stem[agree]) {
            ++agree;
        }
        Rule rule{letters.size() - agree, joined(stem, agree), "+" + pos};
        for (std::size_t k = 1; k <= std::min(longest_ending, letters.size()); ++k) {
            Ending const ending(letters.end() - static_cast<std::ptrdiff_t>(k), letters.end());
            ++forms[ending]; // so an ending has at least the forms of a longer one
            if (rule.strip <= k) {
                ++counts[ending][rule];
            }
        }
    }

    // The readings of every ending kept; an ending whose readings are those
    // of the ending one shorter adds nothing and goes, unless a longer ending
    // is kept: the endings kept stay closed under shortening, which the
    // one-letter test of the network needs.
    std::map<Ending, std::vector<Rule>> kept;
    for (auto const& [ending, rules] : counts) {
        int const total = forms[ending];
        if (total < least_forms) {
            continue;
        }
        std::vector<std::pair<int, Rule>> ranked;
        for (auto const& [rule, count] : rules) {
            ranked.emplace_back(-count, rule);
        }
        std::sort(ranked.begin(), ranked.end());
        std::vector<Rule> chosen;
        for (auto const& [negative, rule] : ranked) {
            if (chosen.size() == most_rules || -negative < least_share * total) {
                break;
            }
            chosen.push_back(rule);
        }
        std::sort(chosen.begin(), chosen.end());
        kept.emplace(ending, chosen);
    }
    std::set<Ending> extended; // endings a longer kept ending ends with
    for (std::size_t k = longest_ending; k >= 2; --k) {
        for (auto it = kept.begin(); it != kept.end();) {
            if (it->first.size() != k) {
                ++it;
                continue;
            }
            Ending const shorter_ending(it->first.begin() + 1, it->first.end());
            auto const shorter = kept.find(shorter_ending);
            bool const redundant = shorter != kept.end() && shorter->second == it->second;
            if (redundant && extended.count(it->first) == 0) {
                it = kept.erase(it);
                continue;
            }
            extended.insert(shorter_ending);
            ++it;
        }
    }

    NetworkMaker maker;
    int const loop = maker.add_state();
    maker.add_arc(maker.start(), "eps", "eps", loop);
    maker.add_arc(loop, "??", "in", loop);
    int const whole_word = maker.add_state();
    maker.add_arc(maker.start(), "eps", "eps", whole_word);
    std::map<std::string, int> after_letter;
    for (std::string const& letter : alphabet) {
        int const root = maker.add_state();
        maker.add_arc(loop, letter, "in", root);
        after_letter.emplace(letter, root);
    }
    for (auto const& [ending, rules] : kept) {
        for (Rule const& rule : rules) {
            add_path(maker, whole_word, ending, rule);
        }
        for (auto const& [letter, root] : after_letter) {
            Ending longer{letter};
            longer.insert(longer.end(), ending.begin(), ending.end());
            if (kept.count(longer) != 0) {
                continue;
            }
            for (Rule const& rule : rules) {
                add_path(maker, root, ending, rule);
            }
        }
    }
    return maker.finish(true);
}

} // namespace tools
