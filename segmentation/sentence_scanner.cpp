// The scanner of the engine's own sentence splitter (sentence_splitter.hpp):
// Analyzer::text_to_annotations_v2 (its options: splitter_options.hpp).
//
// The scanner reads the text once, character by character, over one copy of
// it (hyphen joining rewrites the copy, never the caller's text; the copy's
// byte offsets are the document's). Every look back stops at the sentence
// begin, and what a look back or ahead may repeat is remembered, so the work
// stays linear in the text.

#include "analysis/analyzer.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/character_class.hpp"
#include "foundation/unicode.hpp"
#include "lookup/language_module.hpp"
#include "segmentation/match_memo.hpp"
#include "segmentation/sentence_splitter.hpp"
#include "segmentation/sentence_tokenizer.hpp"
#include "segmentation/splitter_options.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace nox {

namespace {

namespace unicode = string::unicode;

char const* const resolve_hyphen_key = "resolve_hyphen";

// Sentences longer than these many bytes are cut: at white space, and in a
// run without white space.
constexpr std::ptrdiff_t white_space_cut = 1024;
constexpr std::ptrdiff_t word_cut = 2048;
// No text longer than this matches the heading-prefix pattern (four groups
// of ':', two digits, a letter and '.' or ')' are 20 bytes).
constexpr std::ptrdiff_t longest_header_prefix = 32;

bool is_line_break(char c)
{
    return c == '\n' || c == '\r';
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_ascii_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

// A letter of a word's rest, or a combining mark on one.
bool is_word_letter(std::uint32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// A character after a word's letters that belongs to the same word: a
// digit or other number, or a connector such as '_'.
bool continues_word(std::uint32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_N_MASK | U_GC_PC_MASK)) != 0;
}

bool is_space_byte(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte < 0x80 && string::is_whitespace(byte);
}

// The abbreviation expression's answers, kept by each thread for every
// document it splits.
MatchMemo& abbreviation_memo()
{
    thread_local MatchMemo memo;
    return memo;
}

struct SplitSettings {
    int line_limit;
    bool resolve_hyphen;
    Regex const& abbreviations;
};

class Scanner {
public:
    Scanner(Blackboard& blackboard, std::string& copy, SplitSettings const& settings)
        : blackboard_(blackboard), copy_(copy), begin_(copy.data()), end_(copy.data() + copy.size()),
          settings_(settings)
    {}

    void run()
    {
        sentence_begin_ = begin_;
        while (sentence_begin_ != end_) {
            char const* after = sentence_begin_;
            if (!string::is_whitespace(unicode::next(after, end_))) {
                break;
            }
            sentence_begin_ = after;
        }
        mark_ = sentence_begin_;
        line_begin_ = begin_;
        char const* p = sentence_begin_;
        while (p < end_) {
            char const* q = p;
            std::uint32_t const c = unicode::next(q, end_);
            step(c, p, q);
            if (pending_ != nullptr && q != end_) {
                make_sentence();
                mark_ = q;
            }
            p = q;
        }
        if (sentence_begin_ != end_) {
            pending_ = end_;
            make_sentence();
        }
    }

private:
    void make_sentence()
    {
        char const* const text_begin = begin_;
        char const* const text_end = end_;
        create_sentence_obj(blackboard_, sentence_begin_, pending_, text_begin, text_end);
        pending_ = nullptr;
        line_breaks_ = 0;
    }

    std::ptrdiff_t from_sentence_begin(char const* q) const { return q - sentence_begin_; }

    std::string::const_iterator at(char const* p) const
    {
        return copy_.cbegin() + (p - static_cast<char const*>(begin_));
    }

    bool whole_match(Regex const& regex, char const* first, char const* last) const
    {
        return regex.regex_match(at(first), at(last));
    }

    bool is_header_prefix(char const* first, char const* last) const
    {
        return last - first <= longest_header_prefix && whole_match(header_prefix_pattern, first, last);
    }

    void queue_span(char const* first, char const* last, std::uint32_t kind)
    {
        blackboard_.marked_spans.push(
            MarkedSpan{static_cast<std::uint32_t>(first - begin_), static_cast<std::uint32_t>(last - begin_), kind});
    }

    // The first position at or after `p` that is not white space, and
    // whether a line feed lies before it.
    char const* next_non_space(char const* p, bool& newline) const
    {
        newline = false;
        while (p != end_) {
            char const* after = p;
            std::uint32_t const c = unicode::next(after, end_);
            if (!string::is_whitespace(c)) {
                break;
            }
            newline = newline || c == '\n';
            p = after;
        }
        return p;
    }

    // The first ICU space at or after `p`, or null at the text end. The
    // answer is remembered: a run without space is read once.
    char const* next_icu_space(char const* p)
    {
        if (space_search_ == nullptr || p < space_search_ || p > space_) {
            char const* at = p;
            while (at != end_) {
                char const* after = at;
                if (string::withespace(unicode::next(after, end_))) {
                    break;
                }
                at = after;
            }
            space_search_ = p;
            space_ = at;
        }
        return space_ == end_ ? nullptr : space_;
    }

    // The first position at or after `p` that is no ICU space (the text
    // end for none), remembered like next_icu_space.
    char const* next_visible(char const* p)
    {
        if (visible_search_ == nullptr || p < visible_search_ || p > visible_) {
            char const* at = p;
            while (at != end_) {
                char const* after = at;
                if (!string::withespace(unicode::next(after, end_))) {
                    break;
                }
                at = after;
            }
            visible_search_ = p;
            visible_ = at;
        }
        return visible_;
    }

    void step(std::uint32_t c, char const*& p, char const*& q)
    {
        if (c == '\n' || c == '\r') {
            line_break(p, q);
        } else if (string::is_whitespace(c)) {
            white_space(p, q);
        } else if (c == '.') {
            dot(p, q);
        } else if (c == ')') {
            closing_parenthesis(q);
        } else if (c == '?' || c == '!' || c == 0xBF || c == 0xA1) {
            question_or_exclamation(p, q);
        } else if (c == '`' && end_ - q >= 3 && q[0] == '`' && q[1] == '`') {
            code_block_ = !code_block_;
            q += 2;
        } else if (c == '#' && p == sentence_begin_) {
            markdown_heading(p, q);
        } else if (c == ':' && from_sentence_begin(q) <= max_field_size && q != end_ &&
                   (*q == ' ' || is_line_break(*q))) {
            field_line(q);
        } else if (string::is_punct(c)) {
            if (c == 0x2026) {
                bool newline = false;
                char const* const next = next_non_space(q, newline);
                end_if(sentence_begin_condition(p, q, next, end_, newline));
            }
            mark_ = q;
        } else if (from_sentence_begin(q) > word_cut) {
            cut_after_word(q);
        }
    }

    void end_if(char const* decision)
    {
        if (decision != end_) {
            pending_ = decision;
        }
    }

    // The sentence ends at the first ICU space at or after `q`, where
    // scanning goes on; at `q` when the text ends first.
    void cut_after_word(char const*& q)
    {
        if (char const* const space = next_icu_space(q)) {
            q = space;
        }
        pending_ = q;
    }

    void white_space(char const* p, char const*& q)
    {
        mark_ = q;
        if (from_sentence_begin(q) <= white_space_cut) {
            return;
        }
        char const* line = p;
        while (line > sentence_begin_ && !is_line_break(line[-1])) {
            --line;
        }
        if (line > sentence_begin_ && q - line <= white_space_cut - 1) {
            pending_ = line;
            return;
        }
        cut_after_word(q);
    }

    void line_break(char const* p, char const*& q)
    {
        if (settings_.resolve_hyphen) {
            if (char* const dash = joinable_hyphen(p); dash != nullptr && join_hyphenated_word(dash, q)) {
                return;
            }
        }
        int line_feeds = 0;
        char const* run = q;
        while (run != end_ && is_line_break(*run)) {
            line_feeds += *run == '\n' ? 1 : 0;
            ++run;
        }
        char const* const line_begin = line_begin_;
        q = run;
        mark_ = run;
        line_begin_ = run;
        if (code_block_ || line_feeds > 0 || line_breaks_ >= settings_.line_limit) {
            pending_ = p;
            return;
        }
        char const* const next = next_visible(q);
        if (next != end_ && is_bullet_point(static_cast<unsigned char>(*next)) && end_ - next > 1 && next[1] != *next) {
            pending_ = p;
            return;
        }
        if (q - line_begin > 1) {
            ++line_breaks_;
        }
    }

    // The '-' that ends the line at `p` when it is the last byte before `p`
    // that is not white space, not at the text begin, not doubled, and
    // attached to a word: a letter or digit right before it, or the end of a
    // word joined before in this sentence ("extra-\nordi-\nnary").
    char* joinable_hyphen(char const* p)
    {
        char const* last = p;
        bool known = space_run_from_ != nullptr && space_run_from_ <= p;
        for (char const* at = space_run_from_; known && at < p; ++at) {
            known = is_space_byte(*at);
        }
        if (known) {
            last = space_run_begin_ > sentence_begin_ ? space_run_begin_ : sentence_begin_;
        } else {
            while (last > sentence_begin_ && is_space_byte(last[-1])) {
                --last;
            }
        }
        // The white space before `p` starts at `last`: a later line break
        // after more white space only adds to it.
        space_run_from_ = p;
        space_run_begin_ = last;
        if (last == sentence_begin_ || last[-1] != '-') {
            return nullptr;
        }
        char const* const dash = last - 1;
        if (dash == begin_ || dash[-1] == '-') {
            return nullptr;
        }
        if (joined_word_ending_at(dash) == nullptr &&
            !u_isalnum(static_cast<UChar32>(unicode::prev_char(dash, begin_)))) {
            return nullptr;
        }
        return begin_ + (dash - begin_);
    }

    // The word joined before in this sentence whose rest ends at `at` in the
    // document, or null.
    JoinedWord* joined_word_ending_at(char const* at)
    {
        std::queue<JoinedWord>& joined = blackboard_.joined_words;
        if (joined.empty()) {
            return nullptr;
        }
        JoinedWord& last = joined.back();
        bool const in_sentence = begin_ + last.dash >= sentence_begin_;
        return in_sentence && begin_ + last.end == at ? &last : nullptr;
    }

    // Joins "hyphen-\nated" when the continuation starts in lower case and
    // its word is made of letters (a word with digits stays whole): the
    // letters of the continuation move back over the '-' and the line break
    // (to the end of the word joined before, when the '-' ends one), the
    // freed bytes become spaces, and scanning resumes at the '-' (false,
    // nothing changed, otherwise). What follows the letters stays in
    // place; the tokenizer maps the joined word back to the document
    // through the record queued here.
    bool join_hyphenated_word(char* dash, char const*& q)
    {
        char const* s = dash + 1;
        for (int blanks = 0; blanks < 6 && s != end_ && is_blank(*s); ++blanks) {
            ++s;
        }
        if (s == end_) {
            return false;
        }
        unicode::next(s, end_); // the line break
        int count = 1;
        while (s != end_ && is_line_break(*s)) {
            if (*s == '\n') {
                if (count >= 3) {
                    break;
                }
                ++count;
            }
            ++s;
        }
        if (s == end_ || !is_ascii_lower(*s)) {
            return false;
        }
        char const* letters_end = s;
        while (letters_end != end_) {
            char const* after = letters_end;
            std::uint32_t const c = unicode::next(after, end_);
            if (!is_word_letter(c)) {
                // A word that goes on in digits or joined by '_' ("cb402e9d",
                // "foo_bar") is no broken word: it is not cut in two.
                if (continues_word(c)) {
                    return false;
                }
                break;
            }
            letters_end = after;
        }
        JoinedWord* const before = joined_word_ending_at(dash);
        char* const to = before != nullptr ? begin_ + before->joined_end : dash;
        auto const length = static_cast<std::size_t>(letters_end - s);
        std::memmove(to, s, length);
        // What lies between the word joined before and the '-' is white space
        // already: only what follows is cleared, so a long chain stays linear.
        char* const cleared = std::max(to + length, dash);
        std::memset(cleared, ' ', static_cast<std::size_t>(letters_end - cleared));
        auto const joined_end = static_cast<std::uint32_t>(to + length - begin_);
        auto const end = static_cast<std::uint32_t>(letters_end - begin_);
        if (before != nullptr) {
            before->joined_end = joined_end;
            before->end = end;
        } else {
            blackboard_.joined_words.push(JoinedWord{static_cast<std::uint32_t>(dash - begin_), joined_end, end});
        }
        // Scanning goes on at the '-': before it lie only letters and the
        // white space scanned already.
        q = dash;
        if (mark_ > to) {
            mark_ = to;
        }
        // The bytes after the '-' changed: nothing remembered about them holds.
        known_run_begin_ = known_run_end_ = nullptr;
        line_feed_search_ = nullptr;
        field_line_start_ = nullptr;
        space_search_ = nullptr;
        visible_search_ = nullptr;
        space_run_from_ = nullptr;
        return true;
    }

    // The start of the run of characters allowed in an abbreviation that ends
    // with the '.' at `p`; never before the sentence begin.
    char const* abbreviation_run_begin(char const* p, char const* q)
    {
        char const* first = p;
        while (first > sentence_begin_) {
            if (first == known_run_end_) {
                first = known_run_begin_ > sentence_begin_ ? known_run_begin_ : sentence_begin_;
                break;
            }
            char const* const previous = unicode::decrement(first, sentence_begin_);
            if (previous == first) {
                break;
            }
            char const* after = previous;
            if (!abbrev_allowed_abbrev(unicode::next(after, first))) {
                break;
            }
            first = previous;
        }
        known_run_begin_ = first;
        known_run_end_ = q;
        return first;
    }

    void dot(char const* p, char const*& q)
    {
        char const* const candidate_begin = abbreviation_run_begin(p, q);
        char const* candidate_end = q;
        while (candidate_end != end_) {
            if (from_sentence_begin(candidate_end) > word_cut) {
                // A run of abbreviation characters ("1.2.1.2. ...") ends its
                // sentence where a run of letters would.
                pending_ = q = candidate_end;
                return;
            }
            char const* after = candidate_end;
            if (!abbrev_end(unicode::next(after, end_))) {
                break;
            }
            candidate_end = after;
        }
        while (line_begin_ != end_ && abbrev_begin(static_cast<unsigned char>(*line_begin_))) {
            ++line_begin_;
        }
        bool newline = false;
        if (candidate_end - candidate_begin <= 1) {
            char const* const next = next_non_space(q, newline);
            end_if(in_abbrev_sentence_begin_condition(q, mark_, q, next, end_, newline));
            mark_ = q;
            return;
        }
        bool const abbreviation = abbreviation_memo().whole_match(
            settings_.abbreviations,
            std::string_view(candidate_begin, static_cast<std::size_t>(candidate_end - candidate_begin)));
        if (candidate_begin == line_begin_ && is_header_prefix(candidate_begin, candidate_end)) {
            pending_ = candidate_begin;
            queue_span(candidate_begin, candidate_end, span_header_prefix | (abbreviation ? span_abbreviation : 0u));
            q = mark_ = candidate_end;
            return;
        }
        if (abbreviation) {
            queue_span(candidate_begin, candidate_end, span_abbreviation);
            abbreviation_end_ = candidate_end;
            q = mark_ = candidate_end;
            return;
        }
        char const* const next = next_non_space(candidate_end, newline);
        if (numbered_item(candidate_begin, candidate_end, next)) {
            // "Open the tap. 2. Close the valve.": the item number opens the
            // next sentence instead of closing this one.
            pending_ = candidate_begin;
            q = mark_ = candidate_end;
            return;
        }
        if (!item_label(candidate_begin, candidate_end)) {
            end_if(in_abbrev_sentence_begin_condition(q, candidate_begin, candidate_end, next, end_, newline));
        }
        q = candidate_end;
    }

    // The last character before `p` that is not a space or tab, when spaces or
    // tabs separate it from `p` on the same line and it lies in the sentence;
    // null otherwise.
    char const* previous_visible(char const* p) const
    {
        char const* before = p;
        while (before > sentence_begin_ && is_blank(before[-1])) {
            --before;
        }
        return before == p || before == sentence_begin_ ? nullptr : before - 1;
    }

    // [first, last) is an item number of one or two digits and its '.' inside
    // a line, after the end of a sentence (a closing '"' or ')' may follow
    // it), a colon or a dash ("things: 1. They", "attractive? 2. Is"), and a
    // capitalised word follows it. A '.' that closes an abbreviation ("Dec.
    // 3. The") does not count.
    bool numbered_item(char const* first, char const* last, char const* next) const
    {
        auto const digits = last - first - 1;
        if (digits < 1 || digits > 2 || last[-1] != '.' || next == last || next == end_ ||
            !string::sentence_begin(unicode::next_char(next, end_))) {
            return false;
        }
        for (char const* p = first; p + 1 < last; ++p) {
            if (*p < '0' || *p > '9') {
                return false;
            }
        }
        char const* before = previous_visible(first);
        if (before != nullptr && (*before == '"' || *before == ')') && before > sentence_begin_) {
            --before; // a quotation or a parenthesis closed after the mark
            if (*before != '.' && *before != '?' && *before != '!') {
                return false;
            }
        }
        if (before == nullptr || before + 1 == abbreviation_end_) {
            return false;
        }
        return *before == '.' || *before == '?' || *before == '!' || *before == ':' || *before == '-';
    }

    // [first, last) is a single capital letter and its '.' that opens the
    // sentence or follows a colon: a label as in "Q. How old are you? A.
    // Oral.", which never ends the sentence.
    bool item_label(char const* first, char const* last) const
    {
        if (last - first != 2 || first[0] < 'A' || first[0] > 'Z' || first[1] != '.') {
            return false;
        }
        if (first == sentence_begin_) {
            return true;
        }
        char const* const before = previous_visible(first);
        return before != nullptr && *before == ':';
    }

    void closing_parenthesis(char const*& q)
    {
        if (q != end_ && is_line_break(*q) && end_ - q > 1 && u_isupper(static_cast<UChar32>(char_after(q + 1)))) {
            pending_ = q;
            return;
        }
        char const* word = mark_;
        if (word != end_ && is_line_break(*word)) {
            while (word != end_ && (is_line_break(*word) || is_blank(*word))) {
                ++word;
            }
        }
        if (word != sentence_begin_ || word >= q || !is_header_prefix(word, q)) {
            return;
        }
        auto const [found, header_end] = find_end_of_header(static_cast<char const*>(word), end_);
        if (!found) {
            return;
        }
        queue_span(word, q, span_header_prefix);
        pending_ = header_end;
        q = header_end;
    }

    std::uint32_t char_after(char const* p) const { return p == end_ ? 0 : unicode::next_char(p, end_); }

    void question_or_exclamation(char const*& p, char const*& q)
    {
        char const* last = p;
        while (q != end_) {
            char const* after = q;
            if (!end_of_sentence(unicode::next(after, end_))) {
                break;
            }
            last = q;
            q = after;
        }
        p = last;
        bool newline = false;
        char const* const next = next_non_space(q, newline);
        end_if(sentence_begin_condition(p, q, next, end_, newline));
        mark_ = q;
    }

    // '#' at the sentence begin: a Markdown heading when its run of '#' is
    // indented by at most three blanks on its line.
    void markdown_heading(char const* p, char const*& q)
    {
        // A run longer than any heading prefix is none: it is not read on.
        char const* run_end = q;
        while (run_end != end_) {
            if (run_end - p > longest_header_prefix) {
                run_end = nullptr;
                break;
            }
            char const* after = run_end;
            if (string::withespace(unicode::next(after, end_))) {
                break;
            }
            run_end = after;
        }
        // The indentation is looked at on the line itself, at most four
        // bytes back.
        char const* indent = p;
        while (indent > begin_ && p - indent < 4 && is_blank(indent[-1])) {
            --indent;
        }
        bool const line_start = indent == begin_ || is_line_break(indent[-1]);
        if (!line_start || p - indent > 3 || run_end == nullptr || !is_header_prefix(p, run_end)) {
            return;
        }
        q = run_end;
        auto const [found, header_end] = find_end_of_header(static_cast<char const*>(run_end), end_);
        if (!found) {
            return;
        }
        queue_span(p, run_end, span_header_prefix);
        pending_ = header_end;
        q = header_end;
    }

    // "Field: value" followed by a line that looks like another field or
    // starts in upper case: the next line break ends the sentence.
    void field_line(char const* q)
    {
        char const* value = q;
        while (value != end_ && is_blank(*value)) {
            ++value;
        }
        if (value == end_ || *value == '\n' || max_value_size <= 1) {
            return;
        }
        // r - value < max_value_size: the line feed lies before this.
        char const* const limit = end_ - value > max_value_size - 1 ? value + (max_value_size - 1) : end_;
        if (line_feed_search_ == nullptr || line_feed_search_ > q || line_feed_ < q) {
            auto const* found = static_cast<char const*>(std::memchr(q, '\n', static_cast<std::size_t>(end_ - q)));
            line_feed_ = found == nullptr ? end_ : found;
            line_feed_search_ = q;
        }
        char const* const line_feed = line_feed_;
        if (line_feed >= limit) {
            return;
        }
        char const* const next_line = line_feed + 1;
        if (next_line == end_) {
            return;
        }
        if (next_line != field_line_start_) {
            field_line_start_ = next_line;
            field_line_result_ = looks_like_field(next_line);
        }
        if (field_line_result_) {
            line_breaks_ = settings_.line_limit;
        }
    }

    // The line holds a ':' or its first character that is not a blank is
    // upper case.
    bool looks_like_field(char const* line) const
    {
        char const* first = line;
        while (first != end_ && is_blank(*first)) {
            ++first;
        }
        if (first != end_ && *first != '\n' && u_isupper(static_cast<UChar32>(unicode::next_char(first, end_)))) {
            return true;
        }
        for (char const* p = line; p != end_; ++p) {
            if (*p == ':') {
                return true;
            }
            if (*p == '\n') {
                break;
            }
        }
        return false;
    }

    Blackboard& blackboard_;
    std::string& copy_;
    char* const begin_;
    char const* const end_;
    SplitSettings const settings_;

    char const* sentence_begin_ = nullptr;
    char const* pending_ = nullptr;
    char const* mark_ = nullptr;
    char const* line_begin_ = nullptr;
    int line_breaks_ = 0;
    bool code_block_ = false;

    // Remembered look-backs and look-aheads: the last abbreviation run
    // [known_run_begin_, known_run_end_), the first line feed at or after
    // line_feed_search_ (the text end for none), and the verdict on the line
    // after a field.
    char const* known_run_begin_ = nullptr;
    char const* known_run_end_ = nullptr;
    // The end of the last abbreviation.
    char const* abbreviation_end_ = nullptr;
    char const* line_feed_ = nullptr;
    char const* line_feed_search_ = nullptr;
    char const* field_line_start_ = nullptr;
    bool field_line_result_ = false;
    // The first ICU space at or after space_search_ (the text end for none).
    char const* space_ = nullptr;
    char const* space_search_ = nullptr;
    // The first position at or after visible_search_ that is no ICU space.
    char const* visible_ = nullptr;
    char const* visible_search_ = nullptr;
    // The white-space bytes before space_run_from_ begin at space_run_begin_.
    char const* space_run_from_ = nullptr;
    char const* space_run_begin_ = nullptr;
};

} // namespace

void Analyzer::text_to_annotations_v2(Blackboard& blackboard, char const* text, unsigned long length) const
{
    int const line_limit = sentence_line_limit(get_sentyziser_option(blackboard));
    bool const resolve_hyphen = options == nullptr || options->get_bool(resolve_hyphen_key, true);
    if (text == nullptr || length == 0) {
        return;
    }
    AnnotationCollection& document = *blackboard.annotations;
    Annotation* const last_before = document.tail;
    std::size_t const indexed_before = blackboard.sentence_index.size();
    std::string copy(text, length);
    try {
        Scanner scanner(blackboard, copy, SplitSettings{line_limit, resolve_hyphen, blackboard.abbreviations});
        scanner.run();
    } catch (...) {
        // No partial result: what this call added goes again.
        while (document.tail != last_before) {
            Annotation* const added = document.tail;
            document.unlink(added);
            delete added;
        }
        blackboard.sentence_index.resize(indexed_before);
        blackboard.marked_spans = {};
        blackboard.joined_words = {};
        throw;
    }
    // The joins hold for this text's copy only.
    blackboard.joined_words = {};
}

} // namespace nox
