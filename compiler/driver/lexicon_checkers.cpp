#include "compiler/driver/lexicon_checkers.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/lexicon_entry_text.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/stem_check.hpp"

namespace nox::compiler::analytics {

namespace {

constexpr long stem_code = 1;
constexpr long normalized_stem_code = 32;

// Pattern entries match many words and one-byte entries are no words worth
// an analysis.
bool checked(std::string const& text)
{
    return text.size() != 1 && !has_wildcards(std::string_view(text));
}

int line_of(SourceIterator const& position)
{
    return static_cast<int>(position.position());
}

void warn_not_found(std::string const& text, int line)
{
    compiler_warning("The stem has not been found '" + unicode_print(text) + "'", line, 0, stem_code);
}

// The verdict takes the status, the stems and the result handle of a later
// analysis (and so drops the annotations parsed from the earlier one).
void replace(StemCollectorResults& verdict, StemCollectorResults const& later)
{
    verdict.status = later.status;
    verdict.stems = later.stems;
    verdict.analysis = later.analysis;
}

// Without blanks and control characters up to CR at either end.
std::string trimmed(std::string const& text)
{
    auto const trimmable = [](char c) { return c == ' ' || static_cast<unsigned char>(c) <= 13; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && trimmable(text[begin])) {
        ++begin;
    }
    while (end > begin && trimmable(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The stems of a verdict ("leaf leave ," per word: its stems, each followed
// by a blank, then a comma) as a writer reads them: 'leaf' or 'leave', the
// words' lists joined by ", then ". Empty when no word has a stem.
std::string readable_stems(std::string const& stems, std::string& first)
{
    std::string readable;
    std::string word_list;
    std::string stem;
    auto const add_stem = [&] {
        if (!stem.empty()) {
            word_list += (word_list.empty() ? "'" : " or '") + stem + "'";
            if (first.empty()) {
                first = stem;
            }
            stem.clear();
        }
    };
    for (char const c : stems) {
        if (c == ' ') {
            add_stem();
        } else if (c == ',') {
            add_stem();
            if (!word_list.empty()) {
                readable += (readable.empty() ? "" : ", then ") + word_list;
                word_list.clear();
            }
        } else {
            stem += c;
        }
    }
    add_stem();
    if (!word_list.empty()) {
        readable += (readable.empty() ? "" : ", then ") + word_list;
    }
    return readable;
}

// A token test's stem is no lexicon entry: the message says what it is and
// what to write instead.
std::string token_stem_message(std::string const& text, std::string const& stems)
{
    std::string first;
    std::string const readable = readable_stems(stems, first);
    std::string const written = unicode_print(text);
    if (readable.empty()) {
        return "The stem '" + written +
               "' of a token test is not a stem of the language and the word has no stem; "
               "write the literal <\"" +
               written + "\"> instead.";
    }
    return "The stem '" + written + "' of a token test is not a stem of the language: the word stems to " + readable +
           "; write the stem (<'" + unicode_print(first) + "'>) or the literal (<\"" + written + "\">).";
}

} // namespace

bool CheckLexiconNone::operator()(SourceIterator const& /*position*/, std::string const& /*entry*/,
                                  std::string const& /*text*/)
{
    return true;
}

bool CheckLexiconStem::operator()(SourceIterator const& position, std::string const& /*entry*/, std::string const& text)
{
    if (!checked(text) || !blackboard_.analyzer) {
        return true;
    }
    StemCollectorResults const verdict = is_valid_stem(*blackboard_.analyzer, text);
    int const line = line_of(position);
    if (verdict.status == stem_not_found) {
        warn_not_found(text, line);
    } else if (verdict.status == stem_differs) {
        std::string message =
            written_ == Written::token_stem
                ? token_stem_message(text, verdict.stems)
                : "The stem of the lexicon entry '" + unicode_print(text) + "' stems to -> " + verdict.stems;
        if (get_parser_strict()) {
            compiler_error(std::move(message), line, 0, "", 0);
        } else {
            compiler_warning(std::move(message), line, 0, stem_code);
        }
    }
    return true;
}

bool CheckLexiconNormalizedStem::operator()(SourceIterator const& position, std::string const& entry,
                                            std::string const& text)
{
    if (!checked(text) || !blackboard_.analyzer) {
        return true;
    }
    auto const& analyzer = *blackboard_.analyzer;
    int const line = line_of(position);
    StemCollectorResults verdict = is_valid_stem(analyzer, entry);
    if (verdict.status == stem_is_valid) {
        return true;
    }
    if (verdict.status == stem_not_found) {
        warn_not_found(entry, line);
        return true;
    }
    // The capitalised variant below is made from the words as written.
    auto const written = verdict.analysis.parse_results(true);
    // The same text gives the same verdict: analyse the normalised text only
    // when normalising changed it.
    if (text != entry) {
        replace(verdict, is_valid_stem(analyzer, text));
        if (verdict.status == stem_is_valid) {
            return true;
        }
    }
    // The words of the text as written that the language does not know,
    // capitalised: names written in lower case.
    CapitalizeNotFounds capitalized;
    capitalized.visit(*written);
    std::string const variant = trimmed(capitalized.str());
    if (variant != text) {
        replace(verdict, is_valid_stem(analyzer, variant));
    }
    if (verdict.status == stem_not_found) {
        warn_not_found(text, line);
    } else if (verdict.status == stem_differs) {
        compiler_warning("Lexicon entry has a wrong normalized stem: " + unicode_print(entry) + ":" +
                             unicode_print(text) + " -> " + verdict.stems,
                         line, 0, normalized_stem_code);
    }
    return true;
}

} // namespace nox::compiler::analytics
