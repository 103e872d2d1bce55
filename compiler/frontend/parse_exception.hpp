#pragma once
// Ends a parse from inside a semantic check. Only the source parse entry
// point catches it; the private base keeps generic std::exception handlers
// from swallowing it on the way there.

#include <exception>

namespace nox::compiler {

class ParseException : private std::exception {
public:
    ParseException() = default;
    ParseException(ParseException const&) = default;
    ParseException& operator=(ParseException const&) = default;
    ~ParseException() override;

    using std::exception::what;
};

} // namespace nox::compiler
