/*
 * Links mentions in a document that stand for the same thing to one shared instance. apply() walks
 * the concepts of each sentence and hands the chosen ones to the store, which looks up their
 * normalized text in an index from key to instance ids, then links the mention or creates an
 * instance. Person mentions that give too little to decide are kept aside: waiting_ is searched
 * when a new person is created, pending_ by close() at the end of a walk. A linked mention has its
 * lid set and shares the instance's attributes.
 */
#include "functions/short_term_instances.hpp"

#include "analysis/analyzer.hpp"
#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "foundation/case_folding.hpp"
#include "functions/attribute_pushing.hpp"

namespace nox::instances {

namespace {

char const* const instances_option = "instances";
std::string const person_uri = "Person";
std::string const given_name_uri = "GivenName";
std::string const person_given_uri = "PersonGiv";
std::string const person_family_uri = "PersonFam";
std::string const family_name_uri = "FamilyName";

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

// Where the walk goes on after a concept handed to a store: past its end
// marker.
Annotation* after(Concept* concept_)
{
    return concept_->end_marker != nullptr ? concept_->end_marker->next : concept_->next;
}

} // namespace

std::string get_normalized_index_string(Concept const* concept_)
{
    return string::normalize_word(get_person_canonical(concept_));
}

// Walks both texts word by word. "J.F." fits "John Fitzgerald": J matches, the dot ends the word,
// the name moves on to index 5, and F matches there. "J." does not fit it, since index 5 is not
// the end of the name, while "J.F." fits "John", because a name that runs out first is accepted.
// An empty abbreviation fits only an empty name.
bool compare_abbreviation_name(std::string const& name, std::string const& abbreviation)
{
    if (abbreviation.empty()) {
        return name.empty();
    }
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        if (i >= name.size()) {
            return true;
        }
        // A word of the abbreviation begins with the word's first character.
        if (name[i] != abbreviation[j]) {
            return false;
        }
        ++i;
        ++j;
        while (j < abbreviation.size()) {
            char const c = abbreviation[j];
            if (c == '-' || c == '.') {
                ++j;
                break;
            }
            if (is_upper(c)) {
                break;
            }
            if (is_lower(c)) {
                if (i >= name.size() || name[i] != c) {
                    return false;
                }
                ++i;
            }
            ++j;
        }
        std::size_t const space = name.find(' ', i);
        i = space == std::string::npos ? name.size() : space + 1;
        if (j >= abbreviation.size()) {
            return i >= name.size();
        }
    }
}

bool NoGender(std::string const& key)
{
    return key != "gender";
}

} // namespace nox::instances

namespace nox::instances::short_term {

Store::Store(std::set<std::string> names, std::shared_ptr<IStore> long_term)
    : names_(std::move(names)), long_term_(std::move(long_term))
{
    // Asking for persons brings in lone given names too, which check_concept() sends to
    // link_given_name().
    if (names_.count(person_uri) != 0) {
        names_.insert(given_name_uri);
    }
}

bool Store::is_instance(Concept* concept_)
{
    return names_.count(concept_->uri) != 0;
}

void Store::check_concept(Blackboard& blackboard, Concept* concept_)
{
    if (!concept_->did && is_instance(concept_)) {
        if (concept_->uri == person_uri) {
            check_person(blackboard, concept_);
        } else if (concept_->uri == given_name_uri) {
            link_given_name(concept_);
        } else {
            check_any(blackboard, concept_);
        }
    }
    if (long_term_ != nullptr) {
        long_term_->check_concept(blackboard, concept_);
    }
}

std::shared_ptr<Attributes> Store::get_instance(Blackboard& blackboard, Concept const* concept_)
{
    // A lid settles the answer: when its instance is unknown the result is null and the long-term
    // store is not asked.
    if (concept_->lid) {
        auto const found = instances_.find(*concept_->lid);
        return found != instances_.end() ? found->second->attributes.shared : nullptr;
    }
    if (long_term_ != nullptr && concept_->did) {
        return long_term_->get_instance(blackboard, concept_);
    }
    return nullptr;
}

// Second chance for mentions with only a given name, whose person may have come later in the text.
// Those still without a match stay in the list for the next close().
void Store::close()
{
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        if (entry->second->lid) {
            entry = pending_.erase(entry); // linked by a later pass meanwhile
        } else if (Ids const* ids = ids_of(entry->first)) {
            link(entry->second, ids->back());
            entry = pending_.erase(entry);
        } else {
            ++entry;
        }
    }
}

// The first mention with a key creates the instance and later ones join it. An empty key is not
// indexed, so each such mention gets an instance of its own.
void Store::check_any(Blackboard& /*blackboard*/, Concept* concept_)
{
    std::string const key = get_normalized_index_string(concept_);
    if (Ids const* ids = ids_of(key)) {
        link(concept_, ids->back());
        return;
    }
    std::int64_t const id = new_instance();
    instances_[id]->attributes.add("text", get_canonical(concept_));
    link(concept_, id);
    add_2_index(key, id);
}

// Works by what the mention holds. Without exactly one given part, a single family part decides,
// otherwise the whole text. A given part alone looks for the latest instance under its key. With
// both, the full key is tried first, then instances sharing a family name whose given name is
// compatible, and last a new person is created.
void Store::check_person(Blackboard& blackboard, Concept* person)
{
    // The parts of a mention: the concepts of a URI from the first concept
    // sharing its span up to its end marker.
    std::vector<Concept*> const givens = find_concepts(person, person_given_uri);
    std::vector<Concept*> const families = find_concepts(person, person_family_uri);
    if (givens.size() != 1) {
        if (families.size() == 1) {
            std::string const key = get_normalized_index_string(families.front());
            if (Ids const* ids = ids_of(key)) {
                link(person, ids->front()); // the earliest instance of the family
            } else {
                waiting_.emplace(key, person);
            }
        } else if (Ids const* ids = ids_of(get_normalized_index_string(person))) {
            link(person, ids->back());
        }
        return;
    }

    Concept* given = givens.front();
    if (families.empty()) {
        std::string key = get_normalized_index_string(given);
        if (Ids const* ids = ids_of(key)) {
            link(person, ids->back());
        } else {
            pending_.emplace_back(std::move(key), person);
        }
        return;
    }
    Concept* family = families.front();
    // Parts starting together are ambiguous. With the given part and the first family part both at
    // 0-4 and a second family part at 5-9, the second is the family name. With the given part at
    // 0-4 inside a family part at 0-9, the given part is dropped and the family name stands alone.
    if (given->begin == family->begin) {
        if (given->end == family->end) {
            if (families.size() == 2) {
                family = families[1];
            }
        } else if (family->end > given->end) {
            given = nullptr;
        }
    }

    std::string const family_key = get_normalized_index_string(family);
    std::string given_key;
    std::string given_canonical;
    if (given != nullptr) {
        given_key = get_normalized_index_string(given);
        given_canonical = get_person_canonical(given);
    }
    std::string const full_key = given != nullptr ? given_key + ' ' + family_key : family_key;

    if (Ids const* ids = ids_of(full_key)) {
        link_person(blackboard, person, family_key, ids->back());
        return;
    }
    std::vector<Concept*> const family_names = find_concepts(family, family_name_uri);
    for (Concept* family_name : family_names) {
        Ids const* ids = ids_of(get_normalized_index_string(family_name));
        if (ids == nullptr) {
            continue;
        }
        // A copy: recording the given key below may grow the index.
        Ids const candidates = *ids;
        for (std::int64_t const id : candidates) {
            auto const instance = instances_.find(id);
            if (instance == instances_.end()) {
                continue;
            }
            // An instance without a given name takes on the mention's. Otherwise the names must be
            // equal or the mention's must abbreviate the known one; a mention without a given part
            // has an empty text here and so does not join an instance that has a given name.
            std::string const known = instance->second->attributes.get_attribute("given");
            if (known.empty()) {
                add_2_index(given_key, id);
                if (!given_canonical.empty()) {
                    instance->second->attributes.add("given", given_canonical);
                }
            } else if (known != given_canonical && !compare_abbreviation_name(known, given_canonical)) {
                continue;
            }
            link_person(blackboard, person, family_key, id);
            return;
        }
    }

    // A new person.
    std::string const& suffix = blackboard.genitive;
    // Keys are also stored with the genitive ending attached: with "s" as the ending, "berg" is
    // indexed as "bergs" too, so an inflected mention finds the person.
    std::int64_t const id = new_instance();
    add_2_index(family_key, id);
    if (!suffix.empty()) {
        add_2_index(family_key + suffix, id);
    }
    add_2_index(full_key, id);
    if (given != nullptr) {
        add_2_index(given_key, id);
        if (!suffix.empty()) {
            add_2_index(given_key + suffix, id);
        }
    }
    // The family part may hold FamilyName concepts with other keys; indexing them lets the
    // candidate search above find this person by them.
    for (Concept* family_name : family_names) {
        std::string const key = get_normalized_index_string(family_name);
        if (key != family_key) {
            add_2_index(key, id);
        }
    }
    ConceptAttributes& attributes = instances_[id]->attributes;
    std::string const family_canonical = get_person_canonical(family);
    attributes.add("family", family_canonical);
    if (given != nullptr) {
        attributes.add("given", given_canonical);
        attributes.add("canonical", given_canonical + ' ' + family_canonical);
    }
    link(person, id);
    auto const [first, last] = waiting_.equal_range(family_key);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second->lid) {
            continue; // linked by a later pass meanwhile
        }
        // link() is not used because it shares under CAFT_None, while these mentions share under
        // NoGender.
        entry->second->lid = id;
        attributes.share_from_this(entry->second->attributes, NoGender);
    }
    waiting_.erase(first, last);
}

// Only the last id is compared, so ids stay in the order they were recorded and may repeat: 1, 2
// and then 1 again gives 1, 2, 1. front() is thus the earliest instance recorded under a key and
// back() the latest.
std::shared_ptr<Instance> Store::add_2_index(std::string const& key, std::int64_t id)
{
    if (!key.empty()) {
        Ids& ids = name_index_[key];
        if (ids.empty() || ids.back() != id) {
            ids.push_back(id);
        }
    }
    auto const found = instances_.find(id);
    return found != instances_.end() ? found->second : nullptr;
}

// Null stands for no ids, so callers may use front() and back() on any other result. The pointer
// leads into the index; adding under the same key can change the list behind it.
Store::Ids const* Store::ids_of(std::string const& key) const
{
    auto const found = name_index_.find(key);
    return found != name_index_.end() && !found->second.empty() ? &found->second : nullptr;
}

void Store::link(Concept* mention, std::int64_t id)
{
    auto const found = instances_.find(id);
    if (found == instances_.end()) {
        return;
    }
    mention->lid = id;
    found->second->attributes.share_from_this(mention->attributes, ConceptAttributes::CAFT_None);
}

void Store::link_given_name(Concept* mention)
{
    std::string key = get_normalized_index_string(mention);
    if (Ids const* ids = ids_of(key)) {
        link(mention, ids->back());
    } else {
        waiting_.emplace(std::move(key), mention);
    }
}

void Store::link_person(Blackboard& blackboard, Concept* person, std::string const& family_key, std::int64_t id)
{
    add_2_index(family_key, id);
    if (!blackboard.genitive.empty()) {
        add_2_index(family_key + blackboard.genitive, id);
    }
    link(person, id);
}

std::int64_t Store::new_instance()
{
    std::int64_t const id = ++last_id_;
    instances_.emplace(id, std::make_shared<Instance>());
    return id;
}

// Null when the option yields no names; apply() then works with the long-term store alone, if
// there is one.
std::shared_ptr<IStore> create_store(Blackboard& blackboard)
{
    std::set<std::string> names;
    args::parse_option_collection(names, blackboard.option_view, instances_option, person_uri);
    if (names.empty()) {
        return nullptr;
    }
    std::shared_ptr<IStore> long_term;
    if (blackboard.analyzer != nullptr) {
        long_term = blackboard.analyzer->long_term_store;
    }
    return std::make_shared<Store>(std::move(names), std::move(long_term));
}

} // namespace nox::instances::short_term

namespace nox::instances {

void apply(Blackboard* document)
{
    if (document == nullptr || document->annotations == nullptr) {
        return;
    }
    IStore* const store = document->instance_store.get();
    IStore* const long_term = document->analyzer != nullptr ? document->analyzer->long_term_store.get() : nullptr;
    if (store == nullptr && long_term == nullptr) {
        return;
    }
    for (Annotation* top = document->annotations->head; top != nullptr; top = top->next) {
        if (top->type != annotation_sentence) {
            continue;
        }
        Annotation* at = static_cast<Sentence*>(top)->annotations.head;
        while (at != nullptr) {
            if (at->type != annotation_concept) {
                at = at->next;
                continue;
            }
            auto* const concept_ = static_cast<Concept*>(at);
            if (concept_->is_deleted() || concept_->did) {
                at = at->next;
                continue;
            }
            if (store != nullptr && store->is_instance(concept_)) {
                // A mention linked by an earlier pass keeps its instance:
                // checked again it could move to a later one and carry its
                // instance's attributes over.
                if (!concept_->lid) {
                    // Store::check_concept() passes the concept on to the long-term store itself;
                    // the branch below does so directly for mentions that must not be checked here
                    // again.
                    store->check_concept(*document, concept_);
                } else if (long_term != nullptr) {
                    long_term->check_concept(*document, concept_);
                }
                at = after(concept_);
            } else if (long_term != nullptr && long_term->is_instance(concept_)) {
                long_term->check_concept(*document, concept_);
                at = after(concept_);
            } else {
                // Unlike after(), this steps inside the concept, so mentions nested in it are
                // still found.
                at = at->next;
            }
        }
    }
    if (store != nullptr) {
        // Runs after the last sentence, so a given name can match a person named further on.
        store->close();
    }
}

} // namespace nox::instances
