#include "foundation/environment.hpp"

#include <cstdlib>

namespace nox::system {

int get_environment_int(std::string const& name, int default_value)
{
    char const* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return default_value;
    }
    // strtol rather than atoi: atoi's result is undefined for out-of-range text.
    return static_cast<int>(std::strtol(value, nullptr, 10));
}

} // namespace nox::system
