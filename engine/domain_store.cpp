/*
 * Looks names up and removes them along a chain of stores linked by parent, nearest store first.
 */
#include "engine/domain_store.hpp"

#include <utility>

namespace nox {

DomainStore::DomainStore(std::string name, std::shared_ptr<DomainStore> parent)
    : name_(std::move(name)), parent_(std::move(parent))
{}

DomainStore::Domains::iterator DomainStore::find(std::string const& name)
{
    auto const here = domains_.find(name);
    if (here != domains_.end() || parent_ == nullptr) {
        return here;
    }
    auto const above = parent_->find(name);
    // A miss above is turned into this store's end(), because iterators of two different maps must
    // not be compared.
    return above == parent_->domains_.end() ? domains_.end() : above;
}

bool DomainStore::erase(std::string const& name)
{
    for (DomainStore* store = this; store != nullptr; store = store->parent_.get()) {
        if (store->domains_.erase(name) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace nox
