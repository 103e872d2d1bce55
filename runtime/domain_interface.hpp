#pragma once
// What the profiler and the document need of one loaded domain file.

#include <string>

namespace nox {

class DomainInterface {
public:
    // The domain database the facade was loaded from; empty before loading.
    virtual std::string const& get_sqlite_filename() const = 0;
    // The name under which the facade was created.
    virtual std::string const& name() const = 0;
    virtual ~DomainInterface() = default;
};

} // namespace nox
