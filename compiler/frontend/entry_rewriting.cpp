/*
 * Moves the spaces around optional and repeated groups of a lexicon entry into those groups, and
 * replaces its any-token words. replace_special_entries drives the work: it splits the entry,
 * replaces the any-token words, measures each group word with get_closure and
 * is_multicharacter_token, edits it and joins the words again. A list of flags parallel to the
 * words records which of them are still followed by a space. The scanners advance a shared
 * position that can end one past the text after an unclosed "{", so loops test it with "<".
 */
#include "compiler/frontend/entry_rewriting.hpp"

#include "compiler/driver/lexicon_entry_text.hpp"
#include "compiler/driver/recording.hpp"
#include "foundation/string_utils.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace nox::compiler::parser::action {

namespace {

constexpr long any_token_code = 16;
constexpr std::size_t none = std::string::npos;

// Finds the "]" that closes a bracket expression. The next "]" after a
// position only moves forward as the scanners do, so one search result is
// reused until they pass it: every scan stays linear, however many unclosed
// "[" the text holds.
class CloseBracketFinder {
public:
    CloseBracketFinder(std::string const& text, std::size_t end) : text_(text), end_(std::min(end, text.size())) {}

    // The first "]" in [from, end), or `none`.
    std::size_t next(std::size_t from)
    {
        // The cached "]" is still the first one as long as `from` has not passed it, and a failed
        // search stays failed. Both hold only if callers never go back to an earlier position.
        if (known_ && (found_ == none || found_ >= from)) {
            return found_;
        }
        known_ = true;
        found_ = none;
        if (from < end_) {
            void const* hit = std::memchr(text_.data() + from, ']', end_ - from);
            if (hit != nullptr) {
                found_ = static_cast<std::size_t>(static_cast<char const*>(hit) - text_.data());
            }
        }
        return found_;
    }

    // Where a bracket expression opened at `open` ends (one past its "]"),
    // or `none` when it has no "]" or that "]" is escaped.
    std::size_t expression_end(std::size_t open)
    {
        // `close` is at least open + 1, so reading the byte before it stays inside the text. On
        // `none` the callers step over the "[" alone and scan what follows as ordinary characters.
        std::size_t const close = next(open + 1);
        if (close == none || text_[close - 1] == '\\') {
            return none;
        }
        return close + 1;
    }

private:
    std::string const& text_;
    std::size_t end_;
    std::size_t found_ = none;
    bool known_ = false;
};

// Expects `position` on the opening "(". Parentheses inside a bracket expression do not count: in
// "([)])+" the group ends at the second ")".
void skip_group(std::string const& text, std::size_t& position, std::size_t end, CloseBracketFinder& brackets)
{
    std::int64_t depth = 0;
    while (position < end) {
        char const c = text[position];
        if (c == '(') {
            ++depth;
            ++position;
        } else if (c == '[') {
            std::size_t const after = brackets.expression_end(position);
            position = after == none ? position + 1 : after;
        } else if (c == ')') {
            if (--depth == 0) {
                process_capture(text, position, end);
                return;
            }
            ++position;
        } else {
            ++position;
        }
    }
    position = end;
}

// Only ever sets `warn`, so the caller must clear it first. "x<>y" becomes "x(.)+y".
std::string any_token_replaced(std::string word, bool& warn)
{
    if (word == "<>") {
        return "(.)+";
    }
    if (word == "(.)*") {
        warn = true;
        return "(.)+";
    }
    nox::string::replace_all(word, "<>", "(.)+");
    return word;
}

std::string joined(std::vector<std::string> const& words, std::vector<char> const& separated)
{
    std::size_t size = 0;
    for (auto const& word : words) {
        size += word.size() + 1;
    }
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += words[i];
        if (separated[i] != 0) {
            text += ' ';
        }
    }
    return text;
}

// The entry with only its any-token words replaced (no warning).
std::string any_tokens_only(std::string const& entry)
{
    // Starts again from the untouched entry, which drops any spaces already moved into groups. The
    // warnings were given by the first pass, so they are not repeated here.
    auto words = split_lexicon_entry(entry);
    bool ignored = false;
    for (auto& word : words) {
        word = any_token_replaced(std::move(word), ignored);
    }
    std::vector<char> separated(words.size(), 1);
    separated.back() = 0;
    return joined(words, separated);
}

enum class Variant { a, b, c };

// Chooses where the space can go. In "(red)?" it fits inside the existing parentheses (a). In
// "(.)+" it would then be demanded after every repeated character, so the whole word is wrapped
// instead: "((.)+ )" (b). In "(red|blue)?" it would belong to the last alternative only, so an
// inner group keeps the alternatives together: "((red|blue) )?" (c).
Variant variant_of(WordAnalysis const& analysis)
{
    if (analysis.groups > 1) {
        return Variant::a;
    }
    if (analysis.longest == 1) {
        return Variant::b;
    }
    return analysis.alternation ? Variant::c : Variant::a;
}

// The group takes the space after it: "(big)?" -> "(big )?".
void take_space_after(std::string& word, Variant variant, WordAnalysis const& analysis, std::size_t last_close,
                      std::size_t closure_start)
{
    switch (variant) {
    case Variant::a:
        word.insert(last_close, 1, ' ');
        break;
    case Variant::b:
        word.insert(0, 1, '(');
        word += " )";
        break;
    case Variant::c:
        // The rear insertion comes first: closure_start was measured on the unchanged word, and a
        // "(" at the front would shift it by one.
        word.insert(analysis.longest == 0 ? word.size() : closure_start, " )");
        word.insert(0, 1, '(');
        break;
    }
}

// The group takes the space before it: "(jr)?" -> "( jr)?".
void take_space_before(std::string& word, Variant variant, WordAnalysis const& analysis, std::size_t closure_start)
{
    switch (variant) {
    case Variant::a:
        word.insert(1, 1, ' ');
        break;
    case Variant::b:
        word.insert(0, "( ");
        word += ')';
        break;
    case Variant::c:
        word.insert(analysis.longest == 0 ? word.size() : closure_start, 1, ')');
        word.insert(0, "( ");
        break;
    }
}

} // namespace

void replace_special_entries(std::string& entry, int line)
{
    if (is_raw_lexicon_entry(entry)) {
        return;
    }
    // Only group words and any-token words change; every other entry splits
    // and joins back to itself.
    if (entry.find('(') == none && entry.find("<>") == none) {
        return;
    }
    auto words = split_lexicon_entry(entry);
    std::vector<char> separated(words.size(), 1);
    separated.back() = 0;
    // Runs before the loop so that a replaced word is treated as a repeated group as well: "big <>
    // car" becomes "big (.)+ car" and then "big ((.)+ )car".
    replace_any_token_entries(words, line);

    enum State { after_other, took_space_after, took_space_before };
    State state = after_other;
    for (std::size_t i = 0; words.size() > 1 && i < words.size(); ++i) {
        std::string& word = words[i];
        if (word.empty() || word.front() != '(') {
            state = after_other;
            continue;
        }
        std::size_t const last_close = word.rfind(')');
        if (last_close == none) {
            entry = any_tokens_only(entry);
            return;
        }
        auto const [closure_start, closure_end] = get_closure(word, last_close);
        // The word stays as it is when it has no closure, when text follows the closure as in
        // "(a)?b", or when a "{" is unclosed, which get_closure reports as an end beyond the word.
        if (closure_start == closure_end || closure_end != word.size()) {
            continue;
        }
        WordAnalysis const analysis = is_multicharacter_token(word);
        if (!analysis.single) {
            entry = any_tokens_only(entry);
            return;
        }
        Variant const variant = variant_of(analysis);
        if (i + 1 < words.size()) {
            separated[i] = 0;
            take_space_after(word, variant, analysis, last_close, closure_start);
            // The last word has no space after it and takes the one before, unless the preceding
            // group already holds that space: "a (b c)? (d e)?" becomes "a (b c )?(d e)?". The
            // index i - 1 is valid because the loop needs at least two words.
            state = took_space_after;
        } else if (state != took_space_after) {
            separated[i - 1] = 0;
            take_space_before(word, variant, analysis, closure_start);
            state = took_space_before;
        }
    }
    entry = joined(words, separated);
}

// A "(" opens a group only at the start of a word, so "(a b)? c" gives "(a b)?" and "c", while
// "x(a b)" splits at its space. Two spaces in a row give an empty word, which lets the join
// restore them.
std::vector<std::string> split_lexicon_entry(std::string const& entry)
{
    std::vector<std::string> words;
    CloseBracketFinder brackets(entry, entry.size());
    std::size_t const end = entry.size();
    std::size_t word_start = 0;
    std::size_t position = 0;
    while (position < end) {
        char const c = entry[position];
        if (c == ' ') {
            words.emplace_back(entry, word_start, position - word_start);
            word_start = ++position;
        } else if (c == '(' && (position == 0 || entry[position - 1] == ' ')) {
            skip_group(entry, position, end, brackets);
        } else {
            ++position;
        }
    }
    words.emplace_back(entry, std::min(word_start, end));
    return words;
}

void replace_any_token_entries(std::vector<std::string>& words, int line)
{
    for (auto& word : words) {
        bool warn = false;
        word = any_token_replaced(std::move(word), warn);
        if (warn) {
            compiler_warning(" '(.)*' will be replaced with (.)+ ", line, 0, any_token_code);
        }
    }
}

void process_group(std::string const& text, std::size_t& position, std::size_t end)
{
    CloseBracketFinder brackets(text, end);
    skip_group(text, position, std::min(end, text.size()), brackets);
}

void process_capture(std::string const& text, std::size_t& position, std::size_t end)
{
    end = std::min(end, text.size());
    ++position;
    if (position >= end) {
        return;
    }
    char const c = text[position];
    if (c == '*' || c == '+' || c == '?') {
        ++position;
    } else if (c == '{') {
        std::size_t const close = text.find('}', position);
        // One past `end` keeps an unclosed "{" distinct from a closure that ends exactly at `end`,
        // which is_multicharacter_token tests for.
        position = close == none || close >= end ? end + 1 : close + 1;
    }
}

std::pair<std::size_t, std::size_t> get_closure(std::string const& text, std::size_t position)
{
    if (position >= text.size() || text[position] != ')') {
        return {position, position};
    }
    if (position + 1 == text.size()) {
        return {position + 1, position + 1};
    }
    char const c = text[position + 1];
    if (c == '*' || c == '?' || c == '+') {
        return {position + 1, position + 2};
    }
    if (c == '{') {
        std::size_t const close = text.find('}', position + 2);
        return {position + 1, close == none ? text.size() + 1 : close + 1};
    }
    return {position + 1, position + 1};
}

bool has_optional_closure(std::string const& text, std::size_t position)
{
    if (position + 1 >= text.size() || text[position] != ')') {
        return false;
    }
    char const c = text[position + 1];
    return c == '*' || c == '?' || (c == '{' && position + 2 < text.size() && text[position + 2] == '0');
}

// Counts the characters of each alternative and keeps the highest count. For "(ab|c[de])?" the "|"
// stores 2 and restarts the count, then "c" and "[de]" make 2 again, so longest is 2. A return to
// depth 0 before the end of the word, as after "(a)" in "(a)(b)?", clears `single`.
WordAnalysis is_multicharacter_token(std::string const& word)
{
    WordAnalysis analysis;
    CloseBracketFinder brackets(word, word.size());
    std::size_t const end = word.size();
    std::int64_t depth = 0;
    std::uint64_t count = 0;
    std::size_t position = 0;
    while (position < end) {
        char const c = word[position];
        if (c == '(') {
            ++depth;
            ++analysis.groups;
            ++position;
        } else if (c == ')') {
            process_capture(word, position, end);
            --depth;
            if (depth == 0 && position == end) {
                analysis.longest = std::max(analysis.longest, count);
                return analysis;
            }
            if (depth == 0) {
                analysis.single = false;
            }
        } else if (c == '|') {
            analysis.alternation = true;
            analysis.longest = std::max(analysis.longest, count);
            count = 0;
            ++position;
        } else if (c == '[') {
            std::size_t const after = brackets.expression_end(position);
            if (after == none) {
                ++position;
            } else {
                position = after;
                ++count;
            }
        } else {
            ++count;
            ++position;
        }
    }
    // Reached when the word does not end with a closed top-level group. `single` can still be true
    // here, even for a word without parentheses, so callers look for the group and its closure
    // first.
    return {analysis.single, analysis.alternation, 0, 0};
}

std::size_t add_outer_brackets(std::string const& text)
{
    return static_cast<std::size_t>(std::count(text.rbegin(), text.rend(), ')'));
}

} // namespace nox::compiler::parser::action
