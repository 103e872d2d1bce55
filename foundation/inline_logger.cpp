/*
 * Prints a logger entry by trying one exact held type after another; the pointer form of any_cast
 * gives null on a mismatch instead of throwing.
 */
#include "foundation/inline_logger.hpp"

namespace nox::log::inline_logger {

BaseLogger::~BaseLogger() = default;

std::ostream& print_variable(std::ostream& out, boost::any const& value)
{
    if (auto const* text = boost::any_cast<std::string>(&value)) {
        out << *text;
    } else if (auto const* c_text = boost::any_cast<char const*>(&value)) {
        if (*c_text == nullptr) {
            // Streaming a null char pointer is undefined, so the stream is marked bad instead.
            out.setstate(std::ios::badbit);
        } else {
            out << *c_text;
        }
    } else if (auto const* number = boost::any_cast<int>(&value)) {
        out << *number;
    } else if (auto const* big = boost::any_cast<unsigned long>(&value)) {
        out << *big;
    } else if (auto const* small = boost::any_cast<unsigned int>(&value)) {
        out << *small;
    }
    return out;
}

} // namespace nox::log::inline_logger
