#pragma once
// The sink every concept entering a document goes through: rule matches,
// domain lexicon hits, the conjecture step, concept definitions, plug-ins and
// the C interface. It places a new concept in its sentence's list (or updates
// the identical one already there), applies the overlap policy between
// concepts of one URI, keeps the end markers, links the concept to the
// capture that encloses it, gives it its encoded id, runs the insertion rules
// (runtime/concept_rules.hpp) and hands function concepts to the dispatcher
// (functions/rule_functions.hpp).

#include "document/annotation.hpp"
#include "document/attributes.hpp"
#include "document/concept_placement.hpp"
#include "runtime/name_cache.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nox {

class Blackboard;
class DomainFacade;
namespace runtime {
struct Context;
}

class IAddConcept {
public:
    // Adds or updates the concept `uri` over [first, last) of one sentence's
    // list; `attributes` is attribute text ("@name=value;..."), `capture` the
    // enclosing capture concept (may be null), `rule_id` what produced it.
    // Returns the concept added or updated, or null.
    virtual Concept* operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                                std::string const& attributes, Concept* capture, std::string const& rule_id) = 0;
    virtual Concept* operator()(Annotation const* first, Annotation const* last, std::string const& uri,
                                std::string const& attributes, Concept* capture, std::string const& rule_id) = 0;
    virtual ~IAddConcept() = default;
};

// The document's collector. Its three debug settings are read once, when it
// is made. It also keeps, for the sentence list it inserted into last, the
// bounds of the list's concepts (but its head) per class of their names
// (document/concept_placement.hpp): they bound the search for a concept of
// the same name that swallows a new one, and tell when no concept of the name
// can stand inside a new one's span (one that begins before every concept of
// its class but the new one). Every concept made after a document is laid out
// is made here, and a concept's name and span never change, so the bounds
// hold from one insertion into the list to the next.
class AddConceptToCollection : public IAddConcept {
public:
    explicit AddConceptToCollection(Blackboard& blackboard);

    // Parses the attribute text, reads a URI "<canonical>+<name>" as the
    // concept <name> with the attribute "canonical", gives every "qel::filter"
    // call a URI of its own (its attribute values hashed), and inserts. An
    // error leaving the insertion carries " [rule <rule_id>]".
    Concept* operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                        std::string const& attributes, Concept* capture, std::string const& rule_id) override;
    // The same from two annotation pointers, through the form above.
    Concept* operator()(Annotation const* first, Annotation const* last, std::string const& uri,
                        std::string const& attributes, Concept* capture, std::string const& rule_id) override;
    // The insertion itself. It may add "_domain" to `attributes`, and it
    // resolves their formatted values in place when it updates a concept.
    // `rule_id` goes into the call context of a function concept.
    Concept* operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                        Attributes& attributes, Concept* capture, std::string const& rule_id);

    Blackboard& document() const { return document_; }

    // A long run of concepts before one place, all beginning there (as many
    // rules matching one span make it): its first concept and, per name,
    // the first concept of that name, so that an insertion there costs the
    // same however long the run is.
    struct CrowdedRun {
        Annotation* front = nullptr;

        // The first concept named `uri` in the run, or null.
        Concept* first_named(std::string const& uri) const;
        // Makes `concept_` the first of its name (with `replace`), or only
        // when the run holds none of the name yet.
        void set_first(Concept* concept_, bool replace);

    private:
        // Open addressing by the name's hash, at most half full: a run's
        // names cost no allocation each, and the table grows by doubling.
        std::vector<Concept*> slots_;
        std::size_t used_ = 0;
        std::size_t slot_of(std::string const& uri) const;
    };

    // What the text forms do for a concept left unencoded (see
    // leave_next_unencoded), called directly: for the domain lexicon pass,
    // when this very class is the document's collector.
    Concept* add_unencoded(Annotation* first, Annotation* last, std::string const& uri, std::string const& attributes,
                           std::string const& rule_id);

    // A name's id in the current domain, or none.
    struct KnownId {
        std::uint32_t id = 0;
        bool found = false;
    };

    // The text form for a caller that knows the id of `uri` in the current
    // domain (the rule dispatch keeps it with the capture's name), called
    // directly: a new concept takes `known` instead of the name's lookup. A
    // name the preparation rewrites is looked up as always.
    Concept* add_known(Annotation* first, Annotation* last, std::string const& uri, std::string const& attributes,
                       Concept* capture, std::string const& rule_id, KnownId const& known);

    // The next concept made through the text forms above gets no id now.
    // For the domain lexicons' concepts: the encoding walk that starts each
    // domain's rules gives every concept its id afresh (the lexicons run
    // under their own domain's ids before any rule reads one), so the names
    // are looked up once. Concepts that insertion makes in turn (concept
    // definitions, functions) get theirs as always.
    void leave_next_unencoded() { leave_unencoded_ = true; }

    // Why the overlap policy dropped an insertion: the concept of its name
    // in the way, and whether the new span crosses it (begins inside it and
    // ends after it) or lies inside it.
    struct Drop {
        Concept const* in_the_way = nullptr;
        bool crosses = false;
    };
    // For a caller that tells its own caller why nothing was added (the C
    // interface): while set, an insertion that the overlap policy drops
    // (inside or across a concept of its name) records that concept.
    // Setting or clearing it forgets the one recorded.
    void explain_drops(bool explain)
    {
        explain_drops_ = explain;
        drop_ = Drop{};
    }
    // The drop recorded so; `in_the_way` is null when there is none.
    Drop const& drop() const { return drop_; }

    // The next concept made through the text forms comes from the domain
    // lexicons' statements of the input stream numbered `input` (from 1): a
    // function call there is its statement's own, apart from the same call
    // of another input's statement at the span, as rules' calls are apart by
    // their rule.
    void next_from_input(std::uint32_t input) { next_input_ = input; }

private:
    // The text forms' work; `known` (may be null) is the id of `uri`.
    Concept* insert_text(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                         std::string const& attributes, Concept* capture, std::string const& rule_id,
                         KnownId const* known);

    // The insertion; with `owned` the list is the collector's own, whose
    // entries the concept may take; with `with_id` a new concept gets its id,
    // `known` when given (else looked up).
    Concept* insert(AnnotationPosition first, AnnotationPosition last, std::string const& uri, Attributes& attributes,
                    bool owned, bool with_id, Concept* capture, std::string const& rule_id,
                    KnownId const* known = nullptr);

    // Measures the bounds of `list` when the insertions turn to it; they
    // keep them up to date from then on.
    void measure(AnnotationCollection const& list);

    // Gives a new concept the current domain's id of its name (and records
    // the id in the sentence's set); nothing without a domain or an id.
    void encode(Concept* concept_, Sentence* sentence);

    // The index of the run before `place` (not a concept), when it has one
    // that still holds; else null.
    CrowdedRun* indexed_run(Annotation* place, AnnotationCollection const& list, std::uint32_t begin);
    // Indexes the run before `place` (not a concept); null for a short run or
    // one holding other begins.
    CrowdedRun* index_run(Annotation* place, AnnotationCollection const& list, std::uint32_t begin);

    // The insertion of a function call: every rule's call at a span is a
    // concept of its own that runs once, never merged with another rule's
    // call of the same function (nor dropped inside it); the same rule's
    // identical call at the span again is the concept already there, also
    // while that call still runs.
    Concept* insert_call(AnnotationPosition start, AnnotationPosition last, SentenceInfo* info, std::uint32_t end,
                         std::string const& uri, Attributes& attributes, bool owned, bool with_id, Concept* capture,
                         std::string const& rule_id, std::uint32_t input);

    // The current domain's concept definitions and conditions over a concept
    // just added.
    void apply_domain_steps(Concept* added, runtime::Context& context);

    Blackboard& document_;
    bool debug_insertion_;
    bool rule_info_;
    bool debug_overlap_;
    // What every insertion reads stands in the object's first cache line,
    // and a class's bounds in one more.
    AnnotationCollection const* last_list_ = nullptr; // the list inserted into last
    Annotation const* last_head_ = nullptr;           // its head when measured
    std::size_t last_head_class_ = span_classes;      // the class of the head's name (none: not a concept)
    std::size_t last_sentence_ = 0;                   // the sentence index entry found last
    bool leave_unencoded_ = false;                    // see leave_next_unencoded
    std::uint32_t next_input_ = 0;                    // see next_from_input
    ClassBounds last_bounds_{};                       // the list's concepts' bounds
    // The ids of the names inserted, for the domain they were looked up in
    // (its address, owner and count of ids): a document's concepts share a
    // few names, and hashing each name costs more than the rest of its
    // encoding (256 slots: a domain's rules make some hundred names). A
    // domain's tables do not change once it is loaded; one grown or shrunk by
    // hand, or another domain, empties the cache. Made at the first concept
    // of a domain: a document the domains never see does without it.
    using IdCache = NameCache<KnownId, std::string, 8>;
    std::unique_ptr<IdCache> ids_;
    DomainFacade const* ids_domain_ = nullptr;
    std::weak_ptr<DomainFacade> ids_owner_;
    std::size_t ids_count_ = 0;
    // The call a function concept made here stands for: its domain's name,
    // rule, lexicon input and arguments, and their hash, which finds the
    // candidates (the rest confirms one: two calls may share a hash).
    struct CallKey {
        std::size_t hash = 0;
        std::string domain;
        std::string rule;
        std::uint32_t input = 0;
        std::vector<std::pair<std::string, std::string>> arguments;

        CallKey() = default;
        CallKey(std::size_t hash, std::string const& domain, std::string const& rule, std::uint32_t input,
                Attributes const& attributes);
        // Whether this is the call of these figures, `hash` theirs.
        bool is(std::size_t hash, std::string const& domain, std::string const& rule, std::uint32_t input,
                Attributes const& attributes) const;
    };
    // The key of each function concept made here, from the moment its
    // function runs. A function concept lives as long as the document; an
    // address used again is written again when it is made.
    std::unordered_map<Concept const*, CallKey> calls_;
    // The crowded runs of the list inserted into last, by their place; they
    // go when the insertions turn to another list or annotations of the
    // lists were unlinked or freed (the document's generation of its lists,
    // seen here last, changed; the next list is then measured anew too).
    std::unordered_map<Annotation const*, CrowdedRun> runs_;
    std::uint64_t runs_removed_ = 0;
    // How deep insertions nest (a function or a definition adding concepts
    // in turn).
    unsigned depth_ = 0;
    // See explain_drops; read on the dropping paths only.
    bool explain_drops_ = false;
    Drop drop_;
};

// Reports every concept the text forms add to the document's profiler.
class AddConceptToCollectionProfiler : public AddConceptToCollection {
public:
    using AddConceptToCollection::AddConceptToCollection;
    using AddConceptToCollection::operator();

    Concept* operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                        std::string const& attributes, Concept* capture, std::string const& rule_id) override;
};

// The document's collector: the profiling one when the document has a
// profiler.
std::shared_ptr<IAddConcept> create_collector(Blackboard& blackboard);

// Inside a catch block: throws the exception being handled again with
// " [rule <rule_id>]" added to its message, keeping its kind (and so its
// error code at the C interface). A message that already names a rule, a
// JSON message and exceptions without a message of their own are thrown on
// unchanged.
[[noreturn]] void rethrow_with_rule_id(std::string const& rule_id);

} // namespace nox
