/*
 * Turns the number in an option text into the Blackboard's code mask, where each bit set in the
 * number becomes a cleared bit.
 */
#include "compiler/driver/compile_options.hpp"

#include "compiler/driver/blackboard.hpp"

#include <iostream>
#include <stdexcept>
#include <string>

namespace nox::compiler {

void set_error_code(Blackboard& blackboard)
{
    blackboard.error_code_mask = ~std::uint64_t{0};
    if (!blackboard.options || !blackboard.options->has("ignore_codes")) {
        return;
    }
    std::string const text = blackboard.options->get("ignore_codes", "0");
    try {
        // A bare "0x" leaves std::stol an empty text, which it rejects, so nothing is masked.
        bool const hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        long const codes = hex ? std::stol(text.substr(2), nullptr, 16) : std::stol(text, nullptr, 10);
        // "5" clears bits 0 and 2; "-1" clears all.
        blackboard.error_code_mask = ~static_cast<std::uint64_t>(codes);
    } catch (std::invalid_argument const& e) {
        std::cerr << e.what() << "cannot convert error-code " << text << '\n';
    }
}

} // namespace nox::compiler
