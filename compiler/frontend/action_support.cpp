/*
 * Trims text, reads line numbers and turns decoding faults into recorded errors. A fault goes from
 * end_parse_on_decoding_fault to end_parse, which records the message before it throws, because
 * ParseException is thrown without text or line.
 */
#include "compiler/frontend/action_support.hpp"

#include "compiler/driver/recording.hpp"
#include "compiler/frontend/parse_exception.hpp"
#include "foundation/exception.hpp"

#include <utf8.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace nox::compiler::parser::action::detail {

std::string_view trimmed(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    // Stopping at first keeps the length from going below zero: text of blanks only gives an empty
    // view.
    while (last > first && is_blank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

int line_of(SourceRange const& range)
{
    return static_cast<int>(
        std::min<std::size_t>(range.begin().position(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

void end_parse(std::string message, int line)
{
    compiler_error(std::move(message), line, 0, "", 0);
    throw ParseException();
}

void end_parse_on_decoding_fault(int line)
{
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type;
        // called with none in flight, this ends the program through std::terminate.
        throw;
    } catch (nox::Exception const& fault) {
        end_parse(fault.what(), line);
    } catch (std::out_of_range const& fault) {
        // Eight-digit escapes above 7FFFFFFF: the decoder's text alone
        // ("stoi") would not tell the writer what is wrong.
        end_parse(std::string("Invalid unicode escape sequence, value out of range: ") + fault.what(), line);
    } catch (utf8::exception const& fault) {
        end_parse(fault.what(), line);
    }
}

} // namespace nox::compiler::parser::action::detail
