#pragma once
// Language identification: names the language of a text, or of each of its
// paragraphs (language_sections.hpp).
//
// Words that look like ordinary lower-case words are looked up in the
// engine-wide identification network ("lid.fst"), whose answers are a
// two-letter upper-case code followed by a decimal score ("EN100"); words it
// does not know are scored by the Unicode blocks of their characters. The
// per-language scores become weights, and a language is decided only when
// the best one leads the second clearly enough: after every 250 looked-up
// words (so a long text is rarely scanned to its end; the rest is only
// checked to be UTF-8), then at the end of the text, then over the Unicode
// blocks of the whole text; failing all three the identifier answers its
// default language.
//
// A store may be shared: calls on one store run on any number of threads at
// once. Each call keeps its working state to itself; the word table is read
// only, and the general word lookup (which keeps its working state inside
// itself) is taken by one call at a time.

#include "lookup/word_lookup.hpp"
#include "segmentation/lid_word_cut.hpp"
#include "segmentation/lid_word_table.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace nox {

class EngineInterface;
class IOptions;

namespace lid {

// One language during one identification. A new entry is all zeros.
struct LidLanguageData {
    std::int32_t score = 0;
    double weight = 0;
    std::int32_t count = 0;
};

using LanguageTable = std::map<std::string, LidLanguageData>;

// The outcome of one identification.
struct SectionDetectionResult {
    // A code, or its language name when the store answers long names; empty
    // until a decision or the default sets it.
    std::string language;
    // True only when a language was decided, never for the default language.
    bool detected = false;
    // Words looked up (identify_language) or code points scanned
    // (character_range_detection).
    std::int32_t examined = 0;
    // The decided language's count (identify_language) or the code points
    // found in a block of language_blocks (character_range_detection).
    std::int32_t matched = 0;
    double probability = 0;
    LanguageTable languages;
};

// The outcome of a decision; an empty language means none.
struct ProbabilityResult {
    std::string language;
    double probability = 0;
};

// Writes the language, ',' and the probability in the stream's formatting.
std::ostream& operator<<(std::ostream& out, ProbabilityResult const& result);

using LanguageEntry = std::pair<std::string, LidLanguageData>;

// A decision rule: (total, best entry, second entry, probability out) -> 0
// for the best entry, 1 for the second, -1 for none.
using Condition =
    std::function<std::int32_t(std::int32_t total, LanguageEntry const& first, LanguageEntry const& second, double& p)>;

// The periodic rule: the best entry when it leads by at least 0.3 of its
// weight (p = that margin).
std::int32_t default_condition(std::int32_t total, LanguageEntry const& first, LanguageEntry const& second, double& p);
// The rule at the end of a text, which also weighs how many words each
// language rests on; it may pick the second entry with a negative p.
std::int32_t small_buffer_condition(std::int32_t total, LanguageEntry const& first, LanguageEntry const& second,
                                    double& p);

// Weighs every entry (score x count / total, in double), orders them by
// weight (ties in code order) and lets `condition` choose between the best
// two. No entry: no language; one entry: it, with probability 1.0.
ProbabilityResult get_probability(LanguageTable languages, std::int32_t total, Condition const& condition);

// Counts the code points of the UTF-8 bytes that fall in a block of
// language_blocks: 5 score and 1 count to the block's code per code point.
// The language stays empty. Malformed UTF-8 raises the utf8:: exceptions.
SectionDetectionResult character_range_detection(char const* text, std::size_t length);

// (first code point, last code point, language code, block name); the two
// ends are inclusive and no two rows overlap. Latin and basic Cyrillic have
// no row. The code of some rows is empty: they count for the empty code,
// and an empty language decided from them is no decision.
using LanguageBlock = std::tuple<std::uint64_t, std::uint64_t, std::string, std::string>;
extern std::vector<LanguageBlock> const language_blocks;

// The option keys an identifier accepts. The identifier itself reads only
// section_data, long_names, language_codes and default_language.
extern std::set<std::string> const valid_options;

class LIDStoreInterface {
public:
    // The language of the UTF-8 bytes (no terminating NUL needed).
    virtual SectionDetectionResult identify_language(char const* text, std::size_t length) = 0;
    // The text's language sections as a JSON array (language_sections.hpp).
    virtual std::string identify_language_sections(char const* text, std::size_t length) = 0;
    virtual ~LIDStoreInterface() = default;
};

class LIDStore : public LIDStoreInterface {
public:
    // Options (read only when `options` is given):
    //   section_data      sections carry their text (default false)
    //   long_names        language names instead of codes (default true)
    //   language_codes    comma list replacing the allowed codes; pieces are
    //                     taken exactly as written (default: every code)
    //   default_language  the answer when nothing is decided (default "EN");
    //                     must be an allowed code, else nox::Exception
    //                     "Invalid default_language option, or is not in the
    //                     default set: [X]"
    // The engine's failure to load the network leaves the constructor.
    // Words are looked up in the network's word table (lid_word_table.hpp)
    // when the network has its shape and `word_table` is true, else with the
    // general word lookup; both give the same answers.
    LIDStore(EngineInterface* engine, std::shared_ptr<IOptions> options, bool word_table = true);

    // Malformed UTF-8 anywhere in the text raises the utf8:: exceptions,
    // also past the point where an early decision stops the word pass; the
    // store is unchanged. Safe to call from several threads at once.
    SectionDetectionResult identify_language(char const* text, std::size_t length) override;
    // Defined in language_sections.cpp.
    std::string identify_language_sections(char const* text, std::size_t length) override;

    bool section_data() const { return section_data_; }
    bool long_names() const { return long_names_; }
    std::string const& default_language() const { return default_language_; }
    std::set<std::string> const& allowed_codes() const { return allowed_codes_; }

private:
    // The working state of one call, so that calls do not share any.
    struct Scratch {
        // The word being looked up and its answers, kept to reuse their
        // storage from word to word.
        std::string word;
        afst::WordAnalyses answers;
        // Over the word table: the running totals per slot.
        std::vector<LidLanguageData> totals;
        std::vector<std::uint8_t> touched;
        std::vector<std::pair<std::int32_t, std::int32_t>> word_blocks; // (slot, score) of one word
    };

    // Looks the finished word up and adds its answers to `result`; returns
    // false when the word is not counted (a capital after its first byte).
    bool score_word(char const* begin, char const* end, SectionDetectionResult& result, Scratch& scratch) const;
    // Fills language, detected flag, probability and matched count from a
    // decision over `result`'s table.
    void finish(SectionDetectionResult& result, ProbabilityResult const& decision) const;
    // Over the word table: adds one answer, or the Unicode blocks of an
    // unknown word, to the running totals.
    static void add(Scratch& scratch, std::size_t slot, std::int32_t score);
    void add_blocks(Scratch& scratch) const;
    // Over the word table: the running totals into `result`'s table.
    void gather(Scratch const& scratch, SectionDetectionResult& result) const;

    std::shared_ptr<IOptions> options_;
    // The general word lookup keeps its working state inside itself: one
    // call at a time uses it.
    mutable afst::WordLookup lookup_;
    mutable std::mutex lookup_mutex_;
    bool section_data_ = false;
    bool long_names_ = false;
    std::string default_language_ = "EN";
    std::set<std::string> allowed_codes_;
    // The word table, or null for the general lookup. Over it the totals are
    // kept per slot (a code an answer or a block may count for, in byte
    // order) and gathered into the result's table for each decision.
    std::shared_ptr<LidWordTable const> table_;
    std::vector<std::string> slot_codes_;
    std::vector<std::int32_t> code_slot_;  // table code -> slot; -1: not allowed
    std::vector<std::int32_t> block_slot_; // row of language_blocks -> slot
};

namespace detail {

// Scores and counts wrap around at 32 bits instead of overflowing; only
// absurd inputs (billions of code points, network scores near 2^31) get
// there.
inline void add_wrapping(std::int32_t& target, std::int64_t amount)
{
    target = static_cast<std::int32_t>(static_cast<std::uint32_t>(target) + static_cast<std::uint32_t>(amount));
}

// The row of language_blocks enclosing the code point, or null.
LanguageBlock const* find_language_block(std::uint32_t code_point);

} // namespace detail

// The engine's shared identification network, prepared for the word walk.
std::shared_ptr<afst::PreparedNetwork const> load_lid_fst(EngineInterface* engine);

// A new LIDStore; errors of its construction propagate.
std::shared_ptr<LIDStoreInterface> createStore(EngineInterface* engine, std::shared_ptr<IOptions> const& options);

} // namespace lid
} // namespace nox
