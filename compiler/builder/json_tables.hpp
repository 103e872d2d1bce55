#pragma once
// The compiler's tables that are stored as JSON rows of a domain database and
// its incremental companion: the id maps, the concept definitions, the
// file-name map, the lexicon hashes, id collections and cached lexicon
// entries. Each storable table writes itself with `ostream` (compact JSON,
// object keys in ascending byte order) and replaces its whole content with
// `istream`. Rows are read and written through
// nox::afst::serialization::get_object / store_object.
//
// JSON type and parse errors of the library (nlohmann::json exceptions)
// propagate unchanged; a tagged object without its "type", or a [key, value]
// array that is too short, is a JSON error too, never undefined behaviour.

#include "compiler/frontend/capture_group.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace nox::compiler {

using json = nlohmann::json;
using ast::node::AssignCaptureGroup;
using ast::node::AttributeValue;
using AttributeList = std::vector<std::pair<std::string, AttributeValue>>;

// One 64-bit id; written as a bare number.
struct IdInfo {
    std::uint64_t id = 0;
    friend bool operator==(IdInfo a, IdInfo b) { return a.id == b.id; }
};

// Name to id (token patterns, concepts, captures). Empty: {}.
struct Id2Info : std::map<std::string, IdInfo> {
    using std::map<std::string, IdInfo>::map;
    void ostream(std::ostream& out) const;
    void istream(std::istream& in);
};

// Text to text (the id-to-file-name map). Empty: null.
struct StringStringMap : std::map<std::string, std::string> {
    using std::map<std::string, std::string>::map;
    void ostream(std::ostream& out) const;
    void istream(std::istream& in);
};

// Input type name to the hash of one source's lexicons. Empty: {}.
struct HashInfoType : std::map<std::string, std::uint64_t> {
    using std::map<std::string, std::uint64_t>::map;
    void ostream(std::ostream& out) const;
    void istream(std::istream& in);
};
// Debugging print: "type:hash;" per entry.
std::ostream& operator<<(std::ostream& out, HashInfoType const& table);

// A list of ids and a text; only the ids are written.
struct IDCollection {
    std::vector<std::uint32_t> ids;
    std::string text;
    void ostream(std::ostream& out) const;
    void istream(std::istream& in);
};

// Concept name to its attribute definitions. An empty list is written as null,
// an empty map as null.
struct AttributeCollectionMap : std::map<std::string, AttributeList> {
    using std::map<std::string, AttributeList>::map;
    void ostream(std::ostream& out) const;
    void istream(std::istream& in);
};

// One cached lexicon entry. JSON: [positional group, text, added]; `entry`,
// `line` and `end` are not part of it. The entries of one statement share
// their group.
struct EntryInfo {
    // The entry text as written (a raw entry with its quotes): the entry's
    // key in the cache, never rewritten.
    std::string entry;
    std::shared_ptr<AssignCaptureGroup const> group;
    // The second text.
    std::string text;
    bool added = false;
    std::int32_t line = 0;
    // The number of the entry's end marker "#end<hex>" once the build has
    // decided it; 0: none.
    std::uint32_t end = 0;
};

void to_json(json& j, IdInfo const& info);
void from_json(json const& j, IdInfo& info);
void to_json(json& j, StringStringMap const& table);
void from_json(json const& j, StringStringMap& table);
void to_json(json& j, EntryInfo const& entry);
void from_json(json const& j, EntryInfo& entry);
void to_json(json& j, AttributeCollectionMap const& table);
void from_json(json const& j, AttributeCollectionMap& table);
// Tagged pair list: {"array":[[k,v],...],"type":"AttributeCollection"}.
void to_json(json& j, nox::AttributePairs const& pairs);
// Reads the tagged pair list; another "type" leaves `pairs` unchanged.
void from_json(json const& j, nox::AttributePairs& pairs);
// Plain form of an attribute value: the JSON string of its text form. Reading
// accepts only a string, which becomes the text alternative.
void to_json(json& j, AttributeValue const& value);
void from_json(json const& j, AttributeValue& value);
// Tagged capture group: {"attributes":[...] (only when there are pairs),
// "function":uri,"type":"AssignCaptureGroup"}. Reading another "type" leaves
// the group unchanged.
void to_json(json& j, AssignCaptureGroup const& group);
void from_json(json const& j, AssignCaptureGroup& group);

// Appends what one stored attribute value holds to `list` under `key`: a text,
// a tagged group, each group of a tagged group vector (one pair per group),
// a tagged pair list, each element of an array; anything else adds nothing.
void add_attribute_object(std::string const& key, json const& value, AttributeList& list);

// Text form of an attribute value: a text itself, a group
// "nox::compiler::ast::node::AssignCaptureGroup", either vector "<T>".
std::string to_variant_string(AttributeValue const& value);

// Visitor: the text form of a value.
struct attribute_to_string : boost::static_visitor<std::string> {
    std::string operator()(std::string const& text) const;
    std::string operator()(AssignCaptureGroup const& group) const;
    std::string operator()(std::vector<AssignCaptureGroup> const& groups) const;
    std::string operator()(nox::AttributePairs const& pairs) const;
};

// Visitor: a value as written in concept definitions (text as string, tagged
// group, {"array":[...],"type":"vector<AssignCaptureGroup>"} without "array"
// when empty, tagged pair list).
struct attribute_to_json : boost::static_visitor<json> {
    json operator()(std::string const& text) const;
    json operator()(AssignCaptureGroup const& group) const;
    json operator()(std::vector<AssignCaptureGroup> const& groups) const;
    json operator()(nox::AttributePairs const& pairs) const;
};

} // namespace nox::compiler

namespace nox::compiler::ast::node {

// Positional capture group: [uri, [[k,v],...]].
void to_json(nlohmann::json& j, AssignCaptureGroup const& group);
void from_json(nlohmann::json const& j, AssignCaptureGroup& group);

} // namespace nox::compiler::ast::node
