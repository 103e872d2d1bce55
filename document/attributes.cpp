/*
 * Keeps attributes as entries sorted by key, several values to a key, and layers two such lists
 * for a concept. Lookups search to the start of a key's run; adding puts a new value at the run's
 * end and refuses a text the key already holds, which keeps the sort and the order of arrival. A
 * concept reads its own list first, then an optional block shared with other concepts; writes
 * prefer the block unless the key starts with '_' or the caller asks for the own list. The sharing
 * functions move entries into this concept's block.
 */
#include "document/attributes.hpp"

#include "foundation/regex_cache.hpp"

#include <algorithm>
#include <set>
#include <string_view>

namespace nox {

// Returned by reference both for a missing key and for a value of a type to_string does not
// handle, so a caller cannot tell the two apart.
std::string const invalid_cast;

std::string const& to_string(boost::any const& value)
{
    if (auto const* text = boost::any_cast<std::string>(&value)) {
        return *text;
    }
    if (auto const* formatted = boost::any_cast<AttributeFormatValue>(&value)) {
        // Duplicate checks and filters go through this text, so they compare the pattern until a
        // resolved text is set.
        return formatted->resolved.empty() ? formatted->pattern : formatted->resolved;
    }
    return invalid_cast;
}

std::string const& raw_string(boost::any const& value)
{
    return to_string(value);
}

namespace {

// Compares keys only, so the search lands on the first value of a key's run.
bool key_below(AttributeEntry const& entry, std::string const& key)
{
    return entry.first < key;
}

// The end of the key's run of entries starting at `first`.
template <typename Iterator>
Iterator key_run_end(Iterator first, Iterator last, std::string const& key)
{
    while (first != last && first->first == key) {
        ++first;
    }
    return first;
}

// Keys starting with '_' stay in a concept's own list when entries are added or shared. The empty
// test comes first because front() needs at least one character.
bool is_private_key(std::string const& key)
{
    return !key.empty() && key.front() == '_';
}

// Accepts a value text: "/expr/" as a whole-text regular expression, any
// other filter by equality. Filters come from compiled rules and run per
// concept: the expression is the cached one, found by the filter text itself.
class ValueFilter {
public:
    explicit ValueFilter(std::string const& filter) : text_(filter)
    {
        // The size test keeps a lone "/" a plain text, since its one slash would otherwise count
        // as both ends. "/ab+/" yields the expression "ab+". A plain filter is held by reference,
        // so the string must outlive this object.
        if (filter.size() > 1 && filter.front() == '/' && filter.back() == '/') {
            regex_ = &RegexFactory::cached_rule_regex(std::string_view(filter).substr(1, filter.size() - 2));
        }
    }
    bool operator()(std::string const& value) const { return regex_ ? regex_->regex_match(value) : value == text_; }

private:
    std::string const& text_;
    Regex const* regex_ = nullptr; // the calling thread's cache entry
};

} // namespace

Attributes::iterator Attributes::lower_bound(std::string const& key)
{
    return std::lower_bound(entries.begin(), entries.end(), key, key_below);
}

Attributes::const_iterator Attributes::lower_bound(std::string const& key) const
{
    return std::lower_bound(entries.begin(), entries.end(), key, key_below);
}

std::pair<Attributes::const_iterator, Attributes::const_iterator> Attributes::values(std::string const& key) const
{
    const_iterator const first = lower_bound(key);
    // For a missing key both ends are the place where it would be inserted, which is an empty
    // range.
    return {first, key_run_end(first, entries.end(), key)};
}

bool Attributes::has_attribute(std::string const& key) const
{
    const_iterator const found = lower_bound(key);
    return found != entries.end() && found->first == key;
}

std::string const& Attributes::get_attribute(std::string const& key) const
{
    const_iterator const found = lower_bound(key);
    // Of several values the first one added is returned, because new values go to the end of the
    // run.
    return found != entries.end() && found->first == key ? to_string(found->second) : invalid_cast;
}

// Where the entry goes (after the key's other values), or the end when the
// key already holds a value with its text.
Attributes::iterator Attributes::place_of(AttributeEntry const& entry, bool& refused)
{
    iterator position = lower_bound(entry.first);
    std::string const& text = raw_string(entry.second);
    // With values "x" and "y" under one key, adding "x" stops at the first entry and is refused,
    // while "z" passes both and goes after "y". Values of types that to_string does not handle all
    // compare as the same text, so a key takes only one of them.
    for (; position != entries.end() && position->first == entry.first; ++position) {
        if (raw_string(position->second) == text) {
            refused = true;
            return position;
        }
    }
    refused = false;
    return position;
}

bool Attributes::add(AttributeEntry const& entry)
{
    bool refused = false;
    iterator const position = place_of(entry, refused);
    if (!refused) {
        entries.insert(position, entry);
    }
    return !refused;
}

// The place is found before anything is moved, so a refused entry is left intact for the caller.
bool Attributes::add(AttributeEntry&& entry)
{
    bool refused = false;
    iterator const position = place_of(entry, refused);
    if (!refused) {
        entries.insert(position, std::move(entry));
    }
    return !refused;
}

bool Attributes::add(std::string const& key, std::string const& value)
{
    return add(AttributeEntry(key, value));
}

unsigned Attributes::add(Attributes const& other)
{
    if (&other == this) {
        return 0; // every entry is already present
    }
    unsigned added = 0;
    for (AttributeEntry const& entry : other.entries) {
        added += add(entry) ? 1u : 0u;
    }
    return added;
}

void Attributes::remove_attributes(std::string const& key)
{
    iterator const first = lower_bound(key);
    entries.erase(first, key_run_end(first, entries.end(), key));
}

void Attributes::remove_key(std::string const& key)
{
    remove_attributes(key);
}

Attributes::iterator Attributes::erase(iterator position)
{
    return entries.erase(position);
}

void Attributes::remove_attribute(std::string const& key, std::string const& filter)
{
    iterator const first = lower_bound(key);
    iterator const last = key_run_end(first, entries.end(), key);
    if (first == last) {
        return;
    }
    ValueFilter const accept(filter);
    // The partition is stable so that the surviving values keep their order, and with it which one
    // get_attribute returns. It moves entries about, so `filter` must not refer to a text inside
    // this list.
    iterator const kept = std::stable_partition(
        first, last, [&](AttributeEntry const& entry) { return !accept(to_string(entry.second)); });
    entries.erase(kept, last);
}

bool has(Attributes const& attributes, std::string const& key)
{
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](AttributeEntry const& entry) { return entry.first == key; });
}

std::string const& get_value(Attributes const& attributes, std::string const& key)
{
    for (AttributeEntry const& entry : attributes) {
        if (entry.first == key) {
            return to_string(entry.second);
        }
    }
    return invalid_cast;
}

// A key predicate that lets every key through, for sharing without a selection.
bool ConceptAttributes::CAFT_None(std::string const& /*key*/)
{
    return true;
}

bool ConceptAttributes::has_attribute(std::string const& key) const
{
    return own.has_attribute(key) || (shared && shared->has_attribute(key));
}

std::string const& ConceptAttributes::get_attribute(std::string const& key) const
{
    // An own value hides all the block's values for that key; the two lists are not merged.
    if (own.has_attribute(key)) {
        return own.get_attribute(key);
    }
    return shared ? shared->get_attribute(key) : invalid_cast;
}

bool ConceptAttributes::add(AttributeEntry const& entry, ConceptAttributeStoreType store)
{
    // Without a block the entry goes to the own list; adding never creates one. Duplicates are
    // looked for only in the list chosen here, so the same key and value may stand in both.
    if (store != ConceptAttributeStoreType::own && shared && !is_private_key(entry.first)) {
        return shared->add(entry);
    }
    return own.add(entry);
}

bool ConceptAttributes::add(AttributeEntry&& entry, ConceptAttributeStoreType store)
{
    if (store != ConceptAttributeStoreType::own && shared && !is_private_key(entry.first)) {
        return shared->add(std::move(entry));
    }
    return own.add(std::move(entry));
}

bool ConceptAttributes::add(std::string const& key, std::string const& value, ConceptAttributeStoreType store)
{
    return add(AttributeEntry(key, value), store);
}

unsigned ConceptAttributes::add(Attributes const& other, ConceptAttributeStoreType store)
{
    if (&other == &own || &other == shared.get()) {
        // Adding a list to itself adds nothing; copy first when it may move
        // entries between the two lists.
        Attributes const copy = other;
        // The copy is neither of the two lists, so this call takes the loop below and goes no
        // deeper.
        return add(copy, store);
    }
    unsigned added = 0;
    for (AttributeEntry const& entry : other.entries) {
        added += add(entry, store) ? 1u : 0u;
    }
    return added;
}

void ConceptAttributes::remove_attribute(std::string const& key, std::string const& filter)
{
    own.remove_attribute(key, filter);
    if (shared) {
        // The block is common property: the value disappears for every concept that shares it.
        shared->remove_attribute(key, filter);
    }
}

std::shared_ptr<Attributes> const& ConceptAttributes::block()
{
    // Made on first need, so a concept that never shares carries no block.
    if (!shared) {
        shared = std::make_shared<Attributes>();
    }
    return shared;
}

void ConceptAttributes::share_from_this(Attributes& other)
{
    Attributes& target = *block();
    // Without this return each entry would be refused as a duplicate and then removed as moved,
    // emptying the block of its non-private keys.
    if (&other == &target) {
        return;
    }
    std::set<std::string> moved;
    for (AttributeEntry const& entry : other.entries) {
        if (!is_private_key(entry.first)) {
            target.add(entry);
            moved.insert(entry.first);
        }
    }
    // Removal waits until the loop above is done, since it changes the list being walked. The set
    // makes a key with several values go once.
    for (std::string const& key : moved) {
        other.remove_attributes(key);
    }
}

namespace {

// The common part of both concept-to-concept forms; `add_entry` decides
// whether (and how) an accepted entry enters this concept's block.
template <typename AddEntry>
void share_entries(std::shared_ptr<Attributes> const& target, ConceptAttributes& other,
                   ConceptAttributes::KeyPredicate const* accept, AddEntry add_entry)
{
    std::set<std::string> moved;
    // When both already share one block there is nothing to carry over, and the loop would add to
    // the very list it walks; only the own entries are then left to move.
    if (other.shared && other.shared != target) {
        for (AttributeEntry const& entry : other.shared->entries) {
            if (accept == nullptr || (*accept)(entry.first)) {
                add_entry(entry);
                moved.insert(entry.first);
            }
        }
    }
    for (AttributeEntry const& entry : other.own.entries) {
        if (!is_private_key(entry.first) && (accept == nullptr || (*accept)(entry.first))) {
            add_entry(entry);
            moved.insert(entry.first);
        }
    }
    for (std::string const& key : moved) {
        other.own.remove_attributes(key);
    }
    // Only `other` changes over to the target; further concepts holding its old block keep that
    // one. Own entries that were private or not accepted stay in its own list.
    other.shared = target;
}

} // namespace

void ConceptAttributes::share_from_this(ConceptAttributes& other, KeyPredicate const& accept)
{
    // A concept sharing with itself would otherwise move its own non-private entries into its
    // block.
    if (&other == this) {
        return;
    }
    std::shared_ptr<Attributes> const target = block();
    share_entries(target, other, &accept, [&](AttributeEntry const& entry) { target->add(entry); });
}

void ConceptAttributes::share_from_this_uniq(ConceptAttributes& other)
{
    if (&other == this) {
        return;
    }
    std::shared_ptr<Attributes> const target = block();
    share_entries(target, other, nullptr, [&](AttributeEntry const& entry) {
        // The test runs per entry, so a key new to the target brings only its first value: the
        // second finds the key present. The old block is walked before the own list, so its value
        // wins. Keys skipped here still count as moved and leave the other's own list.
        if (!target->has_attribute(entry.first)) {
            target->add(entry);
        }
    });
}

SharedAttributes::SharedAttributes()
{
    // With the block present from the start, additions reach it at once instead of falling back to
    // the own list.
    shared = std::make_shared<Attributes>();
}

} // namespace nox
