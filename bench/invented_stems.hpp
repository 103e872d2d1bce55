#pragma once
// Invented stems for the generated lexicons of the lookup benchmarks.

#include <map>
#include <random>
#include <string>
#include <vector>

namespace velmor_bench {

// Syllables to invent stems from: each syllable an onset, a nucleus and a
// coda drawn in that order.
struct Syllables {
    std::vector<char const*> onsets;
    std::vector<char const*> nuclei;
    std::vector<char const*> codas;

    std::string invent(std::mt19937& random, int count) const
    {
        std::string stem;
        for (int i = 0; i < count; ++i) {
            stem += onsets[random() % onsets.size()];
            stem += nuclei[random() % nuclei.size()];
            stem += codas[random() % codas.size()];
        }
        return stem;
    }
};

// A stem of one to three syllables.
inline std::string invent_stem(std::mt19937& random)
{
    static Syllables const syllables{{"b", "br", "c", "ch", "d",  "dr", "f", "fl", "g",  "gr", "h",  "j", "k", "l",
                                      "m", "n",  "p", "pl", "qu", "r",  "s", "sh", "st", "t",  "tr", "v", "w", "z"},
                                     {"a", "e", "i", "o", "u", "ai", "ea", "ou", "ie", "oo"},
                                     {"", "", "n", "r", "l", "st", "nd", "ck", "m", "t", "x", "rk"}};
    int const count = std::uniform_int_distribution<int>(1, 3)(random);
    return syllables.invent(random, count);
}

// At least `forms` word forms of invented verbs and nouns with their
// analyses ("stem+V+Inf", "stem+Nn+Pl", ...).
inline std::map<std::string, std::vector<std::string>> invent_analyses(std::mt19937& random, std::size_t forms)
{
    std::map<std::string, std::vector<std::string>> analyses;
    while (analyses.size() < forms) {
        std::string const stem = invent_stem(random);
        if (random() % 2 == 0) {
            analyses[stem].push_back(stem + "+V+Inf");
            analyses[stem + "s"].push_back(stem + "+V+3Sg");
            analyses[stem + "ed"].push_back(stem + "+V+Past");
            analyses[stem + "ed"].push_back(stem + "+V+PastPart");
            analyses[stem + "ing"].push_back(stem + "+V+Prog");
        } else {
            analyses[stem].push_back(stem + "+Nn+Sg");
            analyses[stem + "s"].push_back(stem + "+Nn+Pl");
            analyses[stem + "'s"].push_back(stem + "+Nn+Sg+Gen");
        }
    }
    return analyses;
}

} // namespace velmor_bench
