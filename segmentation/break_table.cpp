/*
 * Checks compiled break rules and builds the table that the header's next() walks. open() checks
 * the section offsets, every state row and every status index up front, because the walk indexes
 * rows and statuses without bounds checks. The table borrows the caller's rule bytes, so they must
 * outlive it. A caller passes a text to walks() first and to next() only if that answers true.
 * agrees_with() compares the finished table with a live iterator, and rule_statuses() needs no
 * table at all.
 */
#include "segmentation/break_table.hpp"

#include <unicode/rbbi.h>
#include <unicode/ucptrie.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace nox {

namespace {

// The layout of the rules' binary form, format 6 (ICU 68 and later).
struct DataHeader {
    std::uint32_t magic; // 0xB1A0
    std::uint8_t format_version[4];
    std::uint32_t length;
    std::uint32_t category_count;
    // Section offsets count bytes from the start of the rules, and lengths are in bytes too.
    std::uint32_t forward_table;
    std::uint32_t forward_table_length;
    std::uint32_t reverse_table;
    std::uint32_t reverse_table_length;
    std::uint32_t trie;
    std::uint32_t trie_length;
    std::uint32_t rule_source;
    std::uint32_t rule_source_length;
    std::uint32_t status_table;
    std::uint32_t status_table_length;
    std::uint32_t reserved[6];
};
struct TableHeader {
    std::uint32_t state_count;
    std::uint32_t row_length; // bytes
    std::uint32_t dictionary_start;
    std::uint32_t look_ahead_results;
    std::uint32_t flags;
};
// Both headers are copied straight out of the bytes, so padding would shift their fields: 20
// fields of 4 bytes make 80.
static_assert(sizeof(DataHeader) == 80 && sizeof(TableHeader) == 20);

constexpr std::uint32_t data_magic = 0xB1A0;
constexpr std::uint32_t accepting = 1;
constexpr std::uint32_t eight_bit_rows = 4; // a table flag

// Subtracts instead of adding offset and length, so a huge value cannot wrap round. With size 100,
// offset 90 and length 20, 20 > 10 gives false.
bool within(std::size_t offset, std::size_t length, std::size_t size)
{
    return offset <= size && length <= size - offset;
}

// The status table holds groups of a count followed by that many values in
// ascending order; a segment gets its group's largest. False when the group
// at `at` does not fit in the table's `count` values.
bool group_status(std::int32_t const* statuses, std::size_t count, std::size_t at, std::int32_t& status)
{
    // In {1, 0, 2, 100, 200} the group at 2 has count 2, below the 3 values left, so its status is
    // the value at 2 + 2, which is 200. A table cut to four values fails, as 2 is not below 2.
    if (at >= count || statuses[at] < 1 || static_cast<std::size_t>(statuses[at]) >= count - at) {
        return false;
    }
    status = statuses[at + static_cast<std::size_t>(statuses[at])];
    return true;
}

} // namespace

std::unique_ptr<BreakTable const> BreakTable::open(std::uint8_t const* rules, std::size_t size)
{
    // The status table and wide rows are read in place through typed pointers, so the base must be
    // aligned as well as the offsets checked below.
    if (rules == nullptr || size < sizeof(DataHeader) || reinterpret_cast<std::uintptr_t>(rules) % 4 != 0) {
        return nullptr;
    }
    DataHeader header;
    std::memcpy(&header, rules, sizeof header);
    if (header.magic != data_magic || header.format_version[0] != 6 || header.length > size ||
        header.category_count <= 3 || header.category_count > 0xFFFF) {
        return nullptr;
    }
    // From here the sections must fit the length the header declares; bytes after it are ignored.
    size = header.length;
    // The minimum lengths leave room for a table header, so the subtraction of its size below
    // cannot wrap, and for one status group of a count and a value.
    if (!within(header.forward_table, header.forward_table_length, size) ||
        header.forward_table_length < sizeof(TableHeader) || header.forward_table % 4 != 0 ||
        !within(header.trie, header.trie_length, size) ||
        !within(header.status_table, header.status_table_length, size) || header.status_table % 4 != 0 ||
        header.status_table_length < 2 * sizeof(std::int32_t)) {
        return nullptr;
    }
    TableHeader table;
    std::memcpy(&table, rules + header.forward_table, sizeof table);
    // With 40 categories a row has 3 + 40 = 43 units: 43 bytes when narrow, 86 when wide.
    std::size_t const row_units = row_fields + header.category_count;
    // Rows of 8 or 16 bits, without look-ahead or begin-of-text rules: the
    // walk below is ICU's for those.
    bool const wide = (table.flags & eight_bit_rows) == 0;
    std::size_t const unit = wide ? 2 : 1;
    // Dividing the space by the row length avoids an overflowing product. The row length is known
    // to be non-zero by then, since it equals the computed one. For 880 bytes and rows of 86, (880
    // - 20) / 86 allows 10 states.
    if ((table.flags & ~eight_bit_rows) != 0 || table.look_ahead_results != 0 || table.row_length != unit * row_units ||
        table.state_count <= start_state ||
        table.state_count > (header.forward_table_length - sizeof table) / table.row_length) {
        return nullptr;
    }
    std::uint8_t const* const rows = rules + header.forward_table + sizeof table;
    auto const* const statuses = reinterpret_cast<std::int32_t const*>(rules + header.status_table);
    std::size_t const status_count = header.status_table_length / sizeof(std::int32_t);
    std::unique_ptr<BreakTable> made(new BreakTable());
    // The first group gives the status of a segment that no rule accepted.
    if (!group_status(statuses, status_count, 0, made->no_status_)) {
        return nullptr;
    }
    // The index counts row units, not bytes, so one formula serves both widths.
    auto field = [&](std::size_t state, std::size_t at) -> std::uint32_t {
        std::size_t const index = state * row_units + at;
        return wide ? reinterpret_cast<std::uint16_t const*>(rows)[index] : rows[index];
    };
    made->accepts_.resize(table.state_count);
    for (std::size_t state = 0; state < table.state_count; ++state) {
        std::int32_t status = 0;
        // The third field is an index into the status table and must name a whole group even in
        // states that do not accept.
        if (field(state, 0) > accepting || field(state, 1) != 0 ||
            !group_status(statuses, status_count, field(state, 2), status)) {
            return nullptr;
        }
        // The marker lies outside the 32-bit range, so no real status can be taken for it.
        made->accepts_[state] = field(state, 0) == accepting ? status : not_accepting;
        for (std::size_t category = 0; category < header.category_count; ++category) {
            // The walk uses the next state as an index into both the rows and accepts_, so one out
            // of range refuses the whole table.
            if (field(state, row_fields + category) >= table.state_count) {
                return nullptr;
            }
        }
    }
    UErrorCode error = U_ZERO_ERROR;
    // The trie object is allocated, but its data stays in the rules' bytes.
    made->trie_ = ucptrie_openFromBinary(UCPTRIE_TYPE_ANY, UCPTRIE_VALUE_BITS_ANY, rules + header.trie,
                                         static_cast<std::int32_t>(header.trie_length), nullptr, &error);
    if (U_FAILURE(error) || made->trie_ == nullptr) {
        return nullptr;
    }
    made->rows_ = rows;
    made->wide_ = wide;
    made->row_units_ = row_units;
    made->categories_ = header.category_count;
    made->dictionary_start_ = table.dictionary_start;
    // walks() skips ASCII without looking up categories, so an ASCII character in a dictionary
    // category must refuse the table here. The cast below keeps the value, as categories are under
    // 0xFFFF.
    for (char16_t unit = 0; unit < 128; ++unit) {
        std::uint32_t const category = ucptrie_get(made->trie_, unit);
        if (category >= header.category_count || category >= table.dictionary_start) {
            return nullptr;
        }
        made->ascii_[unit] = static_cast<std::uint16_t>(category);
    }
    return made;
}

std::vector<std::int32_t> BreakTable::rule_statuses(std::uint8_t const* rules, std::size_t size)
{
    std::vector<std::int32_t> found;
    if (rules == nullptr || size < sizeof(DataHeader) || reinterpret_cast<std::uintptr_t>(rules) % 4 != 0) {
        return found;
    }
    DataHeader header;
    std::memcpy(&header, rules, sizeof header);
    if (header.magic != data_magic || header.format_version[0] != 6 || header.length > size ||
        !within(header.status_table, header.status_table_length, header.length) || header.status_table % 4 != 0) {
        return found;
    }
    auto const* const statuses = reinterpret_cast<std::int32_t const*>(rules + header.status_table);
    std::size_t const count = header.status_table_length / sizeof(std::int32_t);
    // The step is taken only after group_status() has accepted the group, so it moves on by at
    // least 2 and never past count. {1, 0, 2, 100, 200, 0} is read at 0, 2 and 5 and gives 0 and
    // 200.
    for (std::size_t at = 0; at < count; at += static_cast<std::size_t>(statuses[at]) + 1) {
        if (at != 0 && statuses[at] == 0) {
            // The table is padded with zeros to a multiple of 8 bytes: no
            // group has a count of 0.
            if (std::any_of(statuses + at, statuses + count, [](std::int32_t value) { return value != 0; })) {
                return {};
            }
            break;
        }
        std::int32_t status = 0;
        if (!group_status(statuses, count, at, status)) {
            return {};
        }
        found.push_back(status);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

BreakTable::~BreakTable()
{
    // Frees only the trie object; rows_ is borrowed. When open() gives up early, trie_ can still
    // be null here.
    ucptrie_close(trie_);
}

std::uint32_t BreakTable::category(char16_t const* text, std::int32_t length, std::int32_t& at) const
{
    char16_t const unit = text[at];
    if (unit < 128) {
        ++at;
        return ascii_[unit];
    }
    UChar32 c = 0;
    // Moves `at` by two units for a surrogate pair, else by one; a lone surrogate is looked up as
    // its own code point.
    U16_NEXT(text, at, length, c);
    return ucptrie_get(trie_, c);
}

bool BreakTable::walks(char16_t const* text, std::int32_t length) const
{
    std::int32_t at = 0;
    while (at < length) {
        // ASCII four units at a time.
        if (length - at >= 4) {
            std::uint64_t units = 0;
            // Copied because the text need not be aligned to 8 bytes. The mask is the same for
            // each 16-bit unit, so byte order does not matter: 0x0061 leaves 0, 0x00E9 leaves
            // 0x80.
            std::memcpy(&units, text + at, sizeof units);
            if ((units & 0xFF80FF80FF80FF80u) == 0) {
                at += 4;
                continue;
            }
        }
        if (text[at] < 128) {
            ++at;
            continue;
        }
        std::uint32_t const found = category(text, length, at);
        // open() checks only the ASCII categories, so this second bound is what keeps the walk's
        // row index in range for other characters.
        if (found >= dictionary_start_ || found >= categories_) {
            return false;
        }
    }
    return true;
}

bool BreakTable::agrees_with(icu::RuleBasedBreakIterator const& iterator) const
{
    // Words, numbers, the mail, web, hyphen, decimal and abbreviation shapes,
    // quotes and apostrophes, marks, white space of every kind, other
    // scripts, characters outside the basic plane (paired and lone
    // surrogates) and long runs.
    static char const sample[] =
        "Mr. O'Neil's e-mail: john.doe+x@example.co.uk; see http://www.example.org/a?b=1&c, www.x.org/y. "
        "3.14 1,000,000.50 50% 12kg \u20AC12.50 $5 10:30 U.S.A. e.g. etc. ... well-known -- \u2013 \u2014 "
        "\u2026 don\u2019t \u2018q\u2019 \u201Cq\u201D \"q\" (a) [b] {c} <d> #tag @who ~3 C++ x=y a_b "
        "caf\u00E9 cafe\u0301 \u0301x \u00ADsoft a\u00A0b\u2009c\r\n\n\t\u2028\u2029\u0085 "
        "\u0396\u03B5\u1FE6 \u041F\u0440\u0438\u0432\u0435\u0442 \u05E9\u05DC\u05D5\u05DD "
        "\u05D0\"\u05D1 \u0627\u0644\u0633\u0644\u0627\u0645 \u0915\u093F\u0924\u093E\u092C "
        "\u0387\U0001D49C\U0001D49Cx \U0001F600\u200D\U0001F600 \U0001F44D\U0001F3FD "
        "\U0001F1E9\U0001F1EA \uFF0C\uFF21\uFF11 \uFB01 \u2115 \u00BD 1st 2nd abc123 123abc "
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...... end";
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(sample);
    // The lone surrogates are added as units, since UTF-8 cannot carry them; their neighbours keep
    // them from pairing.
    text.append(static_cast<char16_t>(0xD800)).append(u"x ").append(static_cast<char16_t>(0xDC00)).append(u"y.");
    char16_t const* const units = text.getBuffer();
    std::int32_t const length = text.length();
    // next() may be called only on a text that walks().
    if (!walks(units, length)) {
        return false;
    }
    // Works on a clone, so the caller's iterator keeps its text and position.
    std::unique_ptr<icu::RuleBasedBreakIterator> theirs(iterator.clone());
    if (theirs == nullptr) {
        return false;
    }
    theirs->setText(text);
    theirs->first();
    std::int32_t status = 0;
    for (std::int32_t at = 0; at < length;) {
        // next() moves at least one character on, so the loop ends.
        at = next(units, length, at, status);
        if (theirs->next() != at || theirs->getRuleStatus() != status) {
            return false;
        }
    }
    // The iterator must also have no boundary left once the walk reaches the end.
    return theirs->next() == icu::BreakIterator::DONE;
}

} // namespace nox
