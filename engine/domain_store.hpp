#pragma once
// The engine's cache of loaded domain files, keyed by name (byte-wise order).

#include <map>
#include <memory>
#include <string>

namespace nox {

class DomainFacade;

class DomainStore {
public:
    using Domains = std::map<std::string, std::shared_ptr<DomainFacade>>;

    explicit DomainStore(std::string name, std::shared_ptr<DomainStore> parent = nullptr);

    std::string const& name() const { return name_; }
    Domains& domains() { return domains_; }
    Domains const& domains() const { return domains_; }

    // The entry of `name` here, else the parent's entry, else domains().end()
    // of this store.
    Domains::iterator find(std::string const& name);
    // Removes `name` from the store that find() takes it from; false when no
    // store holds it.
    bool erase(std::string const& name);

private:
    std::string name_;
    Domains domains_;
    std::shared_ptr<DomainStore> parent_;
};

} // namespace nox
