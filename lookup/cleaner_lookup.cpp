/*
 * Looks up words with stretched letters by first shortening the runs and then trying shorter
 * spellings. CleanerLookup::up copies the word into a local buffer, which
 * clean_word_tree_consecutive_char shortens in place; generate_permutations collects the variants
 * in a set, and each one goes through the word lookup. The positions returned by the shortening
 * are what the variants are cut at, so text and positions must stay in step.
 */
#include "lookup/cleaner_lookup.hpp"

#include <cstring>

namespace nox::afst {

std::vector<int> clean_word_tree_consecutive_char(char* text, int& length)
{
    std::vector<int> positions;
    int out = 0;
    int i = 0;
    while (i < length) {
        char const byte = text[i];
        int run = 1;
        while (i + run < length && text[i + run] == byte) {
            ++run;
        }
        bool const ascii = static_cast<unsigned char>(byte) < 0x80;
        // A run of two is kept and not listed. "sooooo" becomes "soo" with position 1 and length
        // 3.
        int const kept = (ascii && run >= 3) ? 2 : run;
        if (kept != run) {
            // Noted before the copy, while `out` is still the index of the run's first byte.
            positions.push_back(out);
        }
        // Copying forward within the buffer: `out` never passes `i`.
        for (int k = 0; k < kept; ++k) {
            text[out++] = byte;
        }
        i += run;
    }
    length = out;
    text[length] = '\0';
    return positions;
}

void generate_permutations(std::set<std::string>& variants, char* text, int length, std::vector<int> const& positions,
                           int first, int depth)
{
    // Different orders of cutting reach the same text; stopping at a known one avoids repeating
    // its whole branch.
    if (!variants.insert(std::string(text, static_cast<std::size_t>(length))).second) {
        return;
    }
    for (int k = static_cast<int>(positions.size()) - 1; k >= first; --k) {
        int const cut = positions[static_cast<std::size_t>(k)];
        std::string shorter(text, static_cast<std::size_t>(length));
        shorter.erase(static_cast<std::size_t>(cut), 1);
        std::vector<int> rest;
        rest.reserve(positions.size() - 1);
        for (std::size_t j = 0; j < positions.size(); ++j) {
            if (static_cast<int>(j) == k) {
                continue;
            }
            // Bytes behind the cut move one to the left: "aabb" with positions 0 and 2, cut at 0,
            // becomes "abb" with position 1.
            rest.push_back(positions[j] > cut ? positions[j] - 1 : positions[j]);
        }
        generate_permutations(variants, shorter.data(), length - 1, rest, 0, depth + 1);
    }
}

void addProperty(std::vector<std::string>& readings)
{
    for (std::string& reading : readings) {
        reading += "+cleanup";
    }
}

} // namespace nox::afst

namespace nox::afst {

CleanerLookup::CleanerLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter)
    : word_lookup_(std::move(network), std::move(converter))
{}

CleanerLookup::CleanerLookup(std::shared_ptr<PreparedNetwork const> network,
                             std::shared_ptr<ILookupConverter> converter)
    : word_lookup_(std::move(network), std::move(converter))
{}

std::vector<std::string> CleanerLookup::up(std::string const& word)
{
    // At most 79 bytes pass, which leaves room in the buffer for the closing zero byte.
    if (word.size() >= static_cast<std::size_t>(max_word_bytes)) {
        return {};
    }
    char buffer[max_word_bytes];
    std::memcpy(buffer, word.data(), word.size());
    int length = static_cast<int>(word.size());
    std::vector<int> const positions = clean_word_tree_consecutive_char(buffer, length);
    // The cleaned text is read up to its first zero byte.
    if (positions.empty() || positions.size() > max_runs || std::strlen(buffer) < min_cleaned_bytes) {
        return {};
    }
    std::set<std::string> variants;
    generate_permutations(variants, buffer, length, positions, 0, 0);
    variants.insert(std::string(buffer, static_cast<std::size_t>(length)));
    std::vector<std::string> readings;
    for (std::string const& variant : variants) {
        std::vector<std::string> found = word_lookup_.up(variant);
        addProperty(found);
        readings.insert(readings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return readings;
}

std::int64_t CleanerLookup::print_results(std::string const& word)
{
    return print_result_lines(up(word), "  -g- ");
}

} // namespace nox::afst
