#pragma once
// The annotations of an analysed document. A document is a list of sentences;
// each sentence owns a list of annotations that reads, head to tail:
//   the concept "Sentence" over the whole sentence,
//   the tokens in text order, with the concepts marked over them placed
//   before the first annotation they cover (longest first at one position),
//   one end marker (EndAnnotation) listing the concepts that end with the
//   sentence, "Sentence" among them,
//   one EndOfStream.
// Every other concept's end is listed by the end marker standing directly
// after the last annotation it covers.
//
// Offsets: `begin` and `end` of every annotation are UTF-8 byte offsets into
// the document text; `end` is one past the last byte covered. Code-point
// offsets exist only at the public edges (the result writer's unicode offsets
// and the C calls with a unicode flag), which convert through the document's
// offset table. The text streams' offset maps carry these byte offsets too.
//
// Lists are intrusive (raw_ptr_list.hpp): inserting a concept allocates
// nothing and keeps every position valid. A sentence owns the annotations of
// its list and destroys them iteratively; whoever unlinks an annotation from a
// list destroys it.

#include "document/annotation_memory.hpp"
#include "document/attributes.hpp"
#include "document/id_set.hpp"
#include "document/morph_data.hpp"
#include "document/optional_text.hpp"
#include "document/pointer_list.hpp"
#include "document/property_set.hpp"
#include "document/raw_ptr_list.hpp"
#include "document/readings.hpp"
#include "document/token_ids.hpp"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nox {

// Type codes of annotations.
enum AnnotationType : std::uint32_t {
    annotation_none = 0,
    annotation_sentence = 1,
    annotation_concept = 2,
    annotation_token = 3,
    annotation_end = 4,
    annotation_end_of_stream = 5,
};

// Concept flag bits (positions in Concept::flags).
enum ConceptFlag : std::size_t {
    concept_deleted = 0,             // 0x1: skipped by readers, purged after a domain
    concept_shortest_match = 1,      // 0x2: made by a rule matching the shortest span
    concept_import = 2,              // 0x4: reported by the default output filter
    concept_deleted_by_function = 3, // 0x8: stays deleted when matched anew
    concept_intermediate = 5,        // 0x20: removed when a domain finishes
};

// The rule runtime attaches encoded rule ids to annotations through this
// interface; the base versions keep nothing.
class IIsEncodable {
public:
    virtual ~IIsEncodable() = default;
    virtual void push(std::uint32_t const& id);
    virtual bool has(std::uint32_t const& id) const;
    virtual bool requires_match() const;
    virtual bool requires_match(bool const& value);
};

class Annotation : public IIsEncodable, public velmor::common::BaseHook<Annotation> {
public:
    Annotation(Annotation const&) = delete;
    Annotation& operator=(Annotation const&) = delete;

    // Annotations live in pooled blocks (annotation_memory.hpp): a document
    // of millions of them costs no heap header each and few page faults.
    static void* operator new(std::size_t size) { return annotation_memory::allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { annotation_memory::release(block, size); }

    std::uint32_t type;
    std::uint32_t begin;
    std::uint32_t end;

protected:
    Annotation(std::uint32_t type_, std::uint32_t begin_, std::uint32_t end_) : type(type_), begin(begin_), end(end_) {}
};

// A list of annotations: the document's sentences, or one sentence's
// annotations. It owns nothing by itself (see Sentence and
// make_annotation_collection).
class AnnotationCollection : public velmor::common::RawPtrList<Annotation> {};

using AnnotationPosition = AnnotationCollection::RawPtrIterator;

class Concept;

class Sentence : public Annotation {
public:
    Sentence(std::uint32_t begin_, std::uint32_t end_);
    // Destroys every annotation of its list, head first, without recursion
    // over the list.
    ~Sentence() override;

    AnnotationCollection annotations;
    IdSet ids; // encoded token (0x10000000) and concept (0x20000000) ids present
    IdSet secondary_ids;
    bool changed = true;     // rules must run over it (again)
    std::uint64_t flags = 0; // segmentation's bits
};

class Token : public Annotation {
public:
    Token(std::string literal_, std::uint32_t begin_, std::uint32_t end_);

    // Inserts the id keeping `ids` ascending (after equal ids).
    void push(std::uint32_t const& id) override;
    // Binary search of `ids`.
    bool has(std::uint32_t const& id_) const override { return ids.contains(id_); }

    std::string literal; // as written in the document
    Readings morph_data; // readings, in the order added; empty: not found
    PropertySet properties;
    TokenIds ids;            // ascending, duplicates allowed
    std::uint64_t flags = 0; // segmentation's and lookup's bits
};

class EndAnnotation;

class Concept : public Annotation {
public:
    // The name copied straight into place (the collector's case) or moved.
    Concept(std::string const& uri_, std::uint32_t begin_, std::uint32_t end_);
    Concept(std::string&& uri_, std::uint32_t begin_, std::uint32_t end_);

    // Stores the id, replacing an earlier one.
    void push(std::uint32_t const& id) override;
    // False while deleted; otherwise whether `id` is the stored id.
    bool has(std::uint32_t const& id_) const override { return !is_deleted() && id == id_; }

    bool is_deleted() const { return flags.test(concept_deleted); }

    // Attribute operations on `attributes`.
    bool has_attribute(std::string const& key) const { return attributes.has_attribute(key); }
    std::string const& get_attribute(std::string const& key) const { return attributes.get_attribute(key); }
    bool add(AttributeEntry const& entry, ConceptAttributeStoreType store) { return attributes.add(entry, store); }
    bool add(std::string const& key, std::string const& value, ConceptAttributeStoreType store)
    {
        return attributes.add(key, value, store);
    }
    unsigned add(Attributes const& other, ConceptAttributeStoreType store) { return attributes.add(other, store); }
    void remove_attribute(std::string const& key, std::string const& filter)
    {
        attributes.remove_attribute(key, filter);
    }
    // Every value of the key removed from the own list (the shared block stays).
    void remove_attributes(std::string const& key) { attributes.own.remove_attributes(key); }
    // Empties the own list (the shared block stays).
    void clear_attributes() { attributes.own.entries.clear(); }
    // Attribute condition: a text beginning with '"' is compared with the rest;
    // otherwise the text after its first character is a regular expression
    // that must match a whole value. Own values first, then shared ones.
    bool match(AttributeEntry const& condition) const;

    std::string uri;
    EndAnnotation* end_marker = nullptr;   // the marker listing this concept; not owned
    OptionalPointerList<Concept*> parents; // not owned; absent until the first parent
    OptionalText did;                      // cross-document instance id
    std::optional<std::int64_t> lid;       // per-document instance id
    std::uint32_t id = 0;                  // encoded concept id of the current domain
    std::bitset<6> flags;                  // see ConceptFlag; test() rejects positions above 5
    ConceptAttributes attributes;
};

class EndAnnotation : public Annotation {
public:
    explicit EndAnnotation(std::uint32_t offset);

    // Keeps `concepts` ordered by `begin`, largest first; a concept goes
    // before those with the same `begin`.
    void add(Annotation* concept_);

    PointerList<Annotation*> concepts; // the concepts ending here; not owned
};

class EndOfStream : public Annotation {
public:
    explicit EndOfStream(std::uint32_t offset);
};

// A sentence and its list, as the sentence index and the plug-in interface
// hand them around.
struct SentenceInfo {
    SentenceInfo() = default;
    explicit SentenceInfo(Sentence* sentence_);

    Sentence* sentence = nullptr;
    AnnotationCollection* annotations = nullptr;
};

// The document's sentence index: (start offset, sentence) in document order.
using SentenceIndex = std::vector<std::pair<std::uint32_t, SentenceInfo>>;

// The n-th token (n = 1: the nearest) before / after `position`, not counting
// the position itself; null for the end position, n below 1 or too few tokens.
Token* find_previous_token(AnnotationPosition const& position, int n);
Token* find_next_token(AnnotationPosition const& position, int n);

// Whether `candidate` is listed among the concept's parents.
bool has_parent(Concept const* concept_, Concept const* candidate);
// Removes the first entry equal to `parent`; `parents` stays present.
void remove_parent(Concept* concept_, Concept const* parent);
// Appends `parent` unless null, the concept itself, or already listed.
void add_parent(Concept* concept_, Concept* parent);

// True when the token or one of its readings carries the property.
bool has_property(Token const& token, std::string const& property);
// True when a reading's part-of-speech group (high 16 bits) equals that of `id`.
bool has_pos(Token const* token, std::uint32_t const& id);
// True when a reading's part of speech begins with `prefix`.
bool has_pos(Token const* token, std::string const& prefix);
// As has_pos, over the readings and the direct components of each reading.
// With an id, the group (high 16 bits) must equal `id` itself.
bool has_pos_components(Token const* token, std::uint32_t const& id);
bool has_pos_components(Token const* token, std::string const& prefix);
// As has_property: the token's property set or a reading's properties.
bool has_token_property(Token const* token, std::string const& property);

// Empties the list and destroys every annotation it held, head first.
void destroy_annotations(AnnotationCollection& annotations);
// A document's empty list of sentences whose annotations are destroyed with
// the list.
std::shared_ptr<AnnotationCollection> make_annotation_collection();

} // namespace nox
