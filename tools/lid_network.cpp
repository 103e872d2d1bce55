#include "tools/lid_network.hpp"

#include "tools/network_maker.hpp"

#include "foundation/unicode.hpp"
#include "segmentation/lid_word_cut.hpp"

#include <fst/arcsort.h>

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tools {

namespace {

// Calls `take` with the lookup form of every word of one list entry: the
// identifier's own cut and lookup form, the entry read as a text that goes
// on after it.
void cut_entry(std::string const& line, std::function<void(std::string&&)> const& take)
{
    if (!nox::string::unicode::is_utf8(line)) {
        return; // not UTF-8: the entry goes (a list holding one is refused)
    }
    char const* const begin = line.data();
    nox::lid::cut_lid_words(begin, begin + line.size(), true,
                            [&](char const* word_begin, char const* word_end, std::uint32_t, bool) {
                                std::string word(word_begin, word_end);
                                if (nox::lid::lid_lookup_form(word)) {
                                    take(std::move(word));
                                }
                                return true;
                            });
}

// Calls `take` with the lookup form of every word of the list that the
// network can hold, its entries read converted from Latin-1 with `latin1`.
// A word with a sentence end inside ("e.g") is left out: after a word, a
// sentence end leads to the answers of a text's last word ("e." for "e"),
// and the network walks one way per code point.
void read_words(std::string const& file, bool latin1, std::function<void(std::string&&)> const& take)
{
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read " + file);
    }
    std::string line;
    std::string converted;
    auto const keep = [&](std::string&& word) {
        if (word.find_first_of(".!?") == std::string::npos) {
            take(std::move(word));
        }
    };
    while (std::getline(in, line)) {
        if (!latin1) {
            cut_entry(line, keep);
            continue;
        }
        // Each byte is the code point of its value.
        converted.clear();
        for (char const c : line) {
            nox::string::append_utf8(converted, static_cast<unsigned char>(c));
        }
        cut_entry(converted, keep);
    }
}

// The file name as one shell word, for a command to copy.
std::string shell_word(std::string const& text)
{
    if (!text.empty() &&
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-=,:") ==
            std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    for (char const c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A byte that no text in UTF-8 or Latin-1 holds: a control character
// other than a tab or a line end. In UTF-16 one stands in each unit of a
// letter below U+2000 (NUL for a Latin letter, 03 for a Greek one, 04 for a
// Cyrillic one, ...).
bool is_control(unsigned char byte)
{
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

// A byte that a word list in UTF-8 or Latin-1 holds: an ASCII letter or
// digit, an apostrophe, a hyphen, a full stop, a tab, a line end or a space.
bool is_word_byte(unsigned char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte != 0 && std::strchr("'-. \t\n\r", byte) != nullptr);
}

// A letter of Latin-1: C0 to FF but the signs of multiplication and
// division, and the feminine and masculine ordinals and the micro sign.
bool is_latin1_letter(unsigned char byte)
{
    return byte == 0xAA || byte == 0xB5 || byte == 0xBA || (byte >= 0xC0 && byte != 0xD7 && byte != 0xF7);
}

// Whether two bytes are text of a word list in UTF-8 or Latin-1: word
// bytes, or a letter of Latin-1 beside one (Latin-1 text seldom holds two
// such letters in a row; UTF-16 of Hangul holds one in most units).
bool is_word_text(unsigned char first, unsigned char second)
{
    return (is_word_byte(first) || (is_latin1_letter(first) && is_word_byte(second))) &&
           (is_word_byte(second) || is_latin1_letter(second));
}

// What the two-byte units of a file read as in either byte order, counted
// byte by byte: letters (and marks: Devanagari's vowel signs are marks), line
// ends, and the units that, line ends aside, hold a byte no word list in
// UTF-8 or Latin-1 holds (is_word_text), where the file read byte by byte is
// no text. A list in UTF-8 or Latin-1 reads as letters too ("s\n", a line of
// one letter, as Gurmukhi U+0A73, a blank line as U+0A0A, two tabs as
// Devanagari U+0909, "ch" as a CJK letter): UTF-16 is told by reading so
// where its bytes read as no text. A pair of surrogates reads as one code
// point.
class Utf16Reading {
public:
    void add(unsigned char byte)
    {
        if (!pending_) {
            first_ = byte;
            pending_ = true;
            return;
        }
        pending_ = false;
        ++units_;
        bool const word_bytes = is_word_text(first_, byte);
        little_.count(static_cast<std::uint32_t>(byte) << 8 | first_, word_bytes);
        big_.count(static_cast<std::uint32_t>(first_) << 8 | byte, word_bytes);
    }

    // "UTF-16LE" or "UTF-16BE" when the file is whole units, more than half
    // of which, line ends aside, read as letters below U+2000 in that order
    // (the order with more of them), as in the scripts whose high byte is a
    // tab or a line end (09 Devanagari and Bengali, 0A Gurmukhi and
    // Gujarati, 0D Malayalam and Sinhala), which hold no byte is_control
    // counts, and either some unit is a line end (a NUL beside a line end,
    // as no text in UTF-8 or Latin-1 holds but a stray one) or more units
    // hold a byte of no word than read as no letter. Else null.
    char const* low_letters_form() const
    {
        auto const reads = [this](Order const& order) {
            std::size_t const rest = units_ - order.line_ends;
            return order.low_letters * 2 > rest && (order.line_ends != 0 || order.no_text > rest - order.letters);
        };
        return form(reads(little_), reads(big_), little_.low_letters >= big_.low_letters);
    }

    // "UTF-16LE" or "UTF-16BE" when the file is whole units, more than half
    // of which, line ends aside, are letters of any script (CJK, Hangul,
    // ...) in that order, more of which hold a byte of no word than read as
    // no letter, and `little` or `big` allows the order; of two, the one
    // with more letters, then with more letters in the block of the letter
    // before them (read in the wrong order, CJK and Hangul turn into letters
    // of scattered blocks), `either` telling whether they are even (a
    // single CJK letter may read as a Hangul one). Else null.
    char const* letters_form(bool little, bool big, bool& either) const
    {
        auto const reads = [this](Order const& order) {
            std::size_t const rest = units_ - order.line_ends;
            return order.letters * 2 > rest && order.no_text > rest - order.letters;
        };
        bool const little_reads = little && reads(little_);
        bool const big_reads = big && reads(big_);
        either = little_reads && big_reads && little_.letters == big_.letters && little_.same_block == big_.same_block;
        bool const little_first =
            little_.letters != big_.letters ? little_.letters > big_.letters : little_.same_block >= big_.same_block;
        return form(little_reads, big_reads, little_first);
    }

private:
    struct Order {
        std::size_t line_ends = 0;              // U+000A and U+000D
        std::size_t no_text = 0;                // units, line ends aside, with a byte of no word
        std::size_t letters = 0;                // of any script, a pair of surrogates as two
        std::size_t low_letters = 0;            // below U+2000
        std::size_t same_block = 0;             // letters in the block of the letter before them
        UBlockCode block = UBLOCK_INVALID_CODE; // of the last letter
        std::uint32_t high = 0;                 // a high surrogate waiting for a low one

        void count(std::uint32_t unit, bool word_bytes)
        {
            std::uint32_t const high_surrogate = high;
            high = 0;
            if (unit == '\n' || unit == '\r') {
                ++line_ends;
                return;
            }
            no_text += word_bytes ? 0 : 1;
            if (high_surrogate != 0 && U16_IS_TRAIL(unit)) {
                if (letter(static_cast<UChar32>(U16_GET_SUPPLEMENTARY(high_surrogate, unit)))) {
                    letters += 2;
                }
            } else if (U16_IS_LEAD(unit)) {
                high = unit;
            } else if (letter(static_cast<UChar32>(unit))) {
                ++letters;
                low_letters += unit < 0x2000 ? 1 : 0;
            }
        }

        bool letter(UChar32 code_point)
        {
            if ((U_GET_GC_MASK(code_point) & (U_GC_L_MASK | U_GC_M_MASK)) == 0) {
                return false;
            }
            UBlockCode const of = ublock_getCode(code_point);
            same_block += of == block ? 1 : 0;
            block = of;
            return true;
        }
    };

    // The order that reads so, `little_first` telling which when both do.
    char const* form(bool little, bool big, bool little_first) const
    {
        if (pending_ || units_ == 0) {
            return nullptr;
        }
        if (little && (!big || little_first)) {
            return "UTF-16LE";
        }
        return big ? "UTF-16BE" : nullptr;
    }

    std::size_t units_ = 0;
    Order little_;
    Order big_;
    unsigned char first_ = 0; // of the unit being read
    bool pending_ = false;
};

// What is wrong with the encoding of a list, or nothing; `latin1` tells
// whether its entries are read converted from Latin-1 (a list that may be in
// Latin-1 and is not wholly UTF-8). Every entry is read as UTF-8: a list in
// another encoding (Latin-1, as older lists were) would lose each entry with
// a letter outside ASCII unseen, and its language would be told by its
// remaining words alone. A list in UTF-16 or UTF-32 is named as such, with
// the command for it, also one that may be in Latin-1: converted as Latin-1
// it would turn into UTF-8 that passes, every letter followed or preceded by
// a NUL, and read as it is its ASCII letters pass as one-letter words.
std::string encoding_fault(LidList const& list, bool& latin1)
{
    std::string const& file = list.file;
    latin1 = false;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file);
    }
    std::string line;
    std::size_t entries = 0;
    std::size_t faulty = 0;
    std::size_t first = 0;
    // UTF-16 and UTF-32 show in a byte-order mark or in where their control
    // bytes stand: also a list of one word without a line feed shows so. A
    // NUL or another control byte elsewhere is a stray one in a list in
    // UTF-8 or Latin-1, read as earlier builds did (it ends a word, as any
    // control character). In UTF-32 every fourth byte is NUL (the top byte
    // of a code point) and most of the ones beside them (any letter below
    // U+10000). In UTF-16 the line feeds tell the byte order: 0A 00 at an
    // even offset (little-endian) or 00 0A with the NUL at an even offset
    // (big-endian), when most line feeds are so (a letter whose unit holds a
    // 0A byte, U+010A as 0A 01, makes a line feed of neither kind) and most
    // lines hold more that no UTF-8 or Latin-1 text holds (a word of UTF-8
    // or Latin-1 that a NUL ends before its line feed, or begins after one,
    // makes such a line feed too); else the high bytes of the letters do,
    // in a file of whole units most of which hold a control byte at odd
    // offsets (little-endian) or at even ones: a NUL for a Latin letter, 01
    // to 1F for a Greek, Cyrillic, Hebrew or Arabic one. Else, unless the
    // list is UTF-8 with a character outside ASCII (no UTF-16 below U+2000
    // is, and little of CJK or Hangul: the bytes of a unit above U+007F
    // seldom make UTF-8) or ASCII text of lines, with a line feed and no
    // control byte, NUL or other (UTF-16 below U+2000 with a line end
    // holds a NUL beside it; such lines read as a word of Gurmukhi or
    // Gujarati without one, "-\n-\n" as U+0A2D twice, "!\n?\n" as U+0A21
    // and its vowel sign U+0A3F, but are read as UTF-8, of no word where
    // they hold none; a word with a control byte, ਜ U+0A1C as 1C 0A, is
    // named still), its two-byte units tell where most of them read as
    // letters in one byte order while its bytes read as no text
    // (Utf16Reading): letters below U+2000 (whose high byte may be a tab or
    // a line end), or letters of any script where the list has no line feed
    // or most of them are UTF-16 ones of that order (a list in UTF-8 or
    // Latin-1 has line feeds of one byte).
    std::string mark;
    Utf16Reading reading;
    bool either_order = false; // the units read as letters in both byte orders alike
    bool ascii = true;
    std::size_t line_feeds = 0;
    std::size_t little_endian = 0;
    std::size_t big_endian = 0;
    // Lines ending in a line feed that hold, beside the NUL of a line feed
    // of UTF-16 of that order, what no UTF-8 or Latin-1 text holds.
    std::size_t little_endian_lines = 0;
    std::size_t big_endian_lines = 0;
    std::size_t nuls[4] = {};     // NUL bytes by their offset modulo 4
    std::size_t controls[2] = {}; // control bytes by their offset modulo 2
    std::size_t offset = 0;       // of the line in the file
    std::size_t size = 0;         // of the file
    while (std::getline(in, line)) {
        if (entries == 0) {
            if (line.compare(0, 4, std::string("\xFF\xFE\0\0", 4)) == 0 ||
                line.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0) {
                mark = "UTF-32";
            } else if (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0) {
                mark = "UTF-16";
            }
        } else if (offset % 2 == 1 && !line.empty() && line.front() == '\0') {
            ++little_endian; // the line feed before the line was 0A 00
        }
        bool const line_feed = !in.eof();
        bool const utf8 = nox::string::unicode::is_utf8(line);
        // Not UTF-8, and not Latin-1 text either: a byte 80-9F outside
        // UTF-8 is a control character in Latin-1.
        bool foreign = false;
        std::size_t line_controls = 0;
        for (std::size_t at = 0; at < line.size(); ++at) {
            auto const byte = static_cast<unsigned char>(line[at]);
            reading.add(byte);
            ascii = ascii && byte < 0x80;
            if (byte == 0) {
                ++nuls[(offset + at) % 4];
            }
            if (is_control(byte)) {
                ++controls[(offset + at) % 2];
                ++line_controls;
            } else if (!utf8 && byte >= 0x80 && byte < 0xA0) {
                foreign = true;
            }
        }
        if (line_feed) {
            reading.add('\n');
            bool const nul_before = !line.empty() && line.back() == '\0';
            bool const nul_after_previous = entries != 0 && !line.empty() && line.front() == '\0';
            little_endian_lines += foreign || line_controls > (nul_after_previous ? 1 : 0) ? 1 : 0;
            big_endian_lines += foreign || line_controls > (nul_before ? 1 : 0) ? 1 : 0;
        }
        size = offset + line.size() + (line_feed ? 1 : 0);
        if (line_feed) {
            ++line_feeds;
            if (size % 2 == 0 && !line.empty() && line.back() == '\0') {
                ++big_endian; // the line feed was 00 0A, its NUL at an even offset
            }
            offset = size;
        }
        ++entries;
        if (!utf8 && faulty++ == 0) {
            first = entries;
        }
    }
    std::size_t const units = size / 4; // of UTF-32
    auto const utf32 = [&](std::size_t top, std::size_t beside) {
        return size % 4 == 0 && units != 0 && nuls[top] == units && nuls[beside] * 2 > units;
    };
    std::string form = mark; // iconv reads the byte order from the mark and drops it
    char const* why = " (it starts with a byte-order mark)";
    if (form.empty()) {
        why = " (it holds NUL bytes)";
        bool const little = little_endian * 2 > line_feeds && little_endian_lines * 2 > line_feeds;
        bool const big = big_endian * 2 > line_feeds && big_endian_lines * 2 > line_feeds;
        if (utf32(3, 2)) {
            form = "UTF-32LE";
        } else if (utf32(0, 1)) {
            form = "UTF-32BE";
        } else if (little || big) {
            form = little ? "UTF-16LE" : "UTF-16BE";
            why = " (its line feeds hold NUL bytes)";
        } else if (std::size_t const odd = controls[1], even = controls[0];
                   size % 2 == 0 && std::max(odd, even) * 2 > size / 2) {
            form = odd >= even ? "UTF-16LE" : "UTF-16BE";
            std::size_t const high_nuls = odd >= even ? nuls[1] + nuls[3] : nuls[0] + nuls[2];
            if (high_nuls * 2 <= size / 2) {
                why = " (every other byte of it is a control character)";
            }
        } else if (faulty != 0 || (ascii && (line_feeds == 0 || controls[0] + controls[1] != 0))) {
            if (char const* const low = reading.low_letters_form(); low != nullptr) {
                form = low;
                why = " (most of its two-byte units read as letters below U+2000 in that byte order)";
            } else if (char const* const letters =
                           reading.letters_form(line_feeds == 0 || little_endian * 2 > line_feeds,
                                                line_feeds == 0 || big_endian * 2 > line_feeds, either_order);
                       letters != nullptr) {
                form = letters;
                why = either_order      ? " (its two-byte units read as letters in either byte order)"
                      : line_feeds == 0 ? " (most of its two-byte units read as letters in that byte order)"
                                        : " (its line feeds hold NUL bytes and most of its two-byte units read as "
                                          "letters in that byte order)";
            }
        }
    }
    std::string const convert = shell_word(file) + " > " + shell_word(file + ".utf8");
    if (either_order) {
        return file + ": the list is in UTF-16LE or UTF-16BE" + why +
               ", not UTF-8; convert it to UTF-8 from the one it is in and use the converted one in its place: iconv "
               "-f UTF-16LE -t UTF-8 " +
               convert + " or iconv -f UTF-16BE -t UTF-8 " + convert;
    }
    if (!form.empty()) {
        return file + ": the list is in " + form + why +
               ", not UTF-8; convert it to UTF-8 and use the converted one in its place: iconv -f " + form +
               " -t UTF-8 " + convert;
    }
    if (faulty == 0) {
        return {};
    }
    if (list.latin1) {
        latin1 = true;
        return {};
    }
    return file + ": " + std::to_string(faulty) + " of " + std::to_string(entries) +
           " entries are not UTF-8 (the first on line " + std::to_string(first) +
           "); convert the list to UTF-8 and use the converted one in its place, e.g. for a Latin-1 list: iconv -f "
           "ISO-8859-1 -t UTF-8 " +
           convert;
}

std::size_t code_point_count(std::string const& word)
{
    return static_cast<std::size_t>(std::count_if(
        word.begin(), word.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

// FNV-1a over the word's bytes: a scrambled order that depends on the words
// alone, so that every standard library makes the same network.
std::uint64_t word_hash(std::string const& word)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (char const byte : word) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
    }
    return hash;
}

// The KEEP shortest words of the list; among words of one length the choice
// is by hash (then by the word), so that it takes no alphabetical slice.
std::vector<std::string> shortest_words(std::string const& file, bool latin1, std::size_t keep)
{
    std::vector<std::string> words;
    read_words(file, latin1, [&](std::string&& word) { words.push_back(std::move(word)); });
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    if (words.size() > keep) {
        auto const shorter = [](std::string const& a, std::string const& b) {
            std::size_t const la = code_point_count(a);
            std::size_t const lb = code_point_count(b);
            if (la != lb) {
                return la < lb;
            }
            std::uint64_t const ha = word_hash(a);
            std::uint64_t const hb = word_hash(b);
            return ha != hb ? ha < hb : a < b;
        };
        std::nth_element(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(keep), words.end(), shorter);
        words.resize(keep);
    }
    return words;
}

// The word with its first code point upper-cased, or empty when that is an
// ASCII letter or has no other case.
std::string capitalised(std::string const& word)
{
    UChar32 first = 0;
    std::int32_t at = 0;
    U8_NEXT(word.data(), at, static_cast<std::int32_t>(word.size()), first);
    if (first < 0x80 || !u_islower(first)) {
        return {};
    }
    UChar32 const upper = u_toupper(first);
    if (upper == first) {
        return {};
    }
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, upper, error);
    if (error) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length)) + word.substr(static_cast<std::size_t>(at));
}

// The identifier looks up the last word of a text with the code point that
// follows it when that closes the text ("...le marché." as "marché."): every
// word also answers with a sentence end or a white space after it. A state
// that ends words (its "EPS" arcs write the answers) gets an arc for each
// such code point to a state with the same answers; states with equal
// answers share that state.
void add_text_ends(nox::afst::Network& network)
{
    fst::SymbolTable inputs(*network.InputSymbols());
    std::int64_t const eps_input = inputs.Find("EPS");
    std::vector<std::int64_t> ends;
    for (char const* end : {".", "!", "?", " ", "\n"}) {
        ends.push_back(inputs.AddSymbol(end));
    }
    using Answers = std::vector<std::pair<int, int>>; // output label, target
    std::map<Answers, int> answer_states;
    int const states = network.NumStates();
    for (int state = 0; state < states; ++state) {
        Answers answers;
        for (fst::ArcIterator<nox::afst::Network> arcs(network, state); !arcs.Done(); arcs.Next()) {
            if (arcs.Value().ilabel == eps_input) {
                answers.emplace_back(arcs.Value().olabel, arcs.Value().nextstate);
            }
        }
        if (answers.empty()) {
            continue;
        }
        std::sort(answers.begin(), answers.end());
        auto found = answer_states.find(answers);
        if (found == answer_states.end()) {
            int const made = network.AddState();
            for (auto const& [output, target] : answers) {
                network.AddArc(made,
                               fst::StdArc(static_cast<int>(eps_input), output, fst::TropicalWeight::One(), target));
            }
            found = answer_states.emplace(answers, made).first;
        }
        for (std::int64_t const end : ends) {
            network.AddArc(state, fst::StdArc(static_cast<int>(end), 0, fst::TropicalWeight::One(), found->second));
        }
    }
    fst::ArcSort(&network, fst::ILabelCompare<fst::StdArc>());
    network.SetInputSymbols(&inputs);
}

} // namespace

std::vector<std::string> lid_words(std::string const& entry)
{
    std::vector<std::string> words;
    cut_entry(entry, [&](std::string&& word) { words.push_back(std::move(word)); });
    return words;
}

nox::afst::Network make_lid_network(std::vector<LidList> const& lists, std::size_t keep, LidCounts& counts)
{
    if (lists.size() > 32) {
        throw std::runtime_error("at most 32 languages");
    }
    // Every list is checked before any is read for words: each one to
    // convert is named at once.
    std::string faults;
    std::vector<bool> latin1(lists.size());
    for (std::size_t l = 0; l < lists.size(); ++l) {
        bool read_as_latin1 = false;
        if (std::string const fault = encoding_fault(lists[l], read_as_latin1); !fault.empty()) {
            faults += (faults.empty() ? "" : "\n") + fault;
        }
        latin1[l] = read_as_latin1;
    }
    if (!faults.empty()) {
        throw std::runtime_error(faults);
    }
    // Word -> the languages whose list keeps it / knows it (bit sets).
    std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> words;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        std::vector<std::string> kept = shortest_words(lists[l].file, latin1[l], keep);
        if (kept.empty()) {
            // The language would be missing from the network without a word.
            throw std::runtime_error(lists[l].file + ": no word for " + lists[l].code +
                                     " (the list is empty, or no entry holds a word the identifier looks up)");
        }
        for (std::string& word : kept) {
            std::string upper = capitalised(word);
            words[std::move(word)].first |= 1u << l;
            if (!upper.empty()) {
                words[std::move(upper)].first |= 1u << l;
            }
        }
    }
    for (std::size_t l = 0; l < lists.size(); ++l) {
        read_words(lists[l].file, latin1[l], [&](std::string&& word) {
            auto const found = words.find(word);
            if (found != words.end()) {
                found->second.second |= 1u << l;
            }
            std::string const upper = capitalised(word);
            if (!upper.empty()) {
                auto const capital = words.find(upper);
                if (capital != words.end()) {
                    capital->second.second |= 1u << l;
                }
            }
        });
    }
    std::vector<std::pair<std::string, std::uint32_t>> sorted;
    sorted.reserve(words.size());
    for (auto& [word, sets] : words) {
        sorted.emplace_back(word, sets.first | sets.second);
    }
    words.clear();
    std::sort(sorted.begin(), sorted.end());
    NetworkMaker maker;
    counts = LidCounts{};
    counts.words = sorted.size();
    for (auto const& [word, known] : sorted) {
        for (std::size_t l = 0; l < lists.size(); ++l) {
            if ((known & (1u << l)) != 0) {
                maker.add_entry(word, lists[l].code + std::to_string(lid_score(__builtin_popcount(known))));
                ++counts.answers;
            }
        }
    }
    nox::afst::Network network = maker.finish(false);
    add_text_ends(network);
    return network;
}

int lid_score(int languages)
{
    return static_cast<int>(std::lround(1000.0 / (static_cast<double>(languages) * languages)));
}

} // namespace tools
