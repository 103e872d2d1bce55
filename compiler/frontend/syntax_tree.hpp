#pragma once
// The syntax tree of one rule source. The grammars fill it, every later pass
// of the compiler reads it (and some write ids into it), the printers turn
// rules back into text. Nodes are plain aggregates with value semantics:
// copying a node copies its whole subtree, default construction gives empty
// texts and lists, disengaged optionals, false flags and zeros.
//
// The grammars fill the fields by position, so the field order of every node
// is part of its definition; fields the grammars do not fill are marked.
// The alternative order of `Statement`, `RuleElement` and `AttributeValue` is
// the index later passes switch on; do not reorder them.
//
// Source positions point into the source text they were parsed from and are
// valid only while that text is alive and unchanged.
//
// Names used by the domain builder for some members, and where they live:
//   Rule::elements              -> Rule::capture.elements
//   Rule::capture (the target)  -> Rule::capture.assignment
//   Rule::id                    -> Rule::capture.id
//   RuleCapture::capture        -> RuleCapture::assignment
//   RuleConcept::name           -> RuleConcept::uri
//   RuleToken::components       -> RuleToken::character_patterns
//   RuleToken::head             -> RuleToken::h_text
// LexiconEntry::canonical holds the text written after ":" in the entry (the
// compile driver may later replace it with the entry's normalised form).
//
// This header is included by every pass: keep the parser library out of it.

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/capture_group.hpp"
#include "foundation/attribute_pairs.hpp"

#include <boost/mpl/at.hpp>
#include <boost/optional.hpp>
#include <boost/variant.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace nox::compiler::ast::node {

struct Lexicon;
struct Rule;
struct Namespace;
struct Instance;
struct PriorityGroup;
struct Variable;
struct AnnotationDefinition;
struct StatementDecorator;

// Index order: 0 Lexicon, 1 Rule, 2 Namespace, 3 Instance, 4 PriorityGroup,
// 5 Variable, 6 AnnotationDefinition, 7 StatementDecorator.
using Statement =
    boost::variant<Lexicon, Rule, boost::recursive_wrapper<Namespace>, Instance,
                   boost::recursive_wrapper<PriorityGroup>, Variable, AnnotationDefinition, StatementDecorator>;

struct RuleCapture;
struct RuleToken;
struct RuleConcept;
struct RuleGroup;
struct RuleOperator;

// Index order: 0 RuleCapture, 1 RuleToken, 2 RuleConcept, 3 RuleGroup,
// 4 RuleOperator.
using RuleElement = boost::variant<boost::recursive_wrapper<RuleCapture>, RuleToken, RuleConcept,
                                   boost::recursive_wrapper<RuleGroup>, RuleOperator>;

using RuleElements = std::vector<RuleElement>;
using Statements = std::vector<Statement>;

// Sets print and compare in byte-wise ascending order.
using TextSet = std::set<std::string>;

// The length closure of a token: length(n) or length(n,m).
struct TokenLength {
    std::int16_t minimum = 0;
    boost::optional<std::int16_t> maximum;
};

// One token test.
struct RuleToken {
    boost::optional<std::string> literal;
    boost::optional<std::string> stem;
    boost::optional<std::string> pos;
    TextSet properties;
    std::uint32_t id = 0; // not parsed: given by the domain builder
    std::string closure;  // "" when none
    TextSet character_patterns;
    boost::optional<std::string> h_text;
    boost::optional<TokenLength> length;
    SourceIterator location; // not parsed: first character of the token
};

// An operator between the element before it and the element after it.
struct RuleOperator {
    enum Type : std::uint32_t {
        adjacent = 0,           // elements written next to each other (never parsed)
        skip = 1,               // ".."
        alternative = 2,        // "|"
        unordered = 3,          // "%"
        unordered_shortest = 4, // "%%"
        unordered_longest = 5,  // "%%%"
        short_match = 6,        // ".?"
        any_tokens = 7,         // "..."
    };
    Type type = adjacent;
};

// A concept reference, with an optional nested pattern in square brackets.
// An anchor is engaged (holding "*") when the nested pattern starts (ends)
// with "^"; only the engagement carries meaning.
struct RuleConcept {
    std::string uri;
    nox::AttributePairs attributes;
    boost::optional<std::string> begin_anchor;
    RuleElements elements;
    boost::optional<std::string> end_anchor;
    std::uint32_t id = 0; // not parsed: given by the domain builder
};

// Elements in curly brackets with an optional target ("= Target@(...)");
// also the body of every rule. The target's uri is empty when none was
// written.
struct RuleCapture {
    RuleElements elements;
    AssignCaptureGroup assignment;
    std::uint32_t id = 0; // not parsed: given by the domain builder
};

// Elements in parentheses with a closure, or a negation "!(...)" (whose
// closure is always empty).
struct RuleGroup {
    RuleElements elements;
    std::string closure;
    bool negated = false;
    std::int32_t line = 0;   // not parsed: line of its "(" (0: not read from a source)
    std::int32_t column = 0; // not parsed: its column
};

// "rule:" statement.
struct Rule {
    RuleCapture capture;
    std::int32_t line = 0;   // not parsed: line of the statement's first character
    std::int32_t column = 0; // not parsed: its column
};

// One entry of a lexicon.
struct LexiconEntry {
    std::string text;
    std::string extra_text;  // not parsed: kept empty, copied with the entry
    SourceIterator location; // not parsed: first character of the entry
    boost::optional<std::string> canonical;
};

// "lexicon:" statement.
struct Lexicon {
    nox::AttributePairs attributes; // e.g. the input stream under "input"
    std::vector<LexiconEntry> entries;
    AssignCaptureGroup assignment;
    std::int32_t line = 0; // not parsed
};

// "namespace" statement.
struct Namespace {
    std::string name;
    Statements statements;
};

// "chain" statement: its rules share one priority group.
struct PriorityGroup {
    Statements statements;
};

// Attribute definition of an instance.
struct AttributeDefinition {
    std::string name;
    nox::AttributePairs attributes;
};

// A statement kind no grammar produces; the domain builder ignores it.
struct Instance {
    std::string name;
    std::vector<AttributeDefinition> definitions;
};

// "define" statement.
struct Variable {
    std::string name;
    std::string value;     // everything up to the terminating ";"
    std::int32_t line = 0; // not parsed: line of "define", set by the define scan
};

using AttributeAssignment = std::pair<std::string, AttributeValue>;

// "on ..." statement. `name` holds the names exactly as written, commas and
// spaces included.
struct AnnotationDefinition {
    std::string name;
    std::vector<AttributeAssignment> attributes;
    std::int32_t line = 0; // not parsed
};

// "@keyword: value" statement.
struct StatementDecorator {
    std::string keyword;
    std::string value;
    SourceIterator location; // not parsed: position of the "@"
};

// One parsed source.
struct Root {
    Statements statements;
};

// Result of substituting the variables of a source text.
struct ResolveLocationResult {
    using Value = boost::variant<std::int32_t, std::string>;

    std::int32_t count = 0;
    std::string text;
    std::vector<std::pair<std::uint64_t, Value>> locations;
    bool ok = false;
};

// The alternative orders are stored format: pin them.
namespace detail {
template <typename Variant, int index, typename T>
constexpr bool alternative_is = std::is_same_v<typename boost::mpl::at_c<typename Variant::types, index>::type, T>;
} // namespace detail

static_assert(detail::alternative_is<Statement, 0, Lexicon> && detail::alternative_is<Statement, 1, Rule> &&
              detail::alternative_is<Statement, 2, Namespace> && detail::alternative_is<Statement, 3, Instance> &&
              detail::alternative_is<Statement, 4, PriorityGroup> && detail::alternative_is<Statement, 5, Variable> &&
              detail::alternative_is<Statement, 6, AnnotationDefinition> &&
              detail::alternative_is<Statement, 7, StatementDecorator>);
static_assert(detail::alternative_is<RuleElement, 0, RuleCapture> &&
              detail::alternative_is<RuleElement, 1, RuleToken> &&
              detail::alternative_is<RuleElement, 2, RuleConcept> &&
              detail::alternative_is<RuleElement, 3, RuleGroup> &&
              detail::alternative_is<RuleElement, 4, RuleOperator>);
static_assert(detail::alternative_is<AttributeValue, 0, std::string> &&
              detail::alternative_is<AttributeValue, 1, AssignCaptureGroup> &&
              detail::alternative_is<AttributeValue, 2, std::vector<AssignCaptureGroup>> &&
              detail::alternative_is<AttributeValue, 3, nox::AttributePairs>);

} // namespace nox::compiler::ast::node
