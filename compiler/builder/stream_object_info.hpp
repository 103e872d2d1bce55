#pragma once
// A single value stored as the DATA of a FILES row in its stream form, read
// and written through nox::afst::serialization::get_object / store_object.
// For text this is one word: reading skips leading white space and stops at
// the next, so "3.1.2\n" reads as "3.1.2".

#include <istream>
#include <ostream>

namespace nox::compiler {

template <typename T>
struct StreamObjectInfo {
    T value{};

    void ostream(std::ostream& out) const { out << value; }
    void istream(std::istream& in) { in >> value; }
};

} // namespace nox::compiler
