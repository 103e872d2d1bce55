/*
 * Finds the words of an entry that the tokenizer cuts and spells the cut in the entry's own
 * notation. split_token_form walks the text word by word; analysed_text turns a word that needs
 * analysis into tokenizer input plus a table of its spelling, and the token literals found in that
 * input are written back through the table. warn_split_tokens reports a form that is not empty.
 * Words are analysed one at a time, so a neighbouring word has no influence on a cut.
 */
#include "compiler/driver/token_split_check.hpp"

#include "compiler/driver/recording.hpp"
#include "velmor_annotations.hpp"

#include <algorithm>
#include <vector>

namespace nox::compiler::analytics {

namespace {

constexpr long split_tokens_code = 4096;

class TokenLiterals : public velmor::common::Visitor<TokenLiterals> {
public:
    TokenLiterals() : Visitor(*this) {}

    void visit_token(velmor::common::Token const& token) { literals.push_back(token.literal); }

    std::vector<std::string> literals;
};

bool plain_ascii(char c)
{
    // Bytes of a multi-byte UTF-8 character fail all three ranges, so words with such characters
    // go to the tokenizer.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The text the tokenizer is given for `word`: each escaped character as
// itself and each "." (any character) as a letter, so that a pattern dot
// cuts nothing; `written` receives, per byte of that text, the word's own
// spelling of it. False for a word with other pattern syntax.
bool analysed_text(std::string const& word, std::string& text, std::vector<std::string>& written)
{
    // The caller reuses both buffers from word to word, so they start empty; after a false result
    // they hold only part of a word.
    text.clear();
    written.clear();
    for (std::size_t i = 0; i < word.size(); ++i) {
        char const c = word[i];
        // The escape a\+b gives the text a+b and the spellings "a", "\+", "b". A backslash at the
        // very end has nothing to escape and is kept as a character of its own.
        if (c == '\\' && i + 1 < word.size()) {
            text += word[i + 1];
            written.push_back(word.substr(i, 2));
            ++i;
            continue;
        }
        switch (c) {
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
        case '|':
        case '*':
        case '+':
        case '?':
        case '<':
        case '>':
        case '$':
            return false;
        default:
            text += c == '.' ? 'x' : c;
            written.emplace_back(1, c);
        }
    }
    return true;
}

} // namespace

std::string split_token_form(velmor::analyzer::Analyzer const& analyzer, std::string const& text)
{
    std::string form;
    bool split = false;
    std::string word;
    std::string analysed;
    std::vector<std::string> written;
    std::size_t begin = 0;
    // The last word sets begin to size + 1, which ends the loop; an empty text still runs once,
    // with an empty word.
    while (begin <= text.size()) {
        std::size_t end = text.find(' ', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        word.assign(text, begin, end - begin);
        begin = end + 1;
        // The blank goes in front of a later word only, so leading, trailing and repeated blanks
        // disappear from the form.
        if (!form.empty() && !word.empty()) {
            form += ' ';
        }
        bool const needs_analysis = std::any_of(word.begin(), word.end(), [](char c) { return !plain_ascii(c); });
        if (!needs_analysis) {
            form += word;
            continue;
        }
        // One word with pattern syntax gives up the whole text, even when an earlier word was
        // already cut.
        if (!analysed_text(word, analysed, written)) {
            return std::string();
        }
        velmor::analyzer::Results const analysis = velmor::analyzer::wrapper_nox_api_analyze_document(
            analyzer.engine(), analyzer, analysed.data(), analysed.size(), {});
        TokenLiterals tokens;
        tokens.visit(*analysis.parse_results(false));
        // Each token as the word spells it; a literal the tokenizer changed
        // is not found, and the word is left as it is.
        std::string cut;
        // The search position only moves forward, so equal literals map to successive places: for
        // the tokens "a", "-", "a" of a-a they are found at 0, 1 and 2.
        std::size_t at = 0;
        for (std::size_t n = 0; tokens.literals.size() > 1 && n < tokens.literals.size(); ++n) {
            std::string const& literal = tokens.literals[n];
            std::size_t const found = literal.empty() ? std::string::npos : analysed.find(literal, at);
            if (found == std::string::npos) {
                cut.clear();
                break;
            }
            if (n != 0) {
                cut += ' ';
            }
            // The table has one entry per byte of the analysed text, so offsets found there index
            // it directly; this brings back escapes and pattern dots.
            for (std::size_t i = found; i < found + literal.size(); ++i) {
                cut += written[i];
            }
            at = found + literal.size();
        }
        // Empty when there were fewer than two tokens or a literal could not be placed; the word
        // then stays as written and does not count as split.
        if (cut.empty()) {
            form += word;
            continue;
        }
        split = true;
        form += cut;
    }
    return split ? form : std::string();
}

void warn_split_tokens(velmor::analyzer::Analyzer const& analyzer, std::string const& text, bool literal, int line)
{
    std::string const form = split_token_form(analyzer, text);
    if (form.empty()) {
        return;
    }
    std::string const advice = literal ? "; write a token test per token: '" : "; the tokens are '";
    compiler_warning(std::string(literal ? "Token literal '" : "Lexicon entry '") + text +
                         "' is cut by the tokenizer into several tokens and never matches as written" + advice + form +
                         "'",
                     line, 0, split_tokens_code);
}

} // namespace nox::compiler::analytics
