#pragma once
// The per-document entity-instance store and the linking pass. Mentions of
// the tracked concept types are grouped into instances: every mention of one
// instance gets its number in `lid` and holds the instance's shared attribute
// block. Person mentions link through their name parts ("PersonGiv",
// "PersonFam", "FamilyName" concepts inside them), every other type through
// its normalised canonical text.

#include "functions/instance_store.hpp"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nox::instances {

// normalize_word of the person canonical text: the key every lookup uses.
std::string get_normalized_index_string(Concept const* concept_);

// Whether `abbreviation` is a short form of `name`, word by word ("J." and
// "Jo" of "John", "JP" and "J.P." of "John Paul"). Bytes outside ASCII are
// neither upper nor lower case. Linear in the two lengths.
bool compare_abbreviation_name(std::string const& name, std::string const& abbreviation);

// Key predicate sharing every attribute but "gender".
bool NoGender(std::string const& key);

} // namespace nox::instances

namespace nox::instances::short_term {

class Store : public IStore {
public:
    // Tracks `names` ("GivenName" is added when "Person" is among them);
    // `long_term` (may be null) is asked after every mention this store
    // checks.
    Store(std::set<std::string> names, std::shared_ptr<IStore> long_term);

    bool is_instance(Concept* concept_) override;
    void check_concept(Blackboard& blackboard, Concept* concept_) override;
    // The instance of the concept's `lid`; otherwise, for a concept with a
    // `did`, the cross-document store's answer.
    std::shared_ptr<Attributes> get_instance(Blackboard& blackboard, Concept const* concept_) override;
    // Links the pending given-name-only person mentions whose key is known
    // by now.
    void close() override;

    void check_person(Blackboard& blackboard, Concept* person);
    void check_any(Blackboard& blackboard, Concept* concept_);
    // Appends `id` to the key's list unless it is its last already (an empty
    // key records nothing); the instance of `id`, null when there is none.
    std::shared_ptr<Instance> add_2_index(std::string const& key, std::int64_t id);

    std::set<std::string> const& names() const { return names_; }
    std::int64_t last_id() const { return last_id_; }

private:
    using Ids = std::vector<std::int64_t>;

    Ids const* ids_of(std::string const& key) const;
    void link(Concept* mention, std::int64_t id);
    void link_given_name(Concept* mention);
    // Links a person under its family key (and its genitive form).
    void link_person(Blackboard& blackboard, Concept* person, std::string const& family_key, std::int64_t id);
    std::int64_t new_instance();

    std::set<std::string> names_;
    std::int64_t last_id_ = 0;
    std::map<std::int64_t, std::shared_ptr<Instance>> instances_;
    std::map<std::string, Ids> name_index_;
    std::multimap<std::string, Concept*> waiting_;
    std::list<std::pair<std::string, Concept*>> pending_;
    std::shared_ptr<IStore> long_term_;
};

// The document's store: tracks the option "instances" (comma-separated
// URIs, default "Person"); null when the option names none.
std::shared_ptr<IStore> create_store(Blackboard& blackboard);

} // namespace nox::instances::short_term

namespace nox::instances {

// Instance linking: run after a domain's "instances" cluster when the domain
// asks for it. Walks every sentence's concepts that are neither deleted nor
// linked yet and hands each tracked one to the document's store (which asks
// the cross-document store too), or else to the analyzer's cross-document
// store; then closes the document's store. The concepts inside a handed
// concept are not visited.
void apply(Blackboard* document);

} // namespace nox::instances
