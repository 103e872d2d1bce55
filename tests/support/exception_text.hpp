#pragma once
// The message of the nox::Exception a callable raises, for tables of error
// cases; "<no nox::Exception>" when it raises none. Other exceptions pass.

#include "foundation/exception.hpp"

#include <string>

namespace velmor_test {

template <typename Run>
std::string exception_text(Run&& run)
{
    try {
        run();
    } catch (nox::Exception const& error) {
        return error.what();
    }
    return "<no nox::Exception>";
}

} // namespace velmor_test
