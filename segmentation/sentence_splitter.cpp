/*
 * Supplies the building blocks for cutting UTF-8 text into sentences. Predicates classify single
 * code points, and the two condition templates then look at the characters around a mark to decide
 * whether a sentence ends there, answering with a position or with `text_end` for "no end". Once
 * an end is known, `create_sentence_obj` turns the span into a `Sentence`, has it tokenised and
 * moves the caller's positions on. The predicates and conditions keep no state; only
 * `create_sentence_obj` changes the blackboard.
 */
#include "segmentation/sentence_splitter.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/character_class.hpp"
#include "foundation/environment.hpp"
#include "foundation/regex_cache.hpp"
#include "foundation/unicode.hpp"
#include "segmentation/tokenizer.hpp"

#include <unicode/uchar.h>

namespace nox {

namespace unicode = string::unicode;

int const max_field_size = system::get_environment_int("VELMOR_MAX_FIELD_SIZE", 60);
int const max_value_size = system::get_environment_int("VELMOR_MAX_VALUE_SIZE", 80);

char const* const header_prefix_pattern_nr = "(:?[0-9]{1,2}[a-z]?[.)]){1,4}";
char const* const header_prefix_pattern_letters = "(:?[a-z][1-9]?[.)]){1,4}";

// Joins the alternatives into one group: "1.2." matches as two numbered parts, "a)" as a lettered
// one, "IV." as Roman and "##" as a Markdown heading. "1.2" is no whole match, because each
// numbered part needs its own closing '.' or ')'.
std::string get_header_prefix()
{
    return std::string("(:?") + header_prefix_pattern_nr + "|" + header_prefix_pattern_letters + "|" +
           "[XIVxiv]{1,5}[.)]" + "|" + "#{1,6}" + ")";
}

Regex const header_prefix_pattern = qel_regex(get_header_prefix());

bool end_of_sentence(std::uint32_t c)
{
    return c == '.' || c == '!' || c == '?' || c == 0x2026;
}

bool end_of_sentence_QE(std::uint32_t c)
{
    return c == '!' || c == '?';
}

bool end_of_sentence_crfl(std::uint32_t c, bool newline)
{
    return c == '.' && newline;
}

bool is_ellipsis(std::uint32_t c)
{
    return c == 0x2026;
}

bool abbrev_allowed_abbrev(std::uint32_t c)
{
    // The two case tests leave out letters without case, such as CJK ideographs, which
    // `abbrev_end` accepts through `u_isalnum`.
    auto const cp = static_cast<UChar32>(c);
    return u_islower(cp) || u_isupper(cp) || u_isdigit(cp) || c == '-' || c == '.' || c == '/' || c == ':' || c == '@';
}

bool abbrev_end(std::uint32_t c)
{
    return c == '.' || c == '@' || c == '/' || u_isalnum(static_cast<UChar32>(c));
}

bool abbrev_begin(std::uint32_t c)
{
    return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

bool has_internet_sym(std::uint32_t c)
{
    return c == '@' || c == '/';
}

bool has_dots(std::uint32_t c)
{
    return c == '.';
}

bool is_bullet_point(std::uint32_t c)
{
    return c == '*' || c == '+' || c == '-';
}

bool token_delimiter(std::uint32_t c)
{
    return string::withespace(c) || string::is_punct(c) || c == '!' || c == 0xA1 || c == 0xBF;
}

bool header_end(std::uint32_t c)
{
    return c == ')' || !(string::withespace(c) || string::is_punct(c));
}

namespace {

// The code point at `p`, 0 at the end.
std::uint32_t char_at(char const* p, char const* end)
{
    return p == end ? 0 : unicode::next_char(p, end);
}

// Compares bytes, which is enough for ASCII arguments: no byte of a multi-byte UTF-8 character is
// below 0x80. A `b` of '\0' means there is no second character to look for.
bool holds(char const* begin, char const* end, char a, char b = '\0')
{
    for (char const* p = begin; p < end; ++p) {
        if (*p == a || (b != '\0' && *p == b)) {
            return true;
        }
    }
    return false;
}

bool is_space_byte(char c)
{
    // The cast keeps bytes from 0x80 up from turning negative where `char` is signed, which would
    // let them pass the ASCII test.
    auto const byte = static_cast<unsigned char>(c);
    return byte < 0x80 && string::is_whitespace(byte);
}

} // namespace

template <typename It>
It sentence_begin_condition(It last_mark, It after_marks, It next_begin, It text_end, bool newline)
{
    if (after_marks == text_end) {
        return text_end;
    }
    std::uint32_t const b = char_at(last_mark, text_end);
    std::uint32_t const c = char_at(next_begin, text_end);
    // White space is not required after '!' or '?', so the next character alone decides.
    if (b == '!' || b == '?') {
        return string::sentence_begin(c) || c == '!' || c == '?' ? after_marks : text_end;
    }
    if (b == '.' && newline) {
        return after_marks;
    }
    if (string::is_quote(c)) {
        return text_end;
    }
    // With no white space after the marks, `next_begin` equals `after_marks`, so the character
    // before it is the mark itself and the sentence goes on.
    bool const space_before = string::is_whitespace(unicode::prev_char(next_begin, last_mark));
    return space_before && string::sentence_begin(c) ? after_marks : text_end;
}

template <typename It>
It in_abbrev_sentence_begin_condition(It after_dot, It word_begin, It word_end, It next_begin, It text_end,
                                      bool newline)
{
    // The candidate must not be empty, as its last character picks the branch below. The order of
    // the tests matters: a following ':' overrules even a line feed.
    std::uint32_t const b = unicode::prev_char(word_end, word_begin);
    std::uint32_t const c = char_at(next_begin, text_end);
    std::uint32_t const f = char_at(after_dot, text_end);
    if (c == ':' && b == '.') {
        return text_end;
    }
    if (b == '!' || b == '?') {
        return u_isupper(static_cast<UChar32>(c)) ? word_end : text_end;
    }
    if (b == '.' && newline) {
        return word_end;
    }
    // A candidate such as "3.14" ends in a digit, so its '.' ends nothing.
    if (u_isdigit(static_cast<UChar32>(b)) || b == 0xB0) {
        return text_end;
    }
    if (string::is_quote(c)) {
        return text_end;
    }
    if (b == '.' || b == 0x2026) {
        bool const space_before = string::is_whitespace(unicode::prev_char(next_begin, word_begin));
        return space_before && string::sentence_begin(c) ? word_end : text_end;
    }
    if (!u_isupper(static_cast<UChar32>(f))) {
        return c == 0xA1 || c == 0xBF ? word_end : text_end;
    }
    if (holds(word_begin, word_end, '@', '/') || holds(after_dot, word_end, '.')) {
        return text_end;
    }
    return after_dot;
}

template <typename It>
std::pair<bool, It> find_end_of_header(It begin, It text_end)
{
    It it = begin;
    int count = 0;
    while (it != text_end) {
        It const at = it;
        std::uint32_t const c = unicode::next(it, text_end);
        ++count;
        if (c == '\n' || c == '\r') {
            return {true, at};
        }
        // An early '.' belongs to the numbering: in "1. Scope of work. More" the one at character
        // 2 is passed over and the one at 17 ends the heading.
        if (c == '.' && count >= 7) {
            if (it == text_end) {
                break;
            }
            It const after_dot = it;
            std::uint32_t const following = unicode::next(it, text_end);
            if (following == '\n' || following == '\r' || following == ' ') {
                return {true, after_dot};
            }
        }
        if (count >= 101) {
            return {false, text_end};
        }
    }
    return {true, text_end};
}

template <typename It>
void create_sentence_obj(Blackboard& blackboard, It& sentence_begin, It& cursor, It const& text_begin,
                         It const& text_end)
{
    It end = cursor;
    // Trimming happens only when the cursor stands on white space; at the text end the span is
    // kept as it is.
    if (end != text_end && is_space_byte(*end)) {
        // White-space bytes are single ASCII bytes: stepping back byte-wise
        // never lands inside a character.
        while (end > sentence_begin && is_space_byte(end[-1])) {
            --end;
        }
    }
    if (sentence_begin < end) {
        auto const begin_offset = static_cast<std::uint32_t>(sentence_begin - text_begin);
        auto const end_offset = static_cast<std::uint32_t>(end - text_begin);
        auto* const sentence = new Sentence(begin_offset, end_offset);
        AnnotationCollection& document = *blackboard.annotations;
        // The sentence is already in the document list while `tokenize` runs, so both failure
        // paths must unlink it before deleting it, or the list would keep a dangling pointer.
        document.push_back(sentence);
        bool made = false;
        try {
            made = tokenize(blackboard, sentence_begin, end);
        } catch (...) {
            document.unlink(sentence);
            delete sentence;
            throw;
        }
        if (made) {
            blackboard.sentence_index.emplace_back(sentence->begin, SentenceInfo(sentence));
        } else {
            document.unlink(sentence);
            delete sentence;
        }
    }
    // The skip starts from the cursor, not the trimmed end, and runs even when no sentence was
    // made. For "Hi.  Next" with the cursor at 3, the sentence is [0, 3) and both positions move
    // to 5.
    It next = cursor;
    while (next != text_end) {
        It after = next;
        if (!string::is_whitespace(unicode::next(after, text_end))) {
            break;
        }
        next = after;
    }
    cursor = next;
    sentence_begin = next;
}

// The template bodies are visible only in this source file, so other files can link only against
// these `char const*` versions; another iterator type needs its own instantiation here.
template char const* sentence_begin_condition(char const*, char const*, char const*, char const*, bool);
template char const* in_abbrev_sentence_begin_condition(char const*, char const*, char const*, char const*, char const*,
                                                        bool);
template std::pair<bool, char const*> find_end_of_header(char const*, char const*);
template void create_sentence_obj(Blackboard&, char const*&, char const*&, char const* const&, char const* const&);

} // namespace nox
