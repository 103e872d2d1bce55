#pragma once
// The two tests a rule network makes on what it has just matched, shared by
// both matchers: an ATT label tests the attributes or the text of the concept
// matched last, a PROP label a property of the token consumed last. Each
// test's text is read once, when the rule is loaded.

#include "document/attributes.hpp"
#include "foundation/regex.hpp"
#include "runtime/matcher_interface.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace nox::afst {
class AFst;
}

namespace nox::matcher {

// One ATT label's condition. Its text's part from the first '@' is read with
// the matcher grammar (parse_attributes_matcher):
//   "_contains": the concept's canonical text (else its real text, when that
//     differs) holds the first value, case ignored; an exact (quote-marked)
//     value stands for itself, a pattern (slash-marked) one is a regular
//     expression;
//   "_match": the canonical text as a whole matches the first value's pattern;
//   else every pair matches the concept's attributes (Concept::match), and
//   there is at least one pair.
class AttributeCondition {
public:
    // Throws nox::Exception for a text the grammar rejects (or a pattern that
    // does not compile).
    explicit AttributeCondition(std::string const& text);

    bool test(Concept const& concept_) const;

private:
    enum class Kind { pairs, contains, match };
    Kind kind_ = Kind::pairs;
    Attributes pairs_;
    Regex regex_;
};

// The concept an ATT test looks at: `remembered` when set, else the concept
// at the saved position of the stack's top entry; null when neither.
Concept const* attribute_subject(Concept const* remembered, StateStack const& stack);
bool attribute_test(AttributeCondition const& condition, Concept const* remembered, StateStack const& stack);

// The token a PROP test looks at: from the saved annotation of the topmost
// entry not saved at `last` (the bottom entry when no other is left), the
// first token following the list (deleted concepts included); null for an
// empty stack or when the list ends first.
Token const* property_subject(StateStack const& stack, Position const& last);
// The token's property set, or one of its readings' properties, holds `name`.
bool property_test(std::string const& name, StateStack const& stack, Position const& last);

// The property name of a PROP text: what follows its first '+' (the whole
// text when it holds none).
std::string property_name(std::string const& text);

// The ATT conditions and PROP names of one rule network, read from its
// symbol texts once at load.
class RuleTests {
public:
    // Reads the text of every ATT and PROP label on an arc of the network.
    // A label whose symbol number is beyond the texts throws
    // std::out_of_range; an ATT text the grammar rejects nox::Exception
    // naming `rule_id`.
    RuleTests(::nox::afst::AFst const& automaton, std::string const& rule_id);

    // The condition of an ATT label (by its whole label or its symbol
    // number); std::out_of_range for a symbol no ATT arc carries.
    AttributeCondition const& attribute(std::uint32_t label) const;
    // The property name of a PROP label; std::out_of_range likewise.
    std::string const& property(std::uint32_t label) const;

private:
    // Per symbol number: 1 + the index into the lists below, 0 for none.
    std::vector<std::uint32_t> attribute_slots_;
    std::vector<std::uint32_t> property_slots_;
    std::vector<AttributeCondition> attributes_;
    std::vector<std::string> properties_;
};

} // namespace nox::matcher
