#pragma once
// The forward walk of a rule-based break iterator over its own compiled
// tables: the state table, character categories and rule statuses of the
// rules' binary form (ICU's data format 6), walked as ICU's iterator walks
// them, so that every boundary and rule status is the iterator's. ICU's
// iterator reads the text through its generic text interface and files each
// boundary in a cache; the tokenizer asks for every boundary of a sentence in
// order, which this walk answers from the UTF-16 units and a table of the
// ASCII characters' categories.

#include <unicode/utf16.h>
#include <unicode/uversion.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct UCPTrie;

U_NAMESPACE_BEGIN
class RuleBasedBreakIterator;
U_NAMESPACE_END

namespace nox {

class BreakTable {
public:
    // The walk of the rules' bytes, or null when they are not of the form it
    // reads (another format, rules with a look-ahead or a begin-of-text
    // condition, a table that does not hold together): ICU's iterator then
    // breaks every text.
    static std::unique_ptr<BreakTable const> open(std::uint8_t const* rules, std::size_t size);

    // Every rule status a segment can get from the rules' bytes (the largest
    // of each status group, as ICU's iterator answers), ascending; empty when
    // the bytes are not of the form read here.
    static std::vector<std::int32_t> rule_statuses(std::uint8_t const* rules, std::size_t size);

    BreakTable(BreakTable const&) = delete;
    BreakTable& operator=(BreakTable const&) = delete;
    ~BreakTable();

    // False when a character of the text has a category ICU breaks with its
    // dictionaries (Thai, Chinese, Japanese, ...): ICU's iterator must break
    // such a text.
    bool walks(char16_t const* text, std::int32_t length) const;

    // The end of the segment that starts at `begin` (< `length`) of a text
    // that walks(), and in `status` its rule status (the largest of the
    // statuses of its rule).
    std::int32_t next(char16_t const* text, std::int32_t length, std::int32_t begin, std::int32_t& status) const;

    // Whether the walk gives `iterator`'s boundaries and statuses over a
    // sample of the characters rules tell apart: the rules' form is ICU's
    // own and may change behind an unchanged format number, so a table that
    // disagrees is not used.
    bool agrees_with(icu::RuleBasedBreakIterator const& iterator) const;

private:
    // The layout of the rows and the states the walk knows by number.
    static constexpr std::uint32_t stop_state = 0;
    static constexpr std::uint32_t start_state = 1;
    static constexpr std::uint32_t end_of_text = 1; // the category of the end of the text
    static constexpr std::size_t row_fields = 3;
    static constexpr std::int64_t not_accepting = std::numeric_limits<std::int64_t>::min();

    BreakTable() = default;
    // The category of the code point at `at`, which moves past it.
    std::uint32_t category(char16_t const* text, std::int32_t length, std::int32_t& at) const;
    template <typename Unit>
    std::int32_t walk(Unit const* rows, char16_t const* text, std::int32_t length, std::int32_t begin,
                      std::int32_t& status) const;

    UCPTrie* trie_ = nullptr;
    // Rows of 8- or 16-bit units: accepting, look-ahead, tags, next states.
    void const* rows_ = nullptr;
    bool wide_ = true;
    std::size_t row_units_ = 0;
    std::uint32_t categories_ = 0;
    std::uint32_t dictionary_start_ = 0;
    // By state: the rule status where the state accepts, else not_accepting
    // (apart from the rows, which are far larger, so that the walk reads the
    // rows only for the next state).
    std::vector<std::int64_t> accepts_;
    std::int32_t no_status_ = 0; // of a segment no rule accepted
    std::uint16_t ascii_[128] = {};
};

// Inline: the tokenizer asks for every segment of a text, most of them a
// few ASCII units long, and a call per segment costs as much as its walk.
inline std::int32_t BreakTable::next(char16_t const* text, std::int32_t length, std::int32_t begin,
                                     std::int32_t& status) const
{
    return wide_ ? walk(static_cast<std::uint16_t const*>(rows_), text, length, begin, status)
                 : walk(static_cast<std::uint8_t const*>(rows_), text, length, begin, status);
}

template <typename Unit>
inline std::int32_t BreakTable::walk(Unit const* rows, char16_t const* text, std::int32_t length, std::int32_t begin,
                                     std::int32_t& status) const
{
    // Longest match: the walk goes on until the stop state (or past the end
    // of the text) and answers the last place where a state accepted.
    std::int32_t at = begin;
    std::int32_t result = begin;
    status = no_status_;
    std::uint32_t state = start_state;
    bool ended = false;
    for (;;) {
        std::uint32_t found = end_of_text;
        if (at < length) {
            char16_t const unit = text[at];
            if (unit < 128) {
                found = ascii_[unit];
                ++at;
            } else {
                found = category(text, length, at);
            }
        } else if (ended) {
            break;
        } else {
            ended = true;
        }
        state = rows[state * row_units_ + row_fields + found];
        if (std::int64_t const accepted = accepts_[state]; accepted != not_accepting) {
            result = at;
            status = static_cast<std::int32_t>(accepted);
        }
        if (state == stop_state) {
            break;
        }
    }
    if (result == begin) {
        // No rule matched: the segment is one character.
        U16_FWD_1(text, result, length);
        status = no_status_;
    }
    return result;
}

} // namespace nox
