/*
 * Validates class labels and converts hexadecimal escapes to UTF-8 for the entry grammars. A
 * refused label is recorded as an error and replaced by a placeholder, so parsing can go on. Text
 * that cannot be decoded goes through decoding_or_end_parse instead, which ends the parse.
 */
#include "compiler/frontend/character_class.hpp"

#include "compiler/driver/recording.hpp"
#include "compiler/frontend/action_support.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"

#include <sstream>
#include <string_view>

namespace nox::compiler::parser::action {

std::set<std::string> const possible_character_properties = {"alnum", "alpha", "digit", "lower",
                                                             "title", "upper", "xdigit"};

namespace {

std::string const none_label = "[:none:]";

std::string invalid_property_message(std::string const& text)
{
    std::string message = "Invalid character property" + text + "\n";
    // The set is sorted, so the names are listed alphabetically, and one added there also appears
    // in this message.
    for (auto const& name : possible_character_properties) {
        message += name;
        message += ',';
    }
    message += " or range ex: 'range(a-zA-Z0123)'";
    return message;
}

std::string code_point_text(std::string const& digits, int line)
{
    unsigned int code_point = 0;
    std::istringstream stream(digits);
    // Extraction stops at the first character that is not a hexadecimal digit; "41" gives 0x41,
    // the letter "A".
    stream >> std::hex >> code_point;
    if (stream.fail()) {
        // A failed extraction reads 0, an overflowing one the largest value;
        // the latter is no code point either.
        code_point = code_point == 0 ? 0 : 0xFFFFFFFFu;
    }
    return detail::decoding_or_end_parse(line, [&] { return nox::string::from_uint(code_point); });
}

} // namespace

std::string check_character_class(std::string const& text)
{
    constexpr std::string_view deprecated_prefix = "[:range(:range(";
    constexpr std::string_view range_open = "range(";
    // The delimiters take four characters, so this also keeps the size() - 4 below from wrapping
    // around.
    if (text.size() <= 5) {
        compiler_error(invalid_property_message(text), 0, 0, "", 0);
        return none_label;
    }
    // Must come before the range branch, which would otherwise accept this form because its inner
    // text also starts with "range(".
    if (nox::string::starts_with(text, deprecated_prefix)) {
        compiler_error("Deprecated character class format, use square bracket, ex [A-Za-z#]", 0, 0, "", 0);
        return none_label;
    }
    std::string_view const inner = std::string_view(text).substr(2, text.size() - 4);
    // The size test keeps the length below from wrapping. For "[:range(a-z):]" the inner text has
    // 10 characters, so 3 are taken from offset 6: "a-z", giving "[:#a-z#:]".
    if (inner.size() > range_open.size() && nox::string::starts_with(inner, range_open) && inner.back() == ')') {
        std::string_view const characters = inner.substr(range_open.size(), inner.size() - range_open.size() - 1);
        nox::string::unicode::ErrorCode errors;
        std::string const decoded = detail::decoding_or_end_parse(0, [&] {
            return nox::string::unicode::detail::decode(characters.data(), characters.data() + characters.size(),
                                                        nox::string::unicode::pattern_escapes, &errors);
        });
        // Decoding can return normally and still have recorded a bad escape, so the code is tested
        // separately.
        if (errors.code != 0) {
            compiler_error("Invalid character class format." + errors.message, 0, 0, "", 0);
            return none_label;
        }
        return "[:#" + decoded + "#:]";
    }
    if (possible_character_properties.count(std::string(inner)) != 0) {
        return text;
    }
    // A range without its closing parenthesis ends up here too.
    compiler_error(invalid_property_message(text), 0, 0, "", 0);
    return none_label;
}

std::string hex_to_string(std::string const& digits)
{
    return code_point_text(digits, 0);
}

std::string hex_to_string(SourceRange const& escape, std::string const& digits)
{
    return code_point_text(digits, detail::line_of(escape));
}

} // namespace nox::compiler::parser::action
