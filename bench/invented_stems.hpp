#pragma once
// Invented stems for the generated lexicons of the lookup benchmarks.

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

} // namespace velmor_bench
