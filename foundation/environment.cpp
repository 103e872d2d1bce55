#include "foundation/environment.hpp"

#include <cstdlib>
#include <limits>

namespace nox::system {

int get_environment_int(std::string const& name, int default_value)
{
    char const* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return default_value;
    }
    // strtol rather than atoi: atoi's result is undefined for out-of-range
    // text. A number beyond the int range is held at the nearest bound rather
    // than cut to 32 bits, which could turn a large limit into a negative one.
    long const number = std::strtol(value, nullptr, 10);
    if (number > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (number < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(number);
}

} // namespace nox::system
