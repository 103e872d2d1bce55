#include "runtime/match_steps.hpp"

#include <iostream>

namespace nox::matcher::steps {

void report_invalid_kind(std::uint32_t kind)
{
    std::cout << "invalid id_type: " << std::hex << kind << std::dec << '\n' << std::flush;
}

} // namespace nox::matcher::steps
