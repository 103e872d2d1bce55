#pragma once
// The tables of a language's hidden-Markov part-of-speech model, read from its
// ".hmm" FILES store: rows "start-hmm", "emission-hmm" and "transmission-hmm"
// of tab-separated text lines whose last field is a probability.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nox::core::hmm {

using EmissionTable = std::unordered_map<std::string, float>;
using StartTable = std::unordered_map<std::uint32_t, float>;
// Keyed by detail::make_transition_id of the two tags' ids.
using TransitionTableResource = std::unordered_map<std::uint64_t, float>;

// The emission table by word, in flat arrays: a word is found with one probe
// of an open-addressing table (mostly one cache line), and its tags are
// compared by part-of-speech id. Tag ids name tags one to one, and a
// reading's id is that of its tag, so equal ids mean equal tags; a tag the
// part-of-speech table does not know (id 0) is compared by its text.
class WordEmissions {
public:
    struct Emission {
        std::uint32_t tag; // part-of-speech id of the tag, 0 when unknown
        float probability;
        std::uint32_t text;   // the tag's text in the table's text
        std::uint32_t length; // its length
    };
    struct Row {
        Emission const* begin = nullptr;
        Emission const* end = nullptr;
    };

    // The table of the "word^^Tag" keys of `emission` ("dummy" counts as a
    // word); keys without "^^" are left out.
    void build(EmissionTable const& emission);
    // The word's tags with their probability, in no order; none when the
    // model has no key of the word.
    Row find(std::string_view word) const;
    // The probability of `tag` (with its text `text`) in the row, or null.
    float const* probability(Row row, std::uint32_t tag, std::string_view text) const;
    bool empty() const { return words_ == 0; }
    // Number of words.
    std::size_t size() const { return words_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t word = 0;   // the word in text_
        std::uint32_t length = 0; // its length
        std::uint32_t first = 0;  // its first emission
        std::uint32_t count = 0;  // 0: a free slot
    };
    std::size_t slot_of(std::string_view word, std::uint64_t& hash) const;

    std::vector<Slot> slots_; // a power of two, at most half full
    std::vector<Emission> emissions_;
    std::string text_;
    std::size_t words_ = 0;
};

// The start and transition tables over a dense numbering of the tag ids they
// name, so that the tagger reads a probability with array look-ups instead of
// hashing. Tag ids are a group bit above bit 15 and a small number; an id of
// that form that no table names (and any other id) has number 0, whose row,
// column and start hold the unseen probability.
class DenseTables {
public:
    // Fills from the tables; stays empty when a table names an id of another
    // form (the tagger then reads the tables themselves).
    void build(StartTable const& start, TransitionTableResource const& transition, float unseen);
    bool empty() const { return size_ == 0; }
    // The dense number of a tag id.
    std::uint32_t number(std::uint32_t id) const
    {
        std::size_t const slot = slot_of(id);
        return slot < numbers_.size() ? numbers_[slot] : 0;
    }
    float start(std::uint32_t number) const { return start_[number]; }
    // The transitions from the tag of dense number `from`, by the dense
    // number of the next tag.
    float const* transitions_from(std::uint32_t from) const { return transitions_.data() + from * size_; }

private:
    // 0 for id 0, one slot per group bit and number below 64 after it, and
    // past the end for any other id.
    static std::size_t slot_of(std::uint32_t id)
    {
        std::uint32_t const group = id >> 16;
        std::uint32_t const number = id & 0xFFFF;
        if (group == 0 || (group & (group - 1)) != 0 || number >= 64) {
            return id == 0 ? 0 : slots;
        }
        return (static_cast<std::size_t>(__builtin_ctz(group)) + 1) * 64 + number;
    }
    static constexpr std::size_t slots = 17 * 64;

    std::vector<std::uint16_t> numbers_; // by slot_of
    std::vector<float> start_;           // by number
    std::vector<float> transitions_;     // by number of the first tag, then of the second
    std::size_t size_ = 0;
};

class Resource {
public:
    // "word^^Tag" (and "dummy^^Tag" for words without a key) to probability.
    EmissionTable emission;
    // The same table by word, made by load(): the tagger then looks a token
    // up once for all its readings, without building keys. A model filled
    // by hand leaves it empty and is looked up by key.
    WordEmissions emission_by_word;
    // Part-of-speech id to probability of starting a sentence.
    StartTable start;
    TransitionTableResource transition;
    // The probability of anything that is in no table.
    float unseen = 1e-13f;
    // start and transition by dense tag number, made by load(); a model
    // filled by hand leaves it empty and is looked up in the tables.
    DenseTables dense;
};

// The model in the FILES store at `path`. A missing or empty row raises
// nox::Exception ("Cannot find start resource in hmm file." and so on); a
// store that cannot be opened gives an empty model.
Resource load(std::string const& path);

// The model of load(), shared read-only with every language of the process
// that loads the same version of the file (see SharedFiles).
std::shared_ptr<Resource const> load_shared(std::string const& path);

namespace detail {

// Fill a table from a row's text. Lines without the tabs they need are
// skipped; the first line of a key counts.
void load_probalitity_table(StartTable& table, std::string_view data);
void load_emission_table(EmissionTable& table, std::string_view data);
void load_transition_table(TransitionTableResource& table, std::string_view data);

// The first id in the high 32 bits, the second in the low ones.
std::uint64_t make_transition_id(std::uint64_t first, std::uint64_t second);

} // namespace detail

} // namespace nox::core::hmm
