#pragma once
// Names of the bits of a token's and a sentence's flag word. Segmentation
// writes them; the dictionary lookup, the sentence fixer, disambiguation and
// the tagger read them.

#include <cstdint>

namespace nox::token_flag {

inline constexpr std::uint64_t compound_result = 0x1;          // an answer was a compound analysis
inline constexpr std::uint64_t property_lookup = 0x2;          // looked up in the chains its properties name
inline constexpr std::uint64_t no_lookup = 0x4;                // no dictionary lookup
inline constexpr std::uint64_t plain_punctuation = 0x8;        // with no_lookup: plain or quote punctuation
inline constexpr std::uint64_t tag = 0x10;                     // carries the property "tag"
inline constexpr std::uint64_t abbreviation = 0x20;            // made from a span the splitter marked as abbreviation
inline constexpr std::uint64_t apostrophe = 0x40;              // an apostrophe token
inline constexpr std::uint64_t markup = 0x100;                 // markup: a markup reading instead of a lookup
inline constexpr std::uint64_t measurement = 0x200;            // a measurement part left for the measurement fix
inline constexpr std::uint64_t three_part_measurement = 0x400; // magnitude of currency-value-magnitude
inline constexpr std::uint64_t readings_fixed = 0x800;         // readings are final: no dictionary lookup
inline constexpr std::uint64_t header_prefix = 0x1000;         // made from a span the splitter marked as header prefix
inline constexpr std::uint64_t sentence_break = 0x2000;
// The first lookup pass looked the word up from no readings (looked_up),
// in a sentence it took for a header (header_word): a sentence the fixer cut
// or joined looks such words up again when its own verdict differs.
inline constexpr std::uint64_t looked_up = 0x4000;
inline constexpr std::uint64_t header_word = 0x8000;
// What the header test read of the token before any lookup changed its
// properties and readings or an apostrophe joined it with its neighbours:
// a sentence the fixer cut or joined is tested as its tokens then stood,
// as the same text alone is. `header_share` says the bits below are kept;
// a joined token holds the counts of the tokens it was made of, the first
// one leading.
inline constexpr std::uint64_t header_share = 0x10000;
inline constexpr std::uint64_t header_opens = 0x20000;   // the lead opens a header (a line of punctuation, a prefix)
inline constexpr std::uint64_t header_capital = 0x40000; // the lead is capitalised
inline constexpr std::uint64_t header_long = 0x80000;    // a long lower-case word (or too many short ones)
inline constexpr int header_capitals_shift = 20;         // three bits: the capitalised words
inline constexpr int header_shorts_shift = 23;           // three bits: the short lower-case words
inline constexpr std::uint64_t header_count_mask = 0x7;
inline constexpr std::uint64_t header_bits = header_share | header_opens | header_capital | header_long |
                                             (header_count_mask << header_capitals_shift) |
                                             (header_count_mask << header_shorts_shift);
// What the first pass's sentence start made of the token: a sentence the
// fixer cut or joined gives its first word the status the same text alone
// gives it, and a word whose status changed is looked up again.
// `start_candidate`: a sentence start takes the token for its first word (not
// markup, punctuation as it then stood, or an abbreviation that ended its
// sentence); `start_word`: it took the first-word status.
inline constexpr std::uint64_t start_candidate = 0x4000000;
inline constexpr std::uint64_t start_word = 0x8000000;
inline constexpr std::uint64_t start_bits = start_candidate | start_word;

} // namespace nox::token_flag

namespace nox::sentence_flag {

inline constexpr std::uint64_t apostrophe = 0x1;  // the sentence holds an apostrophe token
inline constexpr std::uint64_t measurement = 0x2; // the sentence holds measurement tokens to fix
inline constexpr std::uint64_t recut = 0x4;       // the fixer cut or joined it: its header test is made again

} // namespace nox::sentence_flag
