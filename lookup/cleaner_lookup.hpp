#pragma once
// Readings for words written with stretched letters ("sooooo"): runs of three
// or more equal ASCII bytes are shortened to two, and the shortened word and
// every variant with some of those runs cut to one byte are looked up in the
// lexicon. Every reading found is marked "+cleanup".

#include "lookup/lookup_interface.hpp"
#include "lookup/word_lookup.hpp"

#include <set>

namespace nox::afst {

class CleanerLookup : public LookupInterface {
public:
    // Words of this many bytes or more are not looked at.
    static constexpr int max_word_bytes = 80;
    // Words with more stretched runs than this are not looked at.
    static constexpr std::size_t max_runs = 3;
    // Cleaned words shorter than this are not looked up.
    static constexpr std::size_t min_cleaned_bytes = 3;

    CleanerLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter);
    // Over a network prepared once and shared (see prepare_network).
    CleanerLookup(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter);

    int type() const override { return 6; }
    // The readings of every variant, in ascending byte order of the
    // variants, each ending in "+cleanup"; nothing for a word without a run
    // of three equal ASCII bytes. Uses its word lookup's walk, so one object
    // serves one caller at a time.
    std::vector<std::string> up(std::string const& word) override;
    // One "  -g- reading" line per reading; no heading.
    std::int64_t print_results(std::string const& word) override;

    std::shared_ptr<PreparedNetwork const> const& prepared_network() const { return word_lookup_.prepared_network(); }

private:
    WordLookup word_lookup_;
};

// Shortens, in place, every run of three or more equal ASCII bytes among the
// first `length` bytes of `text` to two bytes. Returns, in ascending order,
// the index (in the shortened text) of the first remaining byte of each
// shortened run; `length` becomes the shortened length and a zero byte
// follows the text, so the buffer needs room for `length` + 1 bytes. Bytes of
// 0x80 and above are copied unchanged: equal bytes there are parts of one
// multi-byte character (U+10410 is F0 90 90 90), and shortening them would
// break the character.
std::vector<int> clean_word_tree_consecutive_char(char* text, int& length);

// Adds the first `length` bytes of `text` and every text obtained from it by
// cutting any subset of the runs that start at `positions` from two bytes to
// one (2^r texts for r runs). `first` is the lowest index into `positions`
// tried, `depth` the recursion level; callers pass 0 for both.
void generate_permutations(std::set<std::string>& variants, char* text, int length, std::vector<int> const& positions,
                           int first, int depth);

// Appends "+cleanup" to every reading.
void addProperty(std::vector<std::string>& readings);

} // namespace nox::afst
