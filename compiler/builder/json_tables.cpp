/*
 * Turns the compiler's stored tables into compact JSON text and back. An `ostream` method builds a
 * json value and prints it through `write`; an `istream` method parses one value with `read_one`,
 * converts it into a local result and swaps that in last, so input that throws leaves the old
 * content in place. The lookup helpers `member`, `element` and `text_of` turn badly shaped input
 * into the library's own exceptions. Capture groups have two forms: a tagged object inside concept
 * definitions, and a positional array inside cached lexicon entries.
 */
#include "compiler/builder/json_tables.hpp"

#include "compiler/builder/debug_id.hpp"

namespace nox::compiler {

namespace {

// These tags are both written and compared on reading. If one changes, objects already stored
// under the old spelling raise no error: the readers skip them as an unknown type.
char const* const group_type = "AssignCaptureGroup";
char const* const group_vector_type = "vector<AssignCaptureGroup>";
char const* const pair_list_type = "AttributeCollection";

[[noreturn]] void type_error(int id, std::string const& expected, json const& j)
{
    throw json::type_error::create(id, expected + j.type_name(), &j);
}

// The member `name` of an object, or a null value when it is missing (so a
// missing member fails as a null of the wrong type, never by a bad lookup).
json const& member(json const& j, char const* name)
{
    // Static, because the function returns a reference that must outlive the call. A found member
    // is instead a reference into `j` and is valid only as long as `j` is.
    static json const missing;
    if (!j.is_object()) {
        return missing;
    }
    auto const it = j.find(name);
    return it == j.end() ? missing : *it;
}

// The "type" text of a tagged object, or empty.
std::string tag_of(json const& j)
{
    // A tag that is no string counts as no tag, so callers see an unknown type instead of an
    // exception.
    json const& tag = member(j, "type");
    return tag.is_string() ? tag.get<std::string>() : std::string();
}

// Element `index` of an array; a value that is no array fails with the
// library's error for indexing it, a short array with its range error.
json const& element(json const& j, std::size_t index)
{
    // Checked here because `at` on a value that is no array would report error 304 rather than
    // 305.
    if (!j.is_array()) {
        type_error(305, "cannot use operator[] with a numeric argument with ", j);
    }
    // `at` checks the range: index 1 of ["k"] throws, where `operator[]` on a const array would be
    // undefined behaviour.
    return j.at(index);
}

// The text of a JSON string; any other value fails with the library's type
// error 302.
std::string text_of(json const& j)
{
    if (!j.is_string()) {
        type_error(302, "type must be string, but is ", j);
    }
    return j.get<std::string>();
}

json read_one(std::istream& in)
{
    // Parses a single value and does not require the stream to end after it. Empty or malformed
    // input throws a parse error.
    json j;
    in >> j;
    return j;
}

void write(std::ostream& out, json const& j)
{
    // What is not UTF-8 (a data folder's path in a text) is written as
    // U+FFFD; the tables of source names spell them (stored_name).
    out << j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A table whose JSON form is its to_json.
template <typename Table>
void write_table(std::ostream& out, Table const& table)
{
    json j;
    to_json(j, table);
    write(out, j);
}

// The two `id_of` overloads let one template write both kinds of table, with `IdInfo` values and
// with plain numbers.
std::uint64_t id_of(IdInfo const& info)
{
    return info.id;
}
std::uint64_t id_of(std::uint64_t id)
{
    return id;
}

// The id tables (Id2Info, HashInfoType): a JSON object of name -> unsigned
// number, written and read the same way.
template <typename Table>
void write_id_table(std::ostream& out, Table const& table)
{
    // Starts as an object so that an empty table becomes {} and not null, which `read_id_table`
    // would reject.
    json j = json::object();
    for (auto const& [name, value] : table) {
        j[name] = id_of(value);
    }
    write(out, j);
}

template <typename Table>
void read_id_table(std::istream& in, Table& table)
{
    json const j = read_one(in);
    // Needed because `items()` also walks other values: the array [5,6] would otherwise load as
    // the names "0" and "1".
    if (!j.is_object()) {
        type_error(302, "type must be object, but is ", j);
    }
    Table result;
    for (auto const& item : j.items()) {
        IdInfo info;
        from_json(item.value(), info);
        // `info.id` initialises either mapped type, an `IdInfo` or a bare 64-bit number.
        result.emplace(item.key(), typename Table::mapped_type{info.id});
    }
    table.swap(result);
}

} // namespace

// IdInfo ------------------------------------------------------------------

void to_json(json& j, IdInfo const& info)
{
    j = info.id;
}

void from_json(json const& j, IdInfo& info)
{
    // Any JSON number passes, fractions included; the conversion cuts them, so 2.5 becomes 2.
    if (!j.is_number()) {
        type_error(302, "type must be number, but is ", j);
    }
    info.id = j.get<std::uint64_t>();
}

// Id2Info -----------------------------------------------------------------

void Id2Info::ostream(std::ostream& out) const
{
    write_id_table(out, *this);
}

void Id2Info::istream(std::istream& in)
{
    read_id_table(in, *this);
}

// StringStringMap ---------------------------------------------------------

void to_json(json& j, StringStringMap const& table)
{
    // Null stays the result for an empty table; the first `j[...]` assignment turns it into an
    // object.
    j = nullptr;
    // The map holds source names, which JSON holds only as UTF-8.
    for (auto const& [key, value] : table) {
        j[stored_name(key)] = stored_name(value);
    }
}

void from_json(json const& j, StringStringMap& table)
{
    StringStringMap result;
    // `items()` of null yields nothing, so the null written for an empty table reads back as an
    // empty table.
    for (auto const& item : j.items()) {
        result.emplace(name_of_stored(item.key()), name_of_stored(text_of(item.value())));
    }
    table.swap(result);
}

void StringStringMap::ostream(std::ostream& out) const
{
    write_table(out, *this);
}

void StringStringMap::istream(std::istream& in)
{
    from_json(read_one(in), *this);
}

// HashInfoType ------------------------------------------------------------

void HashInfoType::ostream(std::ostream& out) const
{
    write_id_table(out, *this);
}

void HashInfoType::istream(std::istream& in)
{
    read_id_table(in, *this);
}

std::ostream& operator<<(std::ostream& out, HashInfoType const& table)
{
    for (auto const& [type, hash] : table) {
        out << type << ":" << hash << ";";
    }
    return out;
}

// IDCollection ------------------------------------------------------------

void IDCollection::ostream(std::ostream& out) const
{
    // Parentheses matter: with braces the library would wrap the list in a second array.
    write(out, json(ids));
}

void IDCollection::istream(std::istream& in)
{
    auto read = read_one(in).get<std::vector<std::uint32_t>>();
    ids.swap(read);
    // The text is not stored, so the old one is dropped rather than left beside ids it did not
    // come with.
    text.clear();
}

// Capture groups and pair lists -------------------------------------------

void to_json(json& j, AssignCaptureGroup const& group)
{
    j = json::object();
    if (!group.attributes().empty()) {
        j["attributes"] = json(group.attributes());
    }
    j["function"] = group.uri();
    j["type"] = group_type;
}

void from_json(json const& j, AssignCaptureGroup& group)
{
    if (tag_of(j) != group_type) {
        return;
    }
    AssignCaptureGroup result;
    // A missing "function" arrives here as null and fails with type error 302, before `group` is
    // touched.
    result.uri_ = text_of(member(j, "function"));
    json const& attributes = member(j, "attributes");
    // The writer leaves "attributes" out when there are no pairs, so a missing member means an
    // empty list, not an error.
    if (!attributes.is_null()) {
        result.attributes_ = attributes.get<nox::AttributePairs>();
    }
    group = std::move(result);
}

void to_json(json& j, nox::AttributePairs const& pairs)
{
    j = json::object();
    j["array"] = json(pairs);
    j["type"] = pair_list_type;
}

void from_json(json const& j, nox::AttributePairs& pairs)
{
    if (tag_of(j) != pair_list_type) {
        return;
    }
    json const& array = member(j, "array");
    // With the right tag but no array, the old pairs are replaced by an empty list; only a
    // different tag keeps them.
    pairs = array.is_null() ? nox::AttributePairs() : array.get<nox::AttributePairs>();
}

// Attribute values --------------------------------------------------------

std::string attribute_to_string::operator()(std::string const& text) const
{
    return text;
}
std::string attribute_to_string::operator()(AssignCaptureGroup const&) const
{
    return "nox::compiler::ast::node::AssignCaptureGroup";
}
std::string attribute_to_string::operator()(std::vector<AssignCaptureGroup> const&) const
{
    return "<T>";
}
std::string attribute_to_string::operator()(nox::AttributePairs const&) const
{
    return "<T>";
}

json attribute_to_json::operator()(std::string const& text) const
{
    return json(text);
}
json attribute_to_json::operator()(AssignCaptureGroup const& group) const
{
    json j;
    // Qualified, because `ast::node` has a `to_json` with the same parameters that writes the
    // positional form, and an unqualified call would consider both.
    nox::compiler::to_json(j, group);
    return j;
}
json attribute_to_json::operator()(std::vector<AssignCaptureGroup> const& groups) const
{
    json j = json::object();
    if (!groups.empty()) {
        json array = json::array();
        for (auto const& group : groups) {
            array.push_back((*this)(group));
        }
        j["array"] = std::move(array);
    }
    j["type"] = group_vector_type;
    return j;
}
json attribute_to_json::operator()(nox::AttributePairs const& pairs) const
{
    json j;
    // Gives the tagged object; `json(pairs)` would give just the bare array, without the "type"
    // that `add_attribute_object` needs.
    nox::compiler::to_json(j, pairs);
    return j;
}

std::string to_variant_string(AttributeValue const& value)
{
    return boost::apply_visitor(attribute_to_string(), value);
}

// Keeps the content of texts only: a group or vector shrinks to a fixed string. Concept
// definitions therefore go through `attribute_to_json`.
void to_json(json& j, AttributeValue const& value)
{
    j = to_variant_string(value);
}

void from_json(json const& j, AttributeValue& value)
{
    value = text_of(j);
}

// Flattens by recursion, always under the same key: "k" with ["a",["b",5]] appends ("k","a") and
// ("k","b"), and nothing for 5. A stored vector of two groups likewise comes back as two separate
// pairs, so a list's length can change between writing and reading.
void add_attribute_object(std::string const& key, json const& value, AttributeList& list)
{
    if (value.is_string()) {
        list.emplace_back(key, value.get<std::string>());
        return;
    }
    if (value.is_array()) {
        for (auto const& item : value) {
            add_attribute_object(key, item, list);
        }
        return;
    }
    std::string const tag = tag_of(value);
    if (tag == group_type) {
        AssignCaptureGroup group;
        nox::compiler::from_json(value, group);
        list.emplace_back(key, std::move(group));
    } else if (tag == group_vector_type) {
        // An empty vector is written without "array": it adds nothing.
        json const& array = member(value, "array");
        if (array.is_array()) {
            for (auto const& item : array) {
                add_attribute_object(key, item, list);
            }
        }
    } else if (tag == pair_list_type) {
        nox::AttributePairs pairs;
        nox::compiler::from_json(value, pairs);
        list.emplace_back(key, std::move(pairs));
    }
}

// AttributeCollectionMap --------------------------------------------------

void to_json(json& j, AttributeCollectionMap const& table)
{
    j = nullptr;
    for (auto const& [concept_name, list] : table) {
        json entries; // null for an empty list
        for (auto const& [key, value] : list) {
            // `push_back` turns the null into an array on first use. `json::array` fixes the pair
            // as an array instead of leaving the library to choose between array and object.
            entries.push_back(json::array({key, boost::apply_visitor(attribute_to_json(), value)}));
        }
        j[concept_name] = std::move(entries);
    }
}

void from_json(json const& j, AttributeCollectionMap& table)
{
    AttributeCollectionMap result;
    for (auto const& item : j.items()) {
        AttributeList list;
        for (auto const& entry : item.value().items()) {
            // Both positions are required, so ["k"] throws a range error; elements after the
            // second are ignored.
            add_attribute_object(text_of(element(entry.value(), 0)), element(entry.value(), 1), list);
        }
        // The concept is kept even when its list is null or adds nothing, so its name survives a
        // round trip.
        result.emplace(item.key(), std::move(list));
    }
    table.swap(result);
}

void AttributeCollectionMap::ostream(std::ostream& out) const
{
    write_table(out, *this);
}

void AttributeCollectionMap::istream(std::istream& in)
{
    from_json(read_one(in), *this);
}

// EntryInfo ---------------------------------------------------------------

void to_json(json& j, EntryInfo const& entry)
{
    json group;
    // An entry without a group is written with a default one, because the reader requires a
    // positional group at index 0. It therefore reads back with a non-null group.
    ast::node::to_json(group, entry.group ? *entry.group : AssignCaptureGroup());
    j = json::array({std::move(group), entry.text, entry.added});
}

void from_json(json const& j, EntryInfo& entry)
{
    AssignCaptureGroup group;
    ast::node::from_json(element(j, 0), group);
    auto text = text_of(element(j, 1));
    json const& added = element(j, 2);
    if (!added.is_boolean()) {
        type_error(302, "type must be boolean, but is ", added);
    }
    // Assigned only after all three elements have been checked, so a bad row leaves `entry`
    // unchanged. Each read creates its own group object; `entry`, `line` and `end` keep their
    // values.
    entry.group = std::make_shared<AssignCaptureGroup const>(std::move(group));
    entry.text = std::move(text);
    entry.added = added.get<bool>();
}

} // namespace nox::compiler

namespace nox::compiler::ast::node {

void to_json(nlohmann::json& j, AssignCaptureGroup const& group)
{
    // Both positions are written even when there are no pairs, since the reader takes them by
    // index.
    j = nlohmann::json::array({group.uri(), nlohmann::json(group.attributes())});
}

void from_json(nlohmann::json const& j, AssignCaptureGroup& group)
{
    AssignCaptureGroup result;
    // The helpers are visible here because `nox::compiler` encloses this namespace. Unlike the
    // tagged reader, this one has no type to skip on: a wrong shape throws.
    result.uri_ = text_of(element(j, 0));
    result.attributes_ = element(j, 1).get<nox::AttributePairs>();
    group = std::move(result);
}

} // namespace nox::compiler::ast::node
