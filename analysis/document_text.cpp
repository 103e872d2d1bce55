/*
 * Refuses a text above the document limit, naming both sizes in the exception; a text of exactly
 * 2147483647 bytes still passes.
 */
#include "analysis/document_text.hpp"

#include "foundation/exception.hpp"

#include <sstream>

namespace nox {

void check_text_length(std::uint64_t length)
{
    if (length > max_text_length) {
        std::ostringstream message;
        message << "The text is too long: " << length << " bytes; a document holds at most " << max_text_length
                << " bytes.";
        throw Exception(message);
    }
}

} // namespace nox
