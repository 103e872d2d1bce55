#pragma once
// Concept attributes: key/value lists kept sorted by key (several values per
// key, in the order they were added, never the same value twice), and the
// per-concept holder with its optional block shared between concepts (the
// mentions of one entity, for example). Values are type-erased: a text, or a
// formatted value whose text is computed when a concept is made from a match.

#include <boost/any.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox {

// A formatted value: the template as the rule writes it, and the text
// computed for one match (empty until resolved).
struct AttributeFormatValue {
    std::string pattern;
    std::string resolved;
};

// Marks, while formatted values are resolved, one that could not be.
struct AttributeFormatInvalidValue {};

// The empty text handed out for a value that holds no text.
extern std::string const invalid_cast;

// The text of a value: the text itself, a formatted value's resolved text
// (its template while unresolved), or `invalid_cast` for anything else.
std::string const& to_string(boost::any const& value);
// The same text; the form `Attributes::add` compares values with.
std::string const& raw_string(boost::any const& value);
// Any other argument would silently become a boost::any holding it (and read
// as the empty text); inside this namespace that would also hide
// std::to_string. Such calls do not compile.
template <typename T>
std::string const& to_string(T const& value) = delete;
template <typename T>
std::string const& raw_string(T const& value) = delete;

using AttributeEntry = std::pair<std::string, boost::any>;

class Attributes {
public:
    using Entries = std::vector<AttributeEntry>;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;

    bool has_attribute(std::string const& key) const;
    // The first value's text, or an empty text when the key is absent.
    std::string const& get_attribute(std::string const& key) const;

    // Inserts after the key's other values; false (nothing changed) when the
    // key already holds a value with the same text.
    bool add(AttributeEntry const& entry);
    // The same, taking the entry's texts instead of copying them; a refused
    // entry is left as it was.
    bool add(AttributeEntry&& entry);
    bool add(std::string const& key, std::string const& value);
    // Adds every entry of `other` in its order; answers how many were added.
    unsigned add(Attributes const& other);

    void remove_attributes(std::string const& key);
    void remove_key(std::string const& key);
    iterator erase(iterator position);
    // Removes the key's values accepted by `filter`: a "/regex/" text matches
    // whole values with the rule-language expression, any other text must
    // equal the value.
    void remove_attribute(std::string const& key, std::string const& filter);

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    // The key's values as a range [first, second).
    std::pair<const_iterator, const_iterator> values(std::string const& key) const;

    Entries entries;

private:
    iterator place_of(AttributeEntry const& entry, bool& refused);
    iterator lower_bound(std::string const& key);
    const_iterator lower_bound(std::string const& key) const;
};

// Linear scans that do not rely on the order.
bool has(Attributes const& attributes, std::string const& key);
std::string const& get_value(Attributes const& attributes, std::string const& key);

// Where ConceptAttributes::add puts a value: `own` always in the concept's own
// list; `automatic` in the shared block when there is one (keys beginning
// with '_' excepted).
enum class ConceptAttributeStoreType : std::uint8_t {
    automatic = 0,
    own = 1,
};

class ConceptAttributes {
public:
    using KeyPredicate = std::function<bool(std::string const&)>;

    // Accepts every key.
    static bool CAFT_None(std::string const& key);

    bool has_attribute(std::string const& key) const;
    // From `own` when it has the key, else from the shared block, else empty.
    std::string const& get_attribute(std::string const& key) const;

    bool add(AttributeEntry const& entry, ConceptAttributeStoreType store = ConceptAttributeStoreType::automatic);
    bool add(AttributeEntry&& entry, ConceptAttributeStoreType store = ConceptAttributeStoreType::automatic);
    bool add(std::string const& key, std::string const& value,
             ConceptAttributeStoreType store = ConceptAttributeStoreType::automatic);
    unsigned add(Attributes const& other, ConceptAttributeStoreType store = ConceptAttributeStoreType::automatic);

    // Filtered removal from `own`, then from the shared block (seen by every
    // concept holding it).
    void remove_attribute(std::string const& key, std::string const& filter);

    // Moves the non-'_' entries of `other` into this concept's shared block
    // (created when absent).
    void share_from_this(Attributes& other);
    // Moves the accepted entries of the other concept (its block's and its
    // own non-'_' ones) into this concept's block, and makes the other
    // concept hold this block.
    void share_from_this(ConceptAttributes& other, KeyPredicate const& accept);
    // As above for every key, adding a value only when the block holds no
    // value of its key yet.
    void share_from_this_uniq(ConceptAttributes& other);

    Attributes own;
    std::shared_ptr<Attributes> shared;

private:
    std::shared_ptr<Attributes> const& block();
};

// Concept attributes created with an empty shared block.
class SharedAttributes : public ConceptAttributes {
public:
    SharedAttributes();
};

} // namespace nox
