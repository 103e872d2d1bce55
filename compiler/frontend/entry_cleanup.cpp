#include "compiler/frontend/entry_cleanup.hpp"

#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/action_support.hpp"
#include "compiler/frontend/entry_rewriting.hpp"
#include "compiler/frontend/parser_messages.hpp"
#include "foundation/string_utils.hpp"

namespace nox::compiler::parser {

namespace action {

namespace {

using nox::string::unicode::ErrorCode;
using nox::string::unicode::EscapeSet;

constexpr long invalid_escape_code = 64;

// Decoder faults on a text without a source range are reported at line 0,
// like the other range-less checks.
void clean(std::string& text, EscapeSet const& set, ErrorCode& errors, int line)
{
    detail::decoding_or_end_parse(line, [&] { nox::string::clean_and_trim(text, set, &errors); });
}

std::string escape_warning(ErrorCode const& errors, std::string_view written)
{
    std::string message = errors.message;
    message += " in '";
    message += detail::trimmed(written);
    message += '\'';
    return message;
}

// Networks and the token encoder take texts as C strings in places, so a NUL
// (raw or escaped) would cut an entry silently; and the network of an entry
// grows with its length, so a giant literal would take minutes and
// gigabytes. Both are errors of the entry; the parse goes on and the build
// stops at its error test.
// What makes the entry unstorable, or nothing.
std::string unstorable(std::string const& entry)
{
    if (entry.find('\0') != std::string::npos) {
        return "A token or lexicon entry may not hold a NUL character.";
    }
    if (entry.size() > max_entry_bytes) {
        return "A token or lexicon entry is longer than " + std::to_string(max_entry_bytes) + " bytes.";
    }
    return {};
}

void check_storable(std::string const& entry, int line, int column)
{
    if (std::string message = unstorable(entry); !message.empty()) {
        compiler_error(std::move(message), line, column, "", 0);
    }
}

} // namespace

std::string cleanup_entry(std::string& text)
{
    ErrorCode ignored;
    clean(text, nox::string::unicode::pattern_escapes, ignored, 0);
    return text;
}

std::string on_decorator(std::string& text)
{
    return cleanup_entry(text);
}

bool cleanup_location_token_entry(SourceRange const& range, std::string& entry)
{
    ErrorCode errors;
    clean(entry, nox::string::unicode::pattern_escapes_quotes_equal, errors, detail::line_of(range));
    std::string refused = unstorable(entry);
    if (errors.code == 0 && refused.empty()) {
        return true;
    }
    // Located only for a message: the search is not free.
    auto const [line, column] = get_location(range);
    if (errors.code != 0) {
        compiler_warning(escape_warning(errors, detail::text_of(range)), line, column, invalid_escape_code);
    }
    if (!refused.empty()) {
        compiler_error(std::move(refused), line, column, "", 0);
    }
    return true;
}

bool cleanup_location_lexicon_entry(SourceRange const& range, std::string& entry)
{
    ErrorCode errors;
    int const line = detail::line_of(range);
    clean(entry, nox::string::unicode::pattern_escapes_quotes, errors, line);
    if (errors.code != 0) {
        compiler_warning(escape_warning(errors, detail::text_of(range)), line, 0, invalid_escape_code);
    }
    check_storable(entry, line, 0);
    return true;
}

bool check_lexicon_entry(SourceRange const& range, std::string& entry)
{
    if (range.empty()) {
        return true;
    }
    int const line = detail::line_of(range);
    // Only an escape can be invalid: the text as received is kept for the
    // warning only when it has one.
    std::string received;
    if (entry.find('\\') != std::string::npos) {
        received = entry;
    }
    ErrorCode errors;
    clean(entry, nox::string::unicode::pattern_escapes, errors, line);
    check_storable(entry, line, 0);
    if (!use_raw_lexicon_entries()) {
        replace_special_entries(entry, line);
    }
    if (errors.code != 0) {
        compiler_warning(escape_warning(errors, received), line, 0, 0);
    } else {
        check_lexicon_carriage_return(range, entry);
    }
    return true;
}

} // namespace action

void check_lexicon_carriage_return(SourceRange const& range, std::string const& entry)
{
    if (entry.size() < 2) {
        return;
    }
    int const line = action::detail::line_of(range);
    for (std::size_t i = 0; i + 1 < entry.size(); ++i) {
        if (entry[i] == '\n') {
            compiler_error("Lexicon entry has carriage returns, did you forgot the ','? ", line, 0, "", 0);
        } else if (entry[i] == '\t') {
            compiler_warning("Lexicon entry has some tabs in the entry, replace them with spaces.", line, 0, 0);
        }
    }
}

} // namespace nox::compiler::parser
