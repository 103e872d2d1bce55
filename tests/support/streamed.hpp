#pragma once
// The text a value writes to an output stream.

#include <sstream>
#include <string>

namespace velmor_test {

template <typename T>
std::string streamed(T const& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace velmor_test
